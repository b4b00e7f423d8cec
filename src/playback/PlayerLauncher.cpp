/*
 * Turns a command line into a detached process and returns without waiting for it. The program is
 * resolved and checked before the start, so a missing or non-executable one gets its own message;
 * a failure comes back as an Error, success as an empty Status.
 */
#include "playback/PlayerLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

Status ProcessPlayerLauncher::start(const CommandLine &line)
{
    if (line.program.isEmpty()) {
        return Error{QStringLiteral("No player is set: record 2 of ini.dta, the player command, "
                                    "is empty. Write the command that starts your player there.")};
    }
    // A program with a slash is taken as it is; a bare name is looked up in PATH and comes back
    // empty when not found.
    const QString executable =
        line.program.contains(u'/') ? line.program : QStandardPaths::findExecutable(line.program);
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.isFile() || !info.isExecutable()) {
        return Error{QStringLiteral("The player \"%1\" cannot be started: no such program is "
                                    "installed or it is not executable. Check the player "
                                    "command in ini.dta (record 2).")
                         .arg(line.program)};
    }
    if (!QProcess::startDetached(executable, line.arguments)) {
        return Error{QStringLiteral("The player \"%1\" could not be started. Check the player "
                                    "command in ini.dta (record 2).")
                         .arg(line.program)};
    }
    return std::nullopt;
}
