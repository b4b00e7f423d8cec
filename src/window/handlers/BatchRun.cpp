// BatchRun: a run's steps are places in the player queue; the run lives as long as one of them
// waits there, and ends once, on whichever way out comes first.
#include "handlers/BatchRun.h"

#include "controls/EventBoundary.h"
#include "handlers/Form.h"
#include "handlers/playback/PlayerQueue.h"
#include "player/PlayerLauncher.h"

#include <utility>

BatchRun::BatchRun(Form &f) : m_form(f), m_failedStartsBefore(f.playerQueue.failedStarts) {}

void BatchRun::start(Form &f, const Step &first)
{
    if (f.modes.batchRunning())
        return;
    f.modes.batch = BatchMode::Running;
    const std::shared_ptr<BatchRun> run(new BatchRun(f));
    holdingStarts(f, [&run, &first] { run->take(first); });
}

void BatchRun::then(Step next)
{
    m_askedForNext = true;
    afterStartsBefore(m_form,
                      [run = shared_from_this(), next = std::move(next)] { run->take(next); });
}

void BatchRun::atEnd(std::function<void()> undo)
{
    m_undo.push_back(std::move(undo));
}

void BatchRun::take(const Step &step)
{
    if (m_ended)
        return;
    if (m_form.playerQueue.failedStarts != m_failedStartsBefore) {
        end(); // a track of the run failed to start, and said so
        return;
    }
    m_askedForNext = false;
    try {
        step(*this);
    } catch (...) {
        end();
        throw;
    }
    if (!m_askedForNext)
        end();
}

void BatchRun::end()
{
    if (m_ended)
        return;
    m_ended = true;
    for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
        EventBoundary::run(*undo);
    m_undo.clear();
    m_form.modes.batch = BatchMode::None;
    m_form.launcher.endRun();
}
