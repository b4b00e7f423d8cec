// ProgramState: what the window's handlers share for the life of the program: the settings, the
// chosen folder, the modes the user has switched on, the count table. Never saved.
#pragma once

#include "state/CountTable.h"

#include <QString>

struct ProgramState
{
    QString libraryRoot;
    QString playerCommand;
    QString mp3Root;
    QString currentFolder;
    bool playlistMode = false; // a played track is appended rather than played now
    int pickCount = 1;         // tracks random play draws, shown on the knob
    CountTable countTable;
    QString lastSearch;
};
