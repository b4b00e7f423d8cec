// PlayerQueue: one loop works through the queue, so a run's steps follow each other without
// nesting however many tracks it has; it stops at a line still being made or a turn not yet come,
// and the library's answer or the launcher takes it up again.
#include "handlers/playback/PlayerQueue.h"

#include "controls/EventBoundary.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "handlers/playback/TrackActivation.h"
#include "player/PlayerLauncher.h"

namespace {

void workThrough(Form &f);

// The track's command has started, or failed to: the cover follows a start, a failure is shown.
void afterStartSettled(Form &f, const PlayerQueue::Entry &entry, const Result<void> &outcome)
{
    bool done = false;
    EventBoundary::run([&entry, &outcome, &done] {
        require(outcome);
        done = true;
        if (entry.afterStart)
            entry.afterStart();
    });
    if (!done)
        ++f.playerQueue.failedStarts;
}

void workThrough(Form &f)
{
    PlayerQueue &queue = f.playerQueue;
    if (queue.working || queue.waitingForTurn || queue.waitingForStart)
        return; // taken up where it is going on, or when the turn or the start comes
    queue.working = true;
    struct Done
    {
        bool &working;
        ~Done() { working = false; }
    } done{queue.working};

    while (!queue.waiting.empty()) {
        const std::shared_ptr<PlayerQueue::Entry> entry = queue.waiting.front();
        if (!entry->reached && !entry->line)
            return; // its line is still being made
        if (!entry->reached && f.modes.batchRunning() && !f.launcher.turnHasCome()) {
            queue.waitingForTurn = true;
            f.launcher.whenTurnComes([&f] {
                f.playerQueue.waitingForTurn = false;
                workThrough(f);
            });
            return;
        }
        queue.waiting.pop_front();
        if (entry->reached) {
            EventBoundary::run(entry->reached);
            continue;
        }
        bool started = false;
        EventBoundary::run([&f, &entry, &started] {
            startPlayer(f, *entry->line);
            started = true;
        });
        if (!started) {
            ++queue.failedStarts;
            continue;
        }
        if (!f.launcher.startSettled()) {
            queue.waitingForStart = true;
            f.launcher.whenStartSettles([&f, entry](const Result<void> &outcome) {
                PlayerQueue &settled = f.playerQueue;
                settled.waitingForStart = false;
                // A failure's dialog lets events through: what they ask for waits its turn.
                settled.working = true;
                afterStartSettled(f, *entry, outcome);
                settled.working = false;
                workThrough(f);
            });
            return;
        }
        afterStartSettled(f, *entry, {});
    }
}

} // namespace

void startPlayerInClickOrder(Form &f, const TrackPath &track, std::function<CommandLine()> make,
                             std::function<void()> afterStart)
{
    auto entry = std::make_shared<PlayerQueue::Entry>();
    entry->afterStart = std::move(afterStart);
    auto made = std::make_shared<std::optional<CommandLine>>();
    f.playerQueue.waiting.push_back(entry);
    readLibrary(f, entry->read,
                {track.name, LibraryPath::shown(track.joined()),
                 [made, make = std::move(make)] {
                     CommandLine line = make();
                     // Finding the player asks the file system too: it may be on the share.
                     if (!line.program.isEmpty())
                         line.located = locatePlayer(line.program);
                     made->emplace(std::move(line));
                 },
                 [&f, entry, made] {
                     entry->line = std::move(*made);
                     workThrough(f);
                 }});
}

void afterStartsBefore(Form &f, std::function<void()> reached)
{
    auto entry = std::make_shared<PlayerQueue::Entry>();
    entry->reached = std::move(reached);
    f.playerQueue.waiting.push_back(std::move(entry));
    workThrough(f);
}

void holdingStarts(Form &f, const std::function<void()> &work)
{
    PlayerQueue &queue = f.playerQueue;
    if (queue.working) {
        work();
        return;
    }
    queue.working = true;
    try {
        work();
    } catch (...) {
        queue.working = false;
        workThrough(f); // what it asked for before it stopped still goes, in order
        throw;
    }
    queue.working = false;
    workThrough(f);
}
