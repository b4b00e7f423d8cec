// PlayerLauncher: starts player commands, says when a run's next command may start (a single-shot
// timer, set by the command's end or its patience) and turns a command's failed exit into the
// notice it gave.
#include "player/PlayerLauncher.h"

#include "player/CommandStderr.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A started command, with its stderr read through a pipe as it is written (CommandStderr). It is
// deleted only once it has finished: deleting a running QProcess would kill the player.
class PlayerProcess : public QProcess
{
  public:
    PlayerProcess()
    {
        // stdout stays Skalvor's; stderr is the pipe when it could be made.
        setProcessChannelMode(QProcess::ForwardedChannels);
        setChildProcessModifier([stderrEnd = m_stderr.childEnd()] {
            CommandStderr::adoptInChild(stderrEnd);
            // A terminal's Ctrl+C or hang-up to Skalvor does not reach the player.
            ::setsid();
        });
        QObject::connect(this, &QProcess::started, this, [this] { m_stderr.closeChildEnd(); });
    }

    // What the finished command said of its failure; empty when it succeeded.
    QString failureNotice()
    {
        const QByteArray said = m_stderr.finish();
        if (exitStatus() == NormalExit && exitCode() == 0)
            return {};
        const QList<QByteArray> lines = said.split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            const QString text = QString::fromLocal8Bit(*line).trimmed();
            if (!text.isEmpty())
                return text;
        }
        if (exitStatus() == CrashExit)
            return QStringLiteral("Player command killed by signal %1").arg(exitCode());
        return QStringLiteral("Player command failed with exit status %1").arg(exitCode());
    }

  private:
    CommandStderr m_stderr;
};

} // namespace

namespace {

// Commands still running, for as long as the program lives: deleting a QProcess ends its command,
// so one is never deleted while it runs, and it stays reachable here (also for leak checkers).
std::set<QProcess *> &runningCommands()
{
    // Never destroyed: the commands outlive every object of the program.
    static auto *running = new std::set<QProcess *>;
    return *running;
}

} // namespace

struct ProcessPlayerLauncher::Shared
{
    explicit Shared(int patience);

    const int patience;
    FailureNotice notice;
    // The run's latest command, while the run's next command will wait for it.
    QPointer<QProcess> previous;
    QElapsedTimer previousStarted;
    // How that command failed, kept for the run's next command to return.
    std::optional<QString> previousFailure;
    // Those waiting for the run's turn. A single-shot timer calls them: at once when the command
    // has ended, else when its patience runs out.
    std::vector<std::function<void()>> turnWaiters;
    QTimer turnTimer;

    bool turnHasCome() const
    {
        return !previous || previous->state() == QProcess::NotRunning ||
               previousStarted.elapsed() >= patience;
    }
    void armTurnTimer();
    void turnCame();
};

ProcessPlayerLauncher::Shared::Shared(int patienceWanted) : patience(patienceWanted)
{
    turnTimer.setSingleShot(true);
    QObject::connect(&turnTimer, &QTimer::timeout, &turnTimer, [this] { turnCame(); });
}

void ProcessPlayerLauncher::Shared::armTurnTimer()
{
    if (turnWaiters.empty())
        return;
    const qint64 left = turnHasCome() ? 0 : patience - previousStarted.elapsed();
    turnTimer.start(int(std::max<qint64>(left, 0)));
}

void ProcessPlayerLauncher::Shared::turnCame()
{
    if (!turnHasCome()) {
        armTurnTimer(); // a command started in turn since the timer was set
        return;
    }
    // One still running has become the player: should it fail later, it is reported alone.
    if (previous && previous->state() != QProcess::NotRunning)
        previous = nullptr;
    // A waiter may start the next command and wait again: those are called with the next turn.
    for (const std::function<void()> &next : std::exchange(turnWaiters, {}))
        next();
}

ProcessPlayerLauncher::ProcessPlayerLauncher(int patience)
    : m_shared(std::make_shared<Shared>(patience))
{
}

ProcessPlayerLauncher::~ProcessPlayerLauncher() = default;

void ProcessPlayerLauncher::setFailureNotice(FailureNotice notice)
{
    m_shared->notice = std::move(notice);
}

Result<void> ProcessPlayerLauncher::start(const CommandLine &line)
{
    return launch(line, false);
}

Result<void> ProcessPlayerLauncher::startInTurn(const CommandLine &line)
{
    // The caller waited for the turn. One still running has become the player: should it fail
    // later, it is reported alone.
    m_shared->previous = nullptr;
    if (auto failure = std::exchange(m_shared->previousFailure, std::nullopt))
        return Error{*failure, Error::Kind::CommandFailed};
    return launch(line, true);
}

bool ProcessPlayerLauncher::turnHasCome() const
{
    return m_shared->turnHasCome();
}

void ProcessPlayerLauncher::whenTurnComes(std::function<void()> next)
{
    m_shared->turnWaiters.push_back(std::move(next));
    m_shared->armTurnTimer();
}

void ProcessPlayerLauncher::endRun()
{
    // Nobody waits for the run's last command: its failure is reported alone, once.
    m_shared->previous = nullptr;
    m_shared->armTurnTimer();
    auto failure = std::exchange(m_shared->previousFailure, std::nullopt);
    if (failure && m_shared->notice)
        m_shared->notice(*failure);
}

Result<QString> locatePlayer(const QString &program)
{
    const QString executable =
        program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.isFile() || !info.isExecutable()) {
        return Error{QStringLiteral("Player not installed or not executable: \"%1\". Check the "
                                    "player command in ini.dta (record 2).")
                         .arg(program)};
    }
    return executable;
}

Result<void> ProcessPlayerLauncher::launch(const CommandLine &line, bool inTurn)
{
    if (line.program.isEmpty()) {
        return Error{QStringLiteral("No player is set: record 2 of ini.dta, the player command, "
                                    "is empty. Write the command that starts your player there.")};
    }
    const Result<QString> executable = line.located ? *line.located : locatePlayer(line.program);
    if (!executable)
        return executable.error();

    auto *process = new PlayerProcess;
    process->setProgram(*executable);
    process->setArguments(line.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    const std::weak_ptr<Shared> shared = m_shared;
    QObject::connect(process, &QProcess::finished, process, [process, shared] {
        const QString notice = process->failureNotice();
        runningCommands().erase(process);
        process->deleteLater();
        const auto launcher = shared.lock();
        if (!launcher || notice.isEmpty())
            return;
        if (launcher->previous == process)
            launcher->previousFailure = notice;
        else if (launcher->notice)
            launcher->notice(notice);
    });
    process->start();
    if (!process->waitForStarted()) {
        const QString why = process->errorString();
        delete process; // it never ran, so nothing is killed
        return Error{QStringLiteral("Player could not be started: \"%1\" (%2). Check the player "
                                    "command in ini.dta (record 2).")
                         .arg(line.program, why)};
    }
    runningCommands().insert(process);
    if (inTurn) {
        m_shared->previous = process;
        m_shared->previousStarted.start();
        // Connected after the failure is kept above, so the next command learns of it.
        QObject::connect(process, &QProcess::finished, process, [process, shared] {
            const auto launcher = shared.lock();
            if (launcher && launcher->previous == process)
                launcher->armTurnTimer();
        });
    }
    return {};
}
