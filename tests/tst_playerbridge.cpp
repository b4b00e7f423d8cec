// skalvor-player's failures as Skalvor reads them: exit status 1 and one line on stderr that
// begins with the reason and ends with the track not played; 2 and the usage text when the command
// line is not understood. Run with an empty PATH (or stand-in programs) and no session bus.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestPlayerBridge : public QObject
{
    Q_OBJECT

  private:
    // Also serves as HOME and the runtime folder of the child, and is deleted with the test
    // object. Its path exists from construction, but the folders below it only after initTestCase.
    QTemporaryDir m_dir;

    // An empty folder, and one with a cmus that is running but will not take the track.
    QString noPrograms() const { return m_dir.filePath(QStringLiteral("no-programs")); }
    QString cmus() const { return m_dir.filePath(QStringLiteral("cmus")); }
    QString track() const { return m_dir.filePath(QStringLiteral("music/SOS.mp3")); }

  private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(noPrograms()) && QDir().mkpath(cmus()) &&
                QDir().mkpath(m_dir.filePath("music")));
        // One byte is enough, since the track only has to exist: no row gets as far as playing it.
        QFile file(track());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        QFile remote(cmus() + QStringLiteral("/cmus-remote"));
        QVERIFY(remote.open(QIODevice::WriteOnly));
        // Asked with -Q the script succeeds, which passes for a running cmus; any other call
        // prints one line and exits with 1. It needs no other program, as echo and [ are built
        // into the usual shells, so it works with a PATH that holds nothing but itself.
        remote.write("#!/bin/sh\n[ \"$1\" = -Q ] && exit 0\n"
                     "echo 'cmus-remote: the track is not in the library' >&2\nexit 1\n");
        // Closed before it is used, because Linux refuses to execute a file that is still open for
        // writing.
        remote.close();
        remote.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aFailureBeginsWithItsReason_data()
    {
        QTest::addColumn<QString>("player"); // SKALVOR_PLAYER, unset when empty
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("trackName");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends"); // after the track's path, when the line names it last
        QTest::newRow("player not installed")
            << "audacious" << false << "SOS.mp3"
            << "Player not installed: audacious (Debian package audacious)"
            << ". Not played: ";
        QTest::newRow("appending, player not installed") << "audacious" << true << "SOS.mp3"
                                                         << "Player not installed: audacious"
                                                         << ". Not appended: ";
        QTest::newRow("no player at all") << "" << false << "SOS.mp3"
                                          << "No player found: "
                                          << ". Not played: ";
        QTest::newRow("a player it does not know")
            << "winamp" << false << "SOS.mp3"
            << "Player unknown: SKALVOR_PLAYER names \"winamp\""
            << ". Not played: ";
        QTest::newRow("mpris without a name") << "mpris:" << false << "SOS.mp3"
                                              << "Player name missing: "
                                              << ". Not played: ";
        // The bus address set for each row points to a socket that is never created, so connecting
        // to it fails.
        QTest::newRow("no session bus") << "mpris:vlc" << false << "SOS.mp3"
                                        << "Player not reachable: "
                                        << ". Not played: ";
        // The expected text joins the script's exit status with the line it wrote to stderr.
        QTest::newRow("the player refuses")
            << "cmus" << false << "SOS.mp3"
            << "Player did not take the track: cmus-remote exited with status 1: cmus-remote: "
               "the track is not in the library"
            << ". Not played: ";
        // Gone.mp3 is never created, and audacious is not installed either, yet the missing track
        // is the reason expected. The line ends with the path itself, without a "Not played" part.
        QTest::newRow("no such track") << "audacious" << false << "Gone.mp3"
                                       << "Track not found: "
                                       << "";
    }
    void aFailureBeginsWithItsReason()
    {
        QFETCH(QString, player);
        QFETCH(bool, append);
        QFETCH(QString, trackName);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        // Starts empty instead of copying the test's own environment, so players, settings or a
        // session bus of the machine running the test cannot change the outcome.
        QProcessEnvironment environment;
        environment.insert("PATH", player == u"cmus" ? cmus() : noPrograms());
        environment.insert("HOME", m_dir.path());
        environment.insert("XDG_RUNTIME_DIR", m_dir.path());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus"));
        if (!player.isEmpty())
            environment.insert("SKALVOR_PLAYER", player);
        const QString path = m_dir.filePath("music/" + trackName);
        QProcess bridge;
        bridge.setProcessEnvironment(environment);
        // The program is given by its full path, so the bare PATH set above affects only what it
        // looks for itself.
        bridge.start(QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-player"),
                     append ? QStringList{"/ADD", path} : QStringList{path});
        QVERIFY(bridge.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(bridge.readAllStandardError());
        // Checked before the exit code, which means nothing if the process crashed.
        QCOMPARE(bridge.exitStatus(), QProcess::NormalExit);
        QCOMPARE(bridge.exitCode(), 1);
        // One newline, and that at the very end, means exactly one complete line.
        QVERIFY2(said.count(u'\n') == 1 && said.endsWith(u'\n'), qPrintable(said));
        QVERIFY2(said.startsWith(begins), qPrintable(said));
        // Trimming removes the newline so that the path can be compared with the line's end. For
        // the appending row this is ". Not appended: " followed by the full path of SOS.mp3.
        QVERIFY2(said.trimmed().endsWith(ends + path), qPrintable(said));
    }

    // Here /ADD comes without the track that should follow it. The child inherits the test's own
    // environment, as no player is involved in the answer.
    void aCommandLineItDoesNotUnderstandGivesTheUsage()
    {
        QProcess bridge;
        bridge.start(QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-player"), QStringList{"/ADD"});
        QVERIFY(bridge.waitForFinished(60000));
        QCOMPARE(bridge.exitCode(), 2);
        QVERIFY(bridge.readAllStandardError().startsWith("usage: skalvor-player"));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPlayerBridge)
#include "tst_playerbridge.moc"
