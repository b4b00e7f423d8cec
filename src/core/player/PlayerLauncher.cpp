// PlayerLauncher: starts player commands, says when a command's start has settled (Qt's started
// or failed-to-start, or a limit after which it is given up) and when a run's next command may
// start (a single-shot timer, set by the command's end or its patience), and turns a command's
// failed exit into the notice it gave.
#include "player/PlayerLauncher.h"

#include "files/CompanionProgram.h"
#include "player/CommandStderr.h"
#include "player/ExecReport.h"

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
#include <cstring>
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
        setChildProcessModifier(
            [stderrEnd = m_stderr.childEnd(), reportEnd = execReport.childEnd()] {
                CommandStderr::adoptInChild(stderrEnd);
                ExecReport::keepInChild(reportEnd);
                // A terminal's Ctrl+C or hang-up to Skalvor does not reach the player.
                ::setsid();
            });
        QObject::connect(this, &QProcess::started, this, [this] { m_stderr.closeChildEnd(); });
    }

    // Through skalvor-exec: whether it became the player.
    ExecReport execReport;
    // The command never became the player (it was killed when it did not start in time, or its
    // exec failed): its end says nothing more.
    bool givenUp = false;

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

struct ProcessPlayerLauncher::Start
{
    std::optional<Result<void>> outcome;
    std::vector<std::function<void(const Result<void> &)>> waiters;
};

struct ProcessPlayerLauncher::Shared
{
    Shared(int patience, int startLimit);

    const int patience;
    const int startLimit;
    // skalvor-exec, through which players are started; empty when it is missing.
    const QString execProgram = CompanionProgram::find(QStringLiteral("skalvor-exec"));
    // The start of the command started last.
    std::shared_ptr<Start> latestStart;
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

    // Patience is counted from the command's start: one still starting holds the turn.
    bool turnHasCome() const
    {
        return !previous || previous->state() == QProcess::NotRunning ||
               (previousStarted.isValid() && previousStarted.elapsed() >= patience);
    }
    void armTurnTimer();
    void turnCame();
    void settle(QProcess *process, const std::shared_ptr<Start> &start, Result<void> outcome);
};

ProcessPlayerLauncher::Shared::Shared(int patienceWanted, int startLimitWanted)
    : patience(patienceWanted), startLimit(startLimitWanted)
{
    turnTimer.setSingleShot(true);
    QObject::connect(&turnTimer, &QTimer::timeout, &turnTimer, [this] { turnCame(); });
}

void ProcessPlayerLauncher::Shared::armTurnTimer()
{
    if (turnWaiters.empty())
        return;
    if (!turnHasCome() && !previousStarted.isValid())
        return; // the command's start settling arms it again
    const qint64 left = turnHasCome() ? 0 : patience - previousStarted.elapsed();
    turnTimer.start(int(std::max<qint64>(left, 0)));
}

void ProcessPlayerLauncher::Shared::settle(QProcess *process, const std::shared_ptr<Start> &start,
                                           Result<void> outcome)
{
    if (start->outcome)
        return;
    start->outcome = std::move(outcome);
    if (previous == process) {
        if (*start->outcome)
            previousStarted.start();
        else
            previous = nullptr; // reported as the start's failure, not as the run's next notice
        armTurnTimer();
    }
    for (const auto &then : std::exchange(start->waiters, {}))
        then(*start->outcome);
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

ProcessPlayerLauncher::ProcessPlayerLauncher(int patience, int startLimit)
    : m_shared(std::make_shared<Shared>(patience, startLimit))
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

bool ProcessPlayerLauncher::startSettled() const
{
    return !m_shared->latestStart || m_shared->latestStart->outcome.has_value();
}

void ProcessPlayerLauncher::whenStartSettles(std::function<void(const Result<void> &)> then)
{
    const std::shared_ptr<Start> start = m_shared->latestStart;
    if (start && !start->outcome) {
        start->waiters.push_back(std::move(then));
        return;
    }
    const Result<void> outcome = start ? *start->outcome : Result<void>{};
    QTimer::singleShot(0, &m_shared->turnTimer,
                       [then = std::move(then), outcome] { then(outcome); });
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
    // Qt's start holds the calling thread until the exec is done: the player's exec, which hangs
    // when its file is on a share that does not answer, is done by skalvor-exec instead.
    const bool throughExec =
        !m_shared->execProgram.isEmpty() && process->execReport.childEnd() >= 0;
    if (throughExec) {
        process->setProgram(m_shared->execProgram);
        process->setArguments(
            QStringList{QString::number(process->execReport.childEnd()), *executable} +
            line.arguments);
    } else {
        process->setProgram(*executable);
        process->setArguments(line.arguments);
    }
    process->setStandardInputFile(QProcess::nullDevice());
    const std::weak_ptr<Shared> shared = m_shared;
    const auto start = std::make_shared<Start>();
    const auto couldNotStart = [program = line.program](const QString &why) {
        return Error{QStringLiteral("Player could not be started: \"%1\" (%2). Check the player "
                                    "command in ini.dta (record 2).")
                         .arg(program, why)};
    };
    // Started, the command is not waited for here: the queue of tracks waits for its start to
    // settle, so a player whose file hangs on a share never holds the event thread.
    process->start();
    if (process->state() == QProcess::NotRunning) {
        const QString why = process->errorString();
        delete process; // it never ran, so nothing is killed
        return couldNotStart(why);
    }
    runningCommands().insert(process);
    m_shared->latestStart = start;
    if (inTurn) {
        m_shared->previous = process;
        m_shared->previousStarted.invalidate();
    }
    if (throughExec) {
        process->execReport.watch([process, shared, start, couldNotStart](int error) {
            if (process->givenUp)
                return;
            if (error != 0)
                process->givenUp = true; // skalvor-exec's own end says nothing of the player
            if (const auto launcher = shared.lock()) {
                launcher->settle(process, start,
                                 error == 0
                                     ? Result<void>{}
                                     : couldNotStart(QString::fromLocal8Bit(std::strerror(error))));
            }
        });
    } else {
        QObject::connect(process, &QProcess::started, process, [process, shared, start] {
            if (process->givenUp)
                return;
            if (const auto launcher = shared.lock())
                launcher->settle(process, start, {});
        });
    }
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, shared, start, couldNotStart](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart || process->givenUp)
                             return;
                         const QString why = process->errorString();
                         runningCommands().erase(process);
                         process->deleteLater(); // it never ran: no finished comes
                         if (const auto launcher = shared.lock())
                             launcher->settle(process, start, couldNotStart(why));
                     });
    QTimer::singleShot(m_shared->startLimit, process, [process, shared, start, couldNotStart] {
        if (start->outcome)
            return;
        // Killed, it ends (and may seem to have started first): neither is reported. A process
        // whose exec waits on a share it has asked ends once the share answers.
        process->givenUp = true;
        process->kill();
        if (const auto launcher = shared.lock()) {
            launcher->settle(
                process, start,
                couldNotStart(QStringLiteral("it did not start within %1 seconds; its file may be "
                                             "on a share that is not answering")
                                  .arg((launcher->startLimit + 999) / 1000)));
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, shared] {
        const QString notice = process->failureNotice();
        runningCommands().erase(process);
        process->deleteLater();
        const auto launcher = shared.lock();
        if (!launcher || notice.isEmpty() || process->givenUp)
            return;
        if (launcher->previous == process)
            launcher->previousFailure = notice;
        else if (launcher->notice)
            launcher->notice(notice);
    });
    if (inTurn) {
        // Connected after the failure is kept above, so the next command learns of it.
        QObject::connect(process, &QProcess::finished, process, [process, shared] {
            const auto launcher = shared.lock();
            if (launcher && launcher->previous == process)
                launcher->armTurnTimer();
        });
    }
    return {};
}
