// The real player launcher with small shell scripts as players: what a failed command's notice
// says, a run that stops at a failed command, each failure reported once, a run's turn that comes
// when its command ends or becomes the player, a player that keeps running is neither waited for
// nor ended, not even when it writes on after Skalvor has gone, and however much a player writes
// to stderr only its end is kept.
#include "TurnWaits.h"
#include "player/CommandStderr.h"
#include "player/PlayerLauncher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

class TestPlayerLauncher : public QObject
{
    Q_OBJECT

  private:
    static constexpr int hourMs = 3600 * 1000;
    QTemporaryDir m_scripts;
    int m_scriptCount = 0;

    // A player that runs `body` in sh, whatever it is handed.
    CommandLine player(const QByteArray &body)
    {
        const QString path = m_scripts.filePath(QStringLiteral("player%1.sh").arg(++m_scriptCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + '\n') < 0)
            qFatal("The test player %s could not be written", qPrintable(path));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return CommandLine::play(
            path, TrackPath{QStringLiteral("D:\\music\\mp3\\Blue"), QStringLiteral("Song.mp3")});
    }

    static void collectNotices(ProcessPlayerLauncher &launcher, QStringList &notices)
    {
        launcher.setFailureNotice([&notices](const QString &notice) { notices << notice; });
    }

    // Shell words that write the process's id to path once it is there whole.
    static QByteArray writePid(const QString &path)
    {
        const QByteArray quoted = "'" + QFile::encodeName(path) + "'";
        return "echo $$ > " + quoted + ".part && mv " + quoted + ".part " + quoted + "\n";
    }

    // The id a player wrote with writePid, once it is there.
    static pid_t waitForPid(const QString &path)
    {
        if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 30000))
            return 0;
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }

    // A process's pipe to stderr: how much waits in it now, and how much it can hold.
    static std::pair<int, int> stderrPipeFill(pid_t pid)
    {
        const int fd = ::open(QFile::encodeName(QStringLiteral("/proc/%1/fd/2").arg(pid)),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int waiting = -1;
        const int size = fd >= 0 ? ::fcntl(fd, F_GETPIPE_SZ) : -1;
        if (fd >= 0) {
            ::ioctl(fd, FIONREAD, &waiting);
            ::close(fd);
        }
        return {waiting, size};
    }

  private slots:
    void aFailedCommandGivesItsLastWordsOrHowItEnded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("last line of stderr")
            << QByteArray("echo 'looking for mpv' >&2\n"
                          "printf 'skalvor-player: mpv is not installed\\n  \\n' >&2\n"
                          "exit 3")
            << "skalvor-player: mpv is not installed";
        QTest::newRow("silent") << QByteArray("exit 4")
                                << "Player command failed with exit status 4";
        QTest::newRow("killed") << QByteArray("kill -TERM $$")
                                << "Player command killed by signal 15";
    }
    void aFailedCommandGivesItsLastWordsOrHowItEnded()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        ProcessPlayerLauncher launcher;
        QStringList notices;
        collectNotices(launcher, notices);
        QVERIFY(launcher.start(player(body)));
        QVERIFY(notices.isEmpty()); // it is reported when it ends, not while it starts
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{notice}, 30000);
    }

    // A player that the system cannot run (here its interpreter is missing) is found and looks
    // runnable, so the failure comes from the start itself. Nothing waits for it: the start
    // settles later, with the failure, and nothing else reports it. In a run, the turn comes
    // with it and the next command starts afresh.
    void aCommandThatCannotRunFailsWhenItsStartSettles_data()
    {
        QTest::addColumn<bool>("inRun");
        QTest::newRow("single track") << false;
        QTest::newRow("in a run") << true;
    }
    void aCommandThatCannotRunFailsWhenItsStartSettles()
    {
        QFETCH(bool, inRun);
        ProcessPlayerLauncher launcher(hourMs);
        QStringList notices;
        collectNotices(launcher, notices);
        QVERIFY(launcher.startSettled()); // nothing started yet
        CommandLine broken = player("exit 0");
        QFile script(broken.program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/no/such/interpreter\n");
        script.close();

        QVERIFY(inRun ? startInItsTurn(launcher, broken) : launcher.start(broken));
        QVERIFY(!launcher.startSettled());
        std::optional<Result<void>> outcome;
        launcher.whenStartSettles([&outcome](const Result<void> &settled) { outcome = settled; });
        QVERIFY(!outcome); // never inside the asking
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QVERIFY(launcher.startSettled());
        QVERIFY(!*outcome);
        QVERIFY2(outcome->error().message.startsWith(
                     QStringLiteral("Player could not be started: \"%1\" (").arg(broken.program)),
                 qPrintable(outcome->error().message));
        QVERIFY(outcome->error().kind != Error::Kind::CommandFailed);

        // Asked again once settled, the outcome is the same, and still never inside the asking.
        std::optional<Result<void>> again;
        launcher.whenStartSettles([&again](const Result<void> &settled) { again = settled; });
        QVERIFY(!again);
        QTRY_VERIFY_WITH_TIMEOUT(again.has_value(), 30000);
        QVERIFY(!*again);
        if (inRun) {
            QVERIFY(waitForTurn(launcher));
            QVERIFY(startInItsTurn(launcher, player("exit 0")));
            launcher.endRun();
        }
        QTest::qWait(100);
        QCOMPARE(notices, QStringList());
    }

    // A command that starts settles with success, once Qt has seen it start; in a run, its
    // patience counts from then.
    void aStartedCommandSettlesWithSuccess()
    {
        ProcessPlayerLauncher launcher(hourMs);
        QVERIFY(launcher.startInTurn(player("exec sleep 5 >/dev/null")));
        std::optional<Result<void>> outcome;
        launcher.whenStartSettles([&outcome](const Result<void> &settled) { outcome = settled; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QVERIFY(*outcome);
        QVERIFY(!launcher.turnHasCome()); // it runs, and an hour's patience has not passed
        launcher.endRun();
        QVERIFY(launcher.turnHasCome());
    }

    void aRunStopsAtAFailedCommandAndEachFailureIsReportedOnce()
    {
        ProcessPlayerLauncher launcher;
        QStringList notices;
        collectNotices(launcher, notices);
        QVERIFY(startInItsTurn(launcher, player("echo 'chatter that is no failure' >&2")));
        QVERIFY(startInItsTurn(launcher, player("echo 'mpv is not installed' >&2; exit 1")));
        const Result<void> next = startInItsTurn(launcher, player("exit 0"));
        QVERIFY(!next);
        QCOMPARE(next.error().message, QString("mpv is not installed"));
        QVERIFY(next.error().kind == Error::Kind::CommandFailed);
        launcher.endRun();
        QCOMPARE(notices, QStringList()); // the run returned it; nobody else reports it

        // Nobody waits for a run's last command: its failure comes through the notice.
        QVERIFY(startInItsTurn(launcher, player("exit 6")));
        launcher.endRun();
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{"Player command failed with exit status 6"},
                                  30000);
        // The next run starts afresh.
        QVERIFY(startInItsTurn(launcher, player("exit 0")));
        launcher.endRun();
    }

    void theTurnComesWhenTheCommandEndsAndNeverInsideTheAsking()
    {
        // With a patience no test outlasts, only the command's end lets the turn come.
        ProcessPlayerLauncher launcher(hourMs);
        QVERIFY(launcher.turnHasCome()); // a run's first command waits for nothing
        QVERIFY(launcher.startInTurn(player("exit 0")));
        QVERIFY(!launcher.turnHasCome());
        int came = 0;
        launcher.whenTurnComes([&came] { ++came; });
        QCOMPARE(came, 0); // only from the event loop, never inside the asking
        QTRY_COMPARE_WITH_TIMEOUT(came, 1, 30000);
        QVERIFY(launcher.turnHasCome());

        // Asked for when it has come already, it still comes from the event loop.
        launcher.whenTurnComes([&came] { ++came; });
        QCOMPARE(came, 1);
        QTRY_COMPARE_WITH_TIMEOUT(came, 2, 30000);
        launcher.endRun();
    }

    void theEndOfTheRunLetsAWaitingTurnComeAtOnce()
    {
        ProcessPlayerLauncher launcher(hourMs);
        QVERIFY(launcher.startInTurn(player("exec sleep 5 >/dev/null")));
        bool came = false;
        launcher.whenTurnComes([&came] { came = true; });
        launcher.endRun(); // a user's click waiting behind the run goes without it
        QTRY_VERIFY_WITH_TIMEOUT(came, 30000);
    }

    void aCommandThatKeepsRunningIsNeitherWaitedForNorEnded()
    {
        const QString pidFile = m_scripts.filePath("sleeper.pid");
        const CommandLine sleeper =
            player("echo $$ > '" + QFile::encodeName(pidFile) +
                   "'.part\n"
                   "mv '" +
                   QFile::encodeName(pidFile) + "'.part '" + QFile::encodeName(pidFile) +
                   "'\n"
                   "exec sleep 3600");
        pid_t pid = 0;
        {
            ProcessPlayerLauncher launcher;
            QStringList notices;
            collectNotices(launcher, notices);
            QVERIFY(launcher.startInTurn(sleeper));
            QElapsedTimer waited;
            waited.start();
            QVERIFY(startInItsTurn(launcher, player("exit 0")));
            QVERIFY(waited.elapsed() >= ProcessPlayerLauncher::patienceMs);
            launcher.endRun();
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 30000);
            QFile file(pidFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            pid = pid_t(file.readAll().trimmed().toInt());
            QVERIFY(pid > 0);
            QCOMPARE(notices, QStringList());
        }
        const bool alive = ::kill(pid, 0) == 0;
        const pid_t session = ::getsid(pid);
        const QString in = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(pid));
        const QString err = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/2").arg(pid));
        ::kill(pid, SIGKILL);
        QVERIFY2(alive, "the launcher's end ended the player");
        QCOMPARE(session, pid); // a session of its own: a terminal's Ctrl+C to Skalvor misses it
        QCOMPARE(in, QString("/dev/null"));
        // A pipe that Skalvor reads as it is written, not a file that grows for as long as it runs.
        QVERIFY2(QFileInfo(err).fileName().startsWith("pipe:"), qPrintable(err));
    }

    // 10 MB of chatter, then its last words; it runs on until the test ends it.
    void aPlayerThatWritesOnLeavesOnlyTheEndOfItsStderr()
    {
        const QString pidFile = m_scripts.filePath("chatter.pid");
        ProcessPlayerLauncher launcher;
        QStringList notices;
        collectNotices(launcher, notices);
        QVERIFY(launcher.start(player("yes 'main libvlc: chatter, line after line' | "
                                      "head -c 10485760 >&2\n"
                                      "echo >&2; echo 'main: the last words' >&2\n" +
                                      writePid(pidFile) + "exec sleep 3600")));
        const pid_t pid = waitForPid(pidFile);
        QVERIFY(pid > 0);
        // All 10 MB went through while it ran: Skalvor read them as they came.
        const auto [waiting, pipeSize] = stderrPipeFill(pid);
        QVERIFY2(waiting >= 0 && pipeSize > 0 && pipeSize <= 65536,
                 qPrintable(QStringLiteral("%1 of %2").arg(waiting).arg(pipeSize)));
        // Skalvor holds its reading end alone: the command's end went with the command.
        const QString pipe = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/2").arg(pid));
        int ownEnds = 0;
        for (const QFileInfo &fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
            ownEnds += QFileInfo(fd.symLinkTarget()).fileName() == QFileInfo(pipe).fileName();
        const qsizetype held = CommandStderr::bytesHeldByAll();
        ::kill(pid, SIGTERM);
        QVERIFY2(held > 0 && held <= 65536, qPrintable(QString::number(held)));
        QCOMPARE(ownEnds, 1);
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{"main: the last words"}, 30000);
        QCOMPARE(CommandStderr::bytesHeldByAll(), 0); // let go of with the command
    }

    // Skalvor ends while its player runs: the player goes on, and writing to stderr after that
    // does not end it (no SIGPIPE), however often it writes.
    void aPlayerWritesOnAfterSkalvorHasGone()
    {
        const QString pidFile = m_scripts.filePath("survivor.pid");
        const QString goneFile = m_scripts.filePath("skalvor-gone");
        const QString aliveFile = m_scripts.filePath("still-alive");
        const QByteArray gone = "'" + QFile::encodeName(goneFile) + "'";
        const CommandLine survivor =
            player(writePid(pidFile) + "while [ ! -e " + gone + " ]; do sleep 0.05; done\n" +
                   "for i in 1 2 3; do echo 'chatter with no reader' >&2; done\n" +
                   "echo alive > '" + QFile::encodeName(aliveFile) + "'\nexec sleep 3600");
        QProcess skalvor;
        skalvor.setProgram(QStringLiteral(START_PLAYER_AND_QUIT));
        skalvor.setArguments(QStringList{survivor.program} + survivor.arguments);
        skalvor.setProcessChannelMode(QProcess::ForwardedChannels);
        skalvor.start();
        QVERIFY(skalvor.waitForFinished(30000));
        QCOMPARE(skalvor.exitCode(), 0);
        const pid_t pid = waitForPid(pidFile);
        QVERIFY(pid > 0);
        QFile(goneFile).open(QIODevice::WriteOnly);
        const bool wroteOn = QTest::qWaitFor([&] { return QFile::exists(aliveFile); }, 30000);
        const bool alive = ::kill(pid, 0) == 0;
        ::kill(pid, SIGKILL);
        QVERIFY2(wroteOn && alive, "a write to stderr after Skalvor had gone ended the player");
    }
};

QTEST_GUILESS_MAIN(TestPlayerLauncher)
#include "tst_playerlauncher.moc"
