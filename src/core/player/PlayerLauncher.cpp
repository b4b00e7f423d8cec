#include "player/PlayerLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>

namespace {

// Detached commands are not our children: ask the system whether one still runs. A finished one
// that nobody has reaped yet (a zombie, where the container's first process does not reap)
// counts as finished.
bool stillRunning(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 || line.size() < nameEnd + 3 || line.at(nameEnd + 2) != 'Z';
}

Result<void> startDetached(const CommandLine &line, qint64 *pid)
{
    if (line.program.isEmpty()) {
        return Error{QStringLiteral("No player is set: record 2 of ini.dta, the player command, "
                                    "is empty. Write the command that starts your player there.")};
    }
    const QString executable =
        line.program.contains(u'/') ? line.program : QStandardPaths::findExecutable(line.program);
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.isFile() || !info.isExecutable()) {
        return Error{QStringLiteral("The player \"%1\" cannot be started: no such program is "
                                    "installed or it is not executable. Check the player "
                                    "command in ini.dta (record 2).")
                         .arg(line.program)};
    }
    if (!QProcess::startDetached(executable, line.arguments, QString(), pid)) {
        return Error{QStringLiteral("The player \"%1\" could not be started. Check the player "
                                    "command in ini.dta (record 2).")
                         .arg(line.program)};
    }
    return {};
}

} // namespace

Result<void> ProcessPlayerLauncher::start(const CommandLine &line)
{
    return startDetached(line, nullptr);
}

Result<void> ProcessPlayerLauncher::startInTurn(const CommandLine &line)
{
    waitForPrevious();
    qint64 pid = 0;
    if (auto started = startDetached(line, &pid); !started.ok())
        return started;
    m_previous = pid;
    m_previousStarted.start();
    return {};
}

void ProcessPlayerLauncher::waitForPrevious()
{
    // The window keeps painting; what the user does waits for the run's next break.
    while (m_previous > 0 && stillRunning(m_previous) && m_previousStarted.elapsed() < patienceMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    m_previous = 0;
}
