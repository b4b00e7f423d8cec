// PlayerQueue: tracks reach the player in the order they were asked for, each command line made on
// a library thread (finding the track's letter case on disk asks the file system, which may be a
// share that does not answer). A track whose line comes at once starts before its click returns,
// as it always did; one that comes late starts when it comes, after those before it. While a run
// (play whole folder, random play) goes, each track also waits for the player's turn, and the run
// takes its next step at its place in this order. What follows a track waits until its command has
// started, or failed to: nothing on the event thread waits for any of these.
#pragma once

#include "handlers/LibraryRead.h"
#include "player/CommandLine.h"
#include "player/TrackPath.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct Form;

struct PlayerQueue
{
    // A track to start, or a place in the order (`reached` set).
    struct Entry
    {
        LibraryReadLine read;
        std::optional<CommandLine> line;
        std::function<void()> afterStart;
        std::function<void()> reached;
    };
    std::deque<std::shared_ptr<Entry>> waiting;
    // The queue is being worked through: what is asked for meanwhile waits for that to go on.
    bool working = false;
    // The player's turn has been asked for; the front track waits for it.
    bool waitingForTurn = false;
    // The track started last waits for its command to start (its cover, and what follows it).
    bool waitingForStart = false;
    // How many starts have failed (each reported where it failed), for a run to tell whether one
    // of its tracks did.
    int failedStarts = 0;
};

// Makes the line with `make` on a library thread, then starts the player with it and runs
// afterStart (the cover). A player that cannot start is reported, now or when it comes.
void startPlayerInClickOrder(Form &f, const TrackPath &track, std::function<CommandLine()> make,
                             std::function<void()> afterStart = {});

// Runs `reached` once every track asked for before it has been started or has failed to start:
// before this returns when they have, unless the queue is being worked through; then once the work
// in hand has returned. `reached` runs in an event boundary of its own.
void afterStartsBefore(Form &f, std::function<void()> reached);

// Runs `work` at once; tracks and places it asks for are taken up once it has returned, in order.
// A failure inside `work` stops it as usual.
void holdingStarts(Form &f, const std::function<void()> &work);
