// LibraryTask: a QPromise on one of two thread pools that are never destroyed, with a condition
// variable for the event thread's short wait (QFuture has no wait with a time limit).
#include "library/LibraryTask.h"

#include <QPromise>
#include <QThreadPool>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace {

// Reads that hang hold their threads, so there are more of them than cores; each further read
// past the limit waits its turn, which a hung share makes the same.
constexpr int libraryThreads = 16;

QThreadPool &libraryPool()
{
    // Never deleted: QThreadPool's destructor would wait for a thread stuck in a hung share.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(libraryThreads);
        return created;
    }();
    return *pool;
}

// Work that library work waits for gets its own pool, so that it never queues behind the reads
// that wait for it; hung ones hold their threads here too, and past this many it queues.
constexpr int waitedForThreads = 256;

QThreadPool &waitedForPool()
{
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(waitedForThreads);
        return created;
    }();
    return *pool;
}

} // namespace

struct LibraryTask::State
{
    QPromise<void> promise;
    QFuture<void> future;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

LibraryTask LibraryTask::start(std::function<void()> work)
{
    return start([work = std::move(work)](const ProgressReport &) { work(); });
}

LibraryTask LibraryTask::start(std::function<void(const ProgressReport &report)> work)
{
    return start(std::move(work), false);
}

LibraryTask LibraryTask::startAtOnce(std::function<void()> work)
{
    return start([work = std::move(work)](const ProgressReport &) { work(); }, true);
}

LibraryTask LibraryTask::start(std::function<void(const ProgressReport &report)> work, bool atOnce)
{
    LibraryTask task;
    task.m_state = std::make_shared<State>();
    task.m_state->future = task.m_state->promise.future();
    // QPromise takes a progress value only when it grows; the texts are what matter.
    task.m_state->promise.setProgressRange(0, std::numeric_limits<int>::max());
    task.m_state->promise.start();
    auto run = [state = task.m_state, work = std::move(work)] {
        int reported = 0;
        work([&state, &reported](const QString &text) {
            if (reported < std::numeric_limits<int>::max())
                ++reported;
            state->promise.setProgressValueAndText(reported, text);
        });
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->finished.notify_all();
        state->promise.finish();
    };
    (atOnce ? waitedForPool() : libraryPool()).start(std::move(run));
    return task;
}

bool LibraryTask::anyUnfinished()
{
    return libraryPool().activeThreadCount() > 0 || waitedForPool().activeThreadCount() > 0;
}

bool LibraryTask::waitFor(std::chrono::milliseconds wait) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->finished.wait_for(lock, wait, [this] { return m_state->done; });
}

bool LibraryTask::isFinished() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

QFuture<void> LibraryTask::future() const
{
    return m_state->future;
}
