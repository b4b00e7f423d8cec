// BatchRun: a run's steps are places in the player queue, or the waiter of a library read; the run
// lives as long as one of them waits, and ends once, on whichever way out comes first.
#include "handlers/BatchRun.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/Form.h"
#include "handlers/playback/PlayerQueue.h"
#include "player/PlayerLauncher.h"

#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

QString runName(RunKind kind)
{
    return kind == RunKind::RandomPlay ? QStringLiteral("Random play")
                                       : QStringLiteral("Play whole folder");
}

} // namespace

BatchRun::BatchRun(Form &f, RunKind kind)
    : m_form(f), m_kind(kind), m_failedStartsBefore(f.playerQueue.failedStarts)
{
}

void BatchRun::start(Form &f, RunKind kind, const Step &first)
{
    if (f.modes.batchRunning()) {
        // A second click of the same button stops a run that waits on the library.
        if (f.modes.runKind == kind && f.modes.stopWaitingRun) {
            const std::function<void()> stop = f.modes.stopWaitingRun;
            stop();
        }
        return;
    }
    f.modes.batch = BatchMode::Running;
    f.modes.runKind = kind;
    const std::shared_ptr<BatchRun> run(new BatchRun(f, kind));
    holdingStarts(f, [&run, &first] { run->take(first); });
}

void BatchRun::then(Step next)
{
    m_askedForNext = true;
    afterStartsBefore(m_form,
                      [run = shared_from_this(), next = std::move(next)] { run->take(next); });
}

void BatchRun::waitFor(LibraryReadLine &line, const QString &path, Resume resume)
{
    m_askedForNext = true;
    m_waitingOn = &line;
    const quint64 own = line.latest;
    const std::shared_ptr<BatchRun> run = shared_from_this();
    m_form.modes.stopWaitingRun = [run] {
        run->stopWaiting(QStringLiteral("%1 stopped.").arg(runName(run->m_kind)));
    };
    line.waiter.silent = [run, path] {
        run->stopWaiting(QStringLiteral("%1 stopped: the library is not answering (reading %2).")
                             .arg(runName(run->m_kind), path));
    };
    line.waiter.answered = [run, own, resume = std::move(resume)](
                               quint64 serial, const std::function<void()> &answered) {
        run->m_waitingOn = nullptr;
        run->m_form.modes.stopWaitingRun = nullptr;
        if (serial == own) {
            run->resume([&resume, &answered](BatchRun &next) { resume(next, answered); });
            return;
        }
        // Another read (a click) replaced the run's: the run goes on from the list as that read
        // leaves it, once the handler that started it has returned.
        QTimer::singleShot(0, run->m_form.c.window, [run, resume] {
            EventBoundary::run(
                [&run, &resume] { run->resume([&resume](BatchRun &next) { resume(next, {}); }); });
        });
        if (answered)
            answered();
    };
}

void BatchRun::resume(const Step &step)
{
    holdingStarts(m_form, [this, &step] { take(step); });
}

void BatchRun::stopWaiting(const QString &notice)
{
    if (m_ended)
        return;
    end(); // the listing still fills the list when it comes, as a click's does
    failWithNotice(notice);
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
    if (m_waitingOn)
        m_waitingOn->waiter = {};
    m_waitingOn = nullptr;
    m_form.modes.stopWaitingRun = nullptr;
    for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
        EventBoundary::run(*undo);
    m_undo.clear();
    m_form.modes.batch = BatchMode::None;
    m_form.launcher.endRun();
}
