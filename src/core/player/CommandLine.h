// CommandLine: the player command lines, kept as the exact text the program composes and as the
// program and arguments that are actually started (never through a shell).
#pragma once

#include "files/Result.h"
#include "player/TrackPath.h"

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine
{
    QString text;        // the composed line, character for character
    int windowStyle = 0; // 2: minimized with focus, 1: normal with focus
    QString program;
    QStringList arguments;
    // The program's file, found with locatePlayer() on a library thread: the player may be on a
    // share that hangs. Unset, the launcher looks for it itself.
    std::optional<Result<QString>> located;

    // In the texts, the track is a double quote, its joined path and a double quote; the player
    // receives the joined path as one native argument.
    // playerCommand, " ", the quoted track; style 2.
    static CommandLine play(const QString &playerCommand, const TrackPath &track);
    // A double quote, playerCommand, a double quote, " /ADD ", the quoted track; style 1.
    static CommandLine add(const QString &playerCommand, const TrackPath &track);
    // playerCommand, " ", " /ADD ", the quoted track; style 1.
    static CommandLine resultRowAdd(const QString &playerCommand, const TrackPath &track);

    // The program and its leading arguments: the whole command when it names an existing file,
    // else the command split at blanks outside double quotes.
    static QStringList splitPlayerCommand(const QString &playerCommand);
};
