// A program that starts the player command given on its command line, as Skalvor starts one, and
// then ends at once the ordinary way: the launcher test checks that the player goes on running
// and writing after it.
#include "player/PlayerLauncher.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CommandLine line;
    line.program = app.arguments().value(1);
    line.arguments = app.arguments().mid(2);
    ProcessPlayerLauncher launcher;
    const Result<void> started = launcher.start(line);
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().message));
        return 1;
    }
    return 0;
}
