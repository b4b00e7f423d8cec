// ProgramState: the program-wide variables every handler reads and writes directly; one instance
// for the life of the program, all at their zero value at start, never saved.
#pragma once

#include "state/CountTable.h"

#include <QString>
#include <QtGlobal>

// Booleans in the program's 16-bit form: True is -1, False 0, and Not inverts every bit.
constexpr qint16 True = -1;
constexpr qint16 False = 0;

// What is driving the file list's click handler.
enum BatchMode : qint16 {
    NoBatch = 0,
    FolderPlayBatch = 1, // play whole folder: file clicks do nothing
    RandomPlayBatch = 2, // random play: names ending in "m3u" are ignored
};

struct ProgramState
{
    QString libraryRoot;
    QString playerCommand;
    QString mp3Root;
    QString currentFolder;
    qint16 playlistMode = False;
    qint16 batchMode = NoBatch;
    QString trackArgument;
    QString coverPath;
    qint32 coverFound = 0;
    QString entryText;
    CountTable countTable;
    QString lastSearch;
    quint32 savedListColour = 0;
    int randomIndex = 0;
    int pickNumber = 0;
    qint16 excludedHit = 0;
};
