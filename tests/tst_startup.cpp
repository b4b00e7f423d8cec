// Start-up as a whole: settings, sound, music folder, playlist mode, catalogue and count columns;
// the program's clean refusal to start without a library, and choosing the library on a first run
// or after a move from Windows.
#include "FormFixture.h"
#include "app/LibrarySetup.h"
#include "files/SettingsFile.h"

#include <QProcess>
#include <QTest>
#include <condition_variable>
#include <mutex>

// Runs the start-up code against small libraries built on disk, then compares settings bytes,
// program state and list contents with what those libraries must give. A TestLibrary supplies the
// folders and a FormFixture loads them; its load returns an empty string on success, otherwise the
// message that stopped the start. The files must be in place before load or ensureLibrary runs,
// because both read them from disk. Choosing a library is tested through a LibraryChooser whose
// lambdas play the person's answers. Exit status and error output belong to a process, so the last
// test starts the real program.
class TestStartup : public QObject
{
    Q_OBJECT

    static QByteArray settingsBytes(const QString &root, const QString &player)
    {
        // One byte per character: the expected records hold only for paths and commands that
        // Latin-1 can express.
        return settingsRecords(root.toLatin1(), player.toLatin1());
    }
    static QByteArray bytesOf(const QString &path)
    {
        // The marker keeps a file that cannot be opened apart from an empty one, which would
        // otherwise both read as no bytes.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

  private slots:
    // The "player" column is the command expected after the choice, not the one before: a missing
    // or Windows player becomes skalvor-player, and a Linux one is kept.
    void choosingTheLibraryWritesTheSettings_data()
    {
        QTest::addColumn<QByteArray>("before"); // ini.dta before, "(missing)" for none
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("player");
        QTest::newRow("no ini.dta") << QByteArray("(missing)") << "names no music library"
                                    << "skalvor-player";
        QTest::newRow("no root") << settingsBytes("", "audacious") << "names no music library"
                                 << "audacious";
        QTest::newRow("Windows root and player")
            << settingsBytes("D:\\Musikk\\", "C:\\Program Files\\Winamp\\winamp.exe")
            << "D:\\Musikk\\, a Windows folder that is not on this computer"
            << "skalvor-player";
        // Only the root is replaced here. The player command must come through with its argument
        // intact.
        QTest::newRow("moved library, Linux player")
            << settingsBytes("/gone/music/", "vlc --one-instance") << "holds no folder \"mp3\""
            << "vlc --one-instance";
    }
    void choosingTheLibraryWritesTheSettings()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, problem);
        QFETCH(QString, player);
        TestLibrary library;
        library.addFiles({"ABBA/SOS.mp3"});
        library.buildCatalogue();
        QDir().mkpath(library.work());
        const QString ini = library.work() + "/ini.dta";
        // For the row without a file the marker is not written out, so ensureLibrary really meets
        // a missing ini.dta.
        if (before != "(missing)")
            writeFile(ini, before);
        // library.root() ends in a slash. The choices are given without it, and the expected
        // settings below add it again.
        const QString root = library.root().chopped(1);

        // Declined: nothing is written.
        QStringList offered;
        // Answering false to the offer must end in Quit. The reason passed to the offer is
        // recorded, so the test can check both its wording and that the question came once.
        LibraryChooser chooser{[&](const QString &why) {
                                   offered << why;
                                   return false;
                               },
                               [] { return QString(); },
                               [](const QString &) {},
                               {}};
        QCOMPARE(LibrarySetup::ensureLibrary(ini, chooser), LibrarySetup::Outcome::Quit);
        QCOMPARE(offered.size(), 1);
        QVERIFY2(offered.first().contains(problem), qPrintable(offered.first()));
        const QByteArray untouched = bytesOf(ini);

        // A folder without a library is refused; then the "mp3" folder itself stands for its
        // parent, and both records are written.
        QStringList choices{library.dir.path(), root + "/mp3"}, refused;
        chooser.offer = [](const QString &) { return true; };
        // takeFirst needs a non-empty list, so once the choices run out a further question gets a
        // null string.
        chooser.chooseFolder = [&] { return choices.isEmpty() ? QString() : choices.takeFirst(); };
        chooser.refuse = [&](const QString &why) { refused << why; };
        QVERIFY(bytesOf(ini) == untouched);
        QCOMPARE(LibrarySetup::ensureLibrary(ini, chooser), LibrarySetup::Outcome::Ready);
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.first().contains("holds no folder \"mp3\""));
        // The choice was root + "/mp3", yet the record must hold root + "/": the parent folder,
        // with its closing slash.
        QCOMPARE(bytesOf(ini), settingsBytes(root + "/", player));

        // The program then starts on it, and asks nothing the next time.
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        QCOMPARE(f.c.artistList->ListCount(), 1);
        QCOMPARE(f.sound.played, QStringList{QString()}); // no sound file: the desktop's alert
        // qFatal ends the whole test run, so a needless question cannot go unnoticed. The return
        // type is spelled out because a body without a return statement would be deduced as void.
        chooser.offer = [](const QString &) -> bool { qFatal("asked again"); };
        QCOMPARE(LibrarySetup::ensureLibrary(ini, chooser), LibrarySetup::Outcome::Ready);
    }

    // A chosen folder on a share that does not answer is refused with the reason, and the late
    // answer writes nothing; chosen again once it answers, it is taken.
    void aChosenFolderThatDoesNotAnswerIsRefused()
    {
        TestLibrary library;
        library.addFiles({"ABBA/SOS.mp3"});
        library.buildCatalogue();
        QDir().mkpath(library.work());
        const QString ini = library.work() + "/ini.dta";
        // The root does not exist, so a library has to be chosen, while "vlc" is a player that
        // must survive the change.
        const QByteArray moved = settingsBytes("/gone/music/", "vlc");
        writeFile(ini, moved);
        const QString root = library.root().chopped(1);

        // Stands for a share that hangs until told otherwise. The flag is read and written under
        // the mutex, and the condition variable wakes whoever waits for it to change.
        struct Share
        {
            std::mutex mutex;
            std::condition_variable answered;
            bool hangs = true;
        };
        // Shared ownership, because a wait that was given up may still be running when the test's
        // local variables are gone.
        auto share = std::make_shared<Share>();
        const auto answer = [share] {
            {
                // Changing the flag under the mutex keeps a waiter from missing it between its
                // check and its sleep. The notification follows after the lock is released, so a
                // woken thread can take the mutex at once.
                std::lock_guard lock(share->mutex);
                share->hangs = false;
            }
            share->answered.notify_all();
        };
        // The same folder twice: the first choice meets the hanging share and is refused, the
        // second finds it answering.
        QStringList choices{root, root}, refused;
        LibraryChooser chooser{[](const QString &) { return true; },
                               [&] { return choices.isEmpty() ? QString() : choices.takeFirst(); },
                               [&](const QString &why) {
                                   refused << why;
                                   QCOMPARE(bytesOf(ini), moved);
                                   answer(); // the share answers before the person chooses again
                               },
                               [share](const QString &) {
                                   // This must run on another thread than refuse, since refuse is
                                   // what releases it. With the predicate the wait returns at once
                                   // when the flag is already false, so the second choice is not
                                   // held up.
                                   std::unique_lock lock(share->mutex);
                                   share->answered.wait(lock, [&] { return !share->hangs; });
                               }};
        QCOMPARE(LibrarySetup::ensureLibrary(ini, chooser), LibrarySetup::Outcome::Ready);
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains("does not answer"), qPrintable(refused.first()));
        QVERIFY(refused.first().contains(root));
        // Root and player as the second choice leaves them. Nothing from the refused attempt may
        // show here.
        QCOMPARE(bytesOf(ini), settingsBytes(root + "/", "vlc"));
    }

    void startsOnALibrary()
    {
        TestLibrary library;
        // ABBA has one loose song and one in the album Gold; Blue and Zappa have one loose song
        // each. That gives the totals 4 songs, 1 album and 3 artists, and the first count row 2
        // and 1.
        library.addFiles({"ABBA/SOS.mp3", "ABBA/Gold/Fernando.mp3", "Blue/One.mp3", "Zappa/x.mp3"});
        library.buildCatalogue();
        library.writeIni();
        // An empty file is enough, because the fixture records the name of the sound and the test
        // compares only that.
        QFile wav(library.root() + "camelot.wav");
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.close();
        FormFixture f;
        QCOMPARE(f.load(library), QString());

        const ProgramState &s = f.form.state;
        QCOMPARE(s.libraryRoot, library.root());
        QCOMPARE(s.playerCommand, QString("player"));
        QCOMPARE(s.mp3Root, library.root() + "mp3");
        // Once per start: a second seeding would count 2 here.
        QCOMPARE(f.random.seeded, 1);
        QCOMPARE(f.sound.played, QStringList{library.root() + "camelot.wav"});
        // Playlist mode was set on and toggled off: the label is black.
        QVERIFY(!s.playlistMode);
        QCOMPARE(f.c.playlistToggle->ForeColor(), 0u);
        QCOMPARE(f.c.artistList->ListCount(), 3);
        QCOMPARE(f.c.songTotal->Caption(), QString("4"));
        QCOMPARE(f.c.albumTotal->Caption(), QString("1"));
        QCOMPARE(f.c.artistTotal->Caption(), QString("3"));
        // 31 rows whatever the number of artists; rows past the last artist read "0" and " ".
        QCOMPARE(f.c.songCounts->ListCount(), 31);
        QCOMPARE(f.c.albumCounts->ListCount(), 31);
        QCOMPARE(f.c.songCounts->List(0), QString("2"));
        QCOMPARE(f.c.albumCounts->List(0), QString("1"));
        QCOMPARE(f.c.albumCounts->List(1), QString(" ")); // no albums shows a blank
        // Rows count from 0, so row 3 is the first one past the three artists and row 30 is the
        // last of the 31.
        QCOMPARE(f.c.songCounts->List(3), QString("0"));
        QCOMPARE(f.c.albumCounts->List(30), QString(" "));
        // The file list shows nothing until an artist is chosen.
        QCOMPARE(f.c.trackList->ListCount(), 0);
    }

    // A catalogue from Windows is read through the Access reader while the window loads its
    // fonts, as an SQLite one is.
    void startsOnAWindowsCatalogue()
    {
        TestLibrary library;
        library.addFiles({"ABBA/SOS.mp3"});
        library.writeIni();
        QDir().mkpath(library.root() + "MP3database");
        // QFile::copy does not create folders, so the target folder is made first. No catalogue is
        // built for this library, which leaves the copied one as the only source.
        QVERIFY(QFile::copy(QStringLiteral(SKALVOR_TEST_DATA "/catalogue-small.mdb"),
                            library.root() + "MP3database/database.mdb"));
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        QCOMPARE(f.c.artistList->ListCount(), 6);
        QCOMPARE(f.c.artistList->List(0), QString("ABBA"));
        // The totals must come from the catalogue: the disk holds a single song, the copied
        // catalogue 14045.
        QCOMPARE(f.c.songTotal->Caption(), QString("14045"));
        QCOMPARE(f.c.albumTotal->Caption(), QString("1203"));
        QCOMPARE(f.c.artistTotal->Caption(), QString("6"));
    }

    // The work folder starts without ini.dta. The load fails with a message that names the command
    // to run, and still leaves an empty ini.dta behind.
    void missingMusicFolderFailsAndLeavesIniBehind()
    {
        TestLibrary library;
        QDir().mkpath(library.work());
        FormFixture f;
        const QString message = f.load(library);
        QVERIFY2(message.contains("names no library"), qPrintable(message));
        QVERIFY(message.contains("skalvor-catalogue --write-ini"));
        QVERIFY(QFile::exists(library.work() + "/ini.dta"));
        QCOMPARE(QFileInfo(library.work() + "/ini.dta").size(), 0);
    }

    // Each row gets one step further than the one before: no settings, a root without "mp3", a
    // music folder without a catalogue, and a catalogue file with the wrong content.
    void programExitsWithStatusOneAndAMessage_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("no settings") << "none"
                                     << "names no library";
        QTest::newRow("root without mp3") << "no-mp3"
                                          << "music folder";
        QTest::newRow("no catalogue") << "no-catalogue"
                                      << "database.mdb";
        QTest::newRow("catalogue is text") << "text-catalogue"
                                           << "not a catalogue";
    }
    void programExitsWithStatusOneAndAMessage()
    {
        QFETCH(QString, setup);
        QFETCH(QString, messagePart);
        TestLibrary library;
        QDir().mkpath(library.work());
        // "none" gets neither settings nor root, "no-mp3" gets a root with nothing in it, and the
        // other two get a song and settings.
        if (setup == u"no-mp3") {
            QDir().mkpath(library.root());
            library.writeIni();
        } else if (setup != u"none") {
            library.addFiles({"A/a.mp3"});
            library.writeIni();
        }
        if (setup == u"text-catalogue")
            writeFile(library.root() + "MP3database/database.mdb", "hello");
        QProcess program;
        program.setWorkingDirectory(library.work());
        // setProcessEnvironment replaces the whole environment, so the system's is copied and one
        // variable added. The offscreen platform lets the program start without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SKALVOR_PROGRAM), {});
        // A program that opened its window and stayed there, instead of refusing, fails here after
        // 20 seconds.
        QVERIFY(program.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(err.contains(messagePart), qPrintable(err));
        // The start-up sound keeps quiet where there is no sound card.
        QVERIFY2(!err.contains("ALSA"), qPrintable(err));
    }
};

// Supplies main and runs the private slots in the order they are declared, each "_data" slot
// feeding the test of the same name. The class is declared in a .cpp file, so its moc output has
// to be included below.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
