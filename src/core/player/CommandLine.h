// CommandLine: the player command lines, kept as the exact text the program composes and as the
// program and arguments that are actually started (never through a shell).
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine
{
    QString text;        // the composed line, character for character
    int windowStyle = 0; // 2: minimized with focus, 1: normal with focus
    QString program;
    QStringList arguments;

    // A double quote, folder, "\", name and a double quote.
    static QString quotedTrackPath(const QString &folder, const QString &name);

    // playerCommand, " ", quotedPath; style 2.
    static CommandLine play(const QString &playerCommand, const QString &quotedPath);
    // A double quote, playerCommand, a double quote, " /ADD ", quotedPath; style 1.
    static CommandLine add(const QString &playerCommand, const QString &quotedPath);
    // playerCommand, " ", " /ADD ", quotedPath; style 1.
    static CommandLine resultRowAdd(const QString &playerCommand, const QString &quotedPath);

    // The program and its leading arguments: the whole command when it names an existing file,
    // else the command split at blanks outside double quotes.
    static QStringList splitPlayerCommand(const QString &playerCommand);
};
