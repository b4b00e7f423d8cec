// PlayerQueue: a click's track reaches the player in the order of the clicks, its command line
// made on a library thread (finding the track's letter case on disk asks the file system, which
// may be a share that does not answer). A track whose line comes at once starts before the click
// returns, as it always did; one that comes late starts when it comes, after those before it.
#pragma once

#include "handlers/LibraryRead.h"
#include "player/CommandLine.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct Form;

struct PlayerQueue
{
    struct Start
    {
        LibraryReadLine read;
        std::optional<CommandLine> line;
        std::function<void()> afterStart;
    };
    std::deque<std::shared_ptr<Start>> waiting;
};

// Makes the line with `make` on a library thread, then starts the player with it and runs
// afterStart (the cover). A player that cannot start stops the handler, now or when it comes.
void startPlayerInClickOrder(Form &f, const QString &what, std::function<CommandLine()> make,
                             std::function<void()> afterStart = {});
