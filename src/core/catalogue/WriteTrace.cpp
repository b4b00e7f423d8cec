// WriteTrace: one line per event, written whole with O_APPEND so that lines of several processes
// never mix.
#include "catalogue/WriteTrace.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSysInfo>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// An empty or unset variable turns tracing off. A file that cannot be opened loses the line
// without a word, so the caller goes on as if nothing had happened.
void record(const char *event)
{
    // Read at the first event and kept for the life of the process; changing the variable later
    // has no effect.
    static const QByteArray path = qgetenv("SKALVOR_WRITE_TRACE");
    if (path.isEmpty())
        return;
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // The seconds are widened to 64 bits before they are multiplied: 2 s and 5 ns give 2000000005.
    const QByteArray line = QByteArray(event) + ' ' +
                            QByteArray::number(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec) +
                            ' ' + QSysInfo::machineHostName().toUtf8() + ' ' +
                            QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace

void WriteTrace::entering()
{
    record("enter");
}

void WriteTrace::leaving()
{
    record("leave");
}
