#include "player/CommandStderr.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <utility>

namespace {

// Every instance, on the event thread. Never destroyed: a running command's outlives the program.
std::set<const CommandStderr *> &everyInstance()
{
    static auto *all = new std::set<const CommandStderr *>;
    return *all;
}

} // namespace

CommandStderr::CommandStderr()
{
    everyInstance().insert(this);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_readEnd = ends[0];
    m_childEnd = ends[1];
    // Skalvor's end never waits; the command's end waits as on any pipe, so nothing it writes
    // is lost while the window is busy for a moment.
    ::fcntl(m_readEnd, F_SETFL, ::fcntl(m_readEnd, F_GETFL) | O_NONBLOCK);
    m_readable = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                     [this] { readWaiting(); });
}

CommandStderr::~CommandStderr()
{
    closeChildEnd();
    stopReading();
    everyInstance().erase(this);
}

qsizetype CommandStderr::bytesHeldByAll()
{
    qsizetype held = 0;
    for (const CommandStderr *each : everyInstance())
        held += each->m_tail.bytesAllocated();
    return held;
}

void CommandStderr::adoptInChild(int childEnd)
{
    if (childEnd >= 0)
        ::dup2(childEnd, STDERR_FILENO);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void CommandStderr::closeChildEnd()
{
    if (m_childEnd >= 0)
        ::close(std::exchange(m_childEnd, -1));
}

QByteArray CommandStderr::finish()
{
    // All the command wrote is in the pipe by now, a pipe's worth at most; what a process it left
    // behind writes meanwhile is not waited for.
    const int pipeSize = m_readEnd >= 0 ? ::fcntl(m_readEnd, F_GETPIPE_SZ) : 0;
    for (qsizetype read = 0; read < pipeSize;) {
        const ssize_t got = readWaiting();
        if (got <= 0)
            break;
        read += got;
    }
    stopReading();
    return std::exchange(m_tail, OutputTail()).bytes();
}

ssize_t CommandStderr::readWaiting()
{
    if (m_readEnd < 0)
        return 0;
    ssize_t got = 0;
    while ((got = m_tail.readFrom(m_readEnd)) < 0 && errno == EINTR) {
    }
    if (got == 0 && m_readable) // every writer has closed it
        m_readable->setEnabled(false);
    return got;
}

void CommandStderr::stopReading()
{
    m_readable.reset();
    if (m_readEnd >= 0)
        ::close(std::exchange(m_readEnd, -1));
}
