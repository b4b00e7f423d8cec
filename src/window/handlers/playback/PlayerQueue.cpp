#include "handlers/playback/PlayerQueue.h"

#include "controls/EventBoundary.h"
#include "handlers/Form.h"
#include "handlers/playback/TrackActivation.h"

namespace {

// Starts every line at the front whose making has finished. boundary: each start in an event
// boundary of its own, for starts that come after their click has returned.
void startReady(Form &f, bool boundary)
{
    std::deque<std::shared_ptr<PlayerQueue::Start>> &waiting = f.playerQueue.waiting;
    while (!waiting.empty() && waiting.front()->line) {
        const std::shared_ptr<PlayerQueue::Start> start = waiting.front();
        waiting.pop_front();
        auto run = [&f, start] {
            startPlayer(f, *start->line);
            if (start->afterStart)
                start->afterStart();
        };
        if (boundary)
            EventBoundary::run(run);
        else
            run();
    }
}

} // namespace

void startPlayerInClickOrder(Form &f, const QString &what, std::function<CommandLine()> make,
                             std::function<void()> afterStart)
{
    auto start = std::make_shared<PlayerQueue::Start>();
    start->afterStart = std::move(afterStart);
    auto made = std::make_shared<std::optional<CommandLine>>();
    // Set once the click has returned without the line: the start then comes on its own.
    auto late = std::make_shared<bool>(false);
    f.playerQueue.waiting.push_back(start);
    const bool now =
        readLibrary(f, start->read,
                    {what, what, [made, make = std::move(make)] { made->emplace(make()); },
                     [&f, start, made, late] {
                         start->line = std::move(*made);
                         startReady(f, *late);
                     }});
    if (!now)
        *late = true;
}
