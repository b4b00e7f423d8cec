/*
 * Carries at most one errno from a started child to the event thread over a close-on-exec,
 * non-blocking pipe. The child must be started with childEnd() before watch() is called, since
 * watch() closes the parent's copy. Only when no writer is left can the read return 0, which
 * readWaiting() passes on as success.
 */
#include "player/ExecReport.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

ExecReport::ExecReport()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    m_childEnd = ends[1];
}

ExecReport::~ExecReport()
{
    m_readable.reset();
    if (m_readEnd >= 0)
        ::close(m_readEnd);
    if (m_childEnd >= 0)
        ::close(m_childEnd);
}

void ExecReport::keepInChild(int childEnd)
{
    // Clears the descriptor flags, and with them the close-on-exec that pipe2 set.
    if (childEnd >= 0)
        ::fcntl(childEnd, F_SETFD, 0);
}

void ExecReport::watch(std::function<void(int error)> settled)
{
    if (m_childEnd >= 0) {
        ::close(m_childEnd);
        m_childEnd = -1;
    }
    m_settled = std::move(settled);
    if (m_readEnd < 0)
        return;
    m_readable = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                     [this] { readWaiting(); });
}

void ExecReport::readWaiting()
{
    int error = 0;
    ssize_t got;
    do {
        got = ::read(m_readEnd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN)
        return; // not yet
    // At end of file the pipe stays readable, so an enabled notifier would keep firing.
    m_readable->setEnabled(false);
    // A short read cannot name the failure, but is one.
    const int outcome = got == 0 ? 0 : got == ssize_t(sizeof error) ? error : EIO;
    // Emptied before the call, so the callback cannot run twice.
    if (const auto settled = std::exchange(m_settled, {}))
        settled(outcome);
}
