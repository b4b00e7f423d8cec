// Track activation: the command lines character for character, the batch gates, result rows,
// the playlist toggle, the player started without a shell, and the cover window.
#include "FormFixture.h"
#include "TurnWaits.h"
#include "design/CoverWindow.h"
#include "handlers/ResultPanel.h"
#include "handlers/playback/TrackActivation.h"
#include "player/CommandLine.h"
#include "player/CoverPath.h"

#include <QBuffer>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Checks what a picked track turns into: a CommandLine with its display text, window style,
// program and argument list. The tests that use a form set a list index, press a row or click a
// button, then read the command lines collected in f.launcher.started, the covers looked for and
// the failures noted. Others hand command lines to a real ProcessPlayerLauncher and read back the
// log written by a small script. Those scripts find their log through an environment variable,
// which has to be set before the player starts because a child process takes its environment at
// launch.
const QString F = QStringLiteral("D:\\music\\mp3\\Blue");
}

class TestActivation : public QObject
{
    Q_OBJECT

  private:
    // Gives the tests two artists, which they address by position: index 0 is Blue and index 1 is
    // Zappa. The player name ends up at the front of the expected command texts, so the default
    // yields texts that begin with "player".
    static void makeLibrary(TestLibrary &library, const QString &player = "player")
    {
        library.addFiles(
            {"Blue/Song.mp3", "Blue/list.m3u", "Blue/LIST.M3U.mp3", "Blue/Odd.M3U", "Zappa/z.mp3"});
        library.buildCatalogue();
        library.writeIni(player);
    }

    // Finds the row by its name, so the tests don't depend on how the track list sorts names that
    // differ only in capitals.
    static int row(FormFixture &f, const QString &name)
    {
        return rowOf(f.c.trackList->list(), name);
    }

  private slots:
    void commandLineTexts_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("arguments");
        // The text keeps backslashes and quotes, while the argument list has forward slashes and
        // no quotes: D:\music\mp3\Blue\Song.mp3 in the text is D:/music/mp3/Blue/Song.mp3 as an
        // argument.
        QTest::newRow("play") << "play"
                              << "C:\\Winamp\\winamp.exe \"" + F + "\\Song.mp3\"" << 2
                              << QStringList{"D:/music/mp3/Blue/Song.mp3"};
        // Adding from the file list puts the player in quotes too, which playing does not.
        QTest::newRow("add") << "add"
                             << "\"C:\\Winamp\\winamp.exe\" /ADD \"" + F + "\\Song.mp3\"" << 1
                             << QStringList{"/ADD", "D:/music/mp3/Blue/Song.mp3"};
        // The result-row form leaves the player unquoted and has two blanks before /ADD. The
        // arguments are the same as for a plain add, so only the text tells the two apart.
        QTest::newRow("result-row add") << "resultRowAdd"
                                        << "C:\\Winamp\\winamp.exe  /ADD \"" + F + "\\Song.mp3\""
                                        << 1 << QStringList{"/ADD", "D:/music/mp3/Blue/Song.mp3"};
    }
    void commandLineTexts()
    {
        QFETCH(QString, form);
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(QStringList, arguments);
        const QString player = "C:\\Winamp\\winamp.exe";
        const TrackPath track{F, "Song.mp3"};
        // Any form other than "play" and "add" falls through to resultRowAdd, so a misspelt form
        // in a new data row would test that one instead.
        const CommandLine line = form == u"play"  ? CommandLine::play(player, track)
                                 : form == u"add" ? CommandLine::add(player, track)
                                                  : CommandLine::resultRowAdd(player, track);
        QCOMPARE(line.text, text);
        QCOMPARE(line.windowStyle, style);
        QCOMPARE(line.program, QString("C:/Winamp/winamp.exe"));
        QCOMPARE(line.arguments, arguments);
    }

    void playerCommandSplitting()
    {
        QCOMPARE(CommandLine::splitPlayerCommand("audacious -e"), QStringList({"audacious", "-e"}));
        // Quotes hold a path with blanks together and are dropped from the result.
        QCOMPARE(CommandLine::splitPlayerCommand("\"/opt/My Player/play\" --x"),
                 QStringList({"/opt/My Player/play", "--x"}));
        QCOMPARE(CommandLine::splitPlayerCommand(""), QStringList());
        // A command naming an existing file is the program as a whole, blanks and all.
        QTemporaryDir dir;
        // The file has to exist before the call. Without it the blank would separate two words, as
        // it does in "audacious -e".
        const QString withBlank = dir.path() + "/my player";
        writeFile(withBlank);
        QCOMPARE(CommandLine::splitPlayerCommand(withBlank), QStringList{withBlank});
    }

    void fileClickPlaysOrAppends()
    {
        StartedLibrary f([](TestLibrary &library) { makeLibrary(library); });
        f.c.artistList->setListIndex(0); // Blue
        const QString folder = f.library.root() + "mp3\\Blue";
        const QString quoted = "\"" + folder + "\\Song.mp3\"";

        // Setting the index is the click here: the command line is already in the launcher when
        // the call returns.
        f.c.trackList->setListIndex(row(f, "Song.mp3"));
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QCOMPARE(f.launcher.started[0].text, "player " + quoted);
        QCOMPARE(f.launcher.started[0].windowStyle, 2);
        QCOMPARE(f.coversLookedFor().size(), 1);
        QVERIFY(f.coversLookedFor()[0].endsWith("mp3/Blue/Song.jpg"));
        QVERIFY(!f.form.coverWindow); // no picture beside it

        f.c.playlistToggle->Click();
        QVERIFY(f.form.state.playlistMode);
        QCOMPARE(f.c.playlistToggle->ForeColor(), 0x0000FFFFu);
        // The same row is set a second time, and that has to start something again, now with the
        // player quoted and /ADD in front of the track.
        f.c.trackList->setListIndex(row(f, "Song.mp3"));
        QCOMPARE(f.launcher.started[1].text, "\"player\" /ADD " + quoted);
        QCOMPARE(f.launcher.started[1].windowStyle, 1);
        QCOMPARE(f.coversLookedFor().size(), 1); // no cover lookup when appending
        f.c.playlistToggle->Click();
        QVERIFY(!f.form.state.playlistMode);
        QCOMPARE(f.c.playlistToggle->ForeColor(), 0u);
    }

    void batchModeGates()
    {
        StartedLibrary f([](TestLibrary &library) { makeLibrary(library); });
        f.c.artistList->setListIndex(0);

        // With FolderPlay set, a click on a track neither starts the player nor looks for a cover.
        f.form.modes.batch = BatchMode::FolderPlay;
        f.c.trackList->setListIndex(row(f, "Song.mp3"));
        QVERIFY(f.launcher.started.empty());
        QVERIFY(f.coversLookedFor().isEmpty());

        // RandomPlay holds back a playlist only when its extension is in small letters. Nothing
        // has started up to this point, so the single start counted at the end can only come from
        // Odd.M3U.
        f.form.modes.batch = BatchMode::RandomPlay;
        f.c.trackList->setListIndex(row(f, "list.m3u"));
        QVERIFY(f.launcher.started.empty());
        f.c.trackList->setListIndex(row(f, "Odd.M3U")); // capitals are handed over
        QCOMPARE(f.launcher.started.size(), size_t(1));
    }

    void resultRowsPlayOrAppend()
    {
        StartedLibrary f([](TestLibrary &library) { makeLibrary(library); });
        // A result row holds the path below the mp3 folder, so "Blue\Song.mp3" has to come out as
        // the library root followed by mp3\Blue\Song.mp3.
        f.c.resultPanel->AddItem("Blue\\Song.mp3");
        f.c.resultPanel->AddItem("");
        f.c.resultPanel->setVisible(true);
        const QString quoted = "\"" + f.library.root() + "mp3\\Blue\\Song.mp3\"";
        // Selecting a row in this panel starts nothing by itself; the press handler acts on the
        // selected row. The final count of two starts, one for each press on the filled row,
        // proves it.
        f.c.resultPanel->setListIndex(0);
        onResultPressed(f.form, Qt::LeftButton);
        QCOMPARE(f.launcher.started.back().text, "player " + quoted);
        QVERIFY(f.form.state.currentFolder.isEmpty()); // the file list keeps its folder
        f.c.playlistToggle->Click();
        onResultPressed(f.form, Qt::LeftButton);
        // Two blanks and an unquoted player: this is the resultRowAdd text, not the one the file
        // list uses for adding.
        QCOMPARE(f.launcher.started.back().text, "player  /ADD " + quoted);
        QCOMPARE(f.launcher.started.back().windowStyle, 1);
        f.c.resultPanel->setListIndex(1); // an empty row starts nothing
        onResultPressed(f.form, Qt::LeftButton);
        QCOMPARE(f.launcher.started.size(), size_t(2));
        QCOMPARE(f.launcher.startedInTurn, std::vector<bool>(2, false)); // single presses
    }

    void exclusionModePressRemovesAndLeavesNothingSelected()
    {
        StartedLibrary f([](TestLibrary &library) { makeLibrary(library); });
        showResultPanel(f.form, ResultPanelMode::ExclusionEditor);
        for (const char *name : {"A", "B", "C"})
            f.c.resultPanel->AddItem(name);
        // Lets the list view handle its pending layout events, so that rowRect gives the place
        // where the row really is.
        QApplication::processEvents();
        QListView *panel = f.c.resultPanel->widget();
        // A real mouse event on the viewport, not a direct call of the handler, so the view's own
        // selection takes part. That matters because the row after the removed one could otherwise
        // end up selected.
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, {},
                          f.c.resultPanel->rowRect(1).center());
        // Removing row 1 from A, B, C leaves A and C, with C moved up to index 1.
        QCOMPARE(f.c.resultPanel->ListCount(), 2);
        QCOMPARE(f.c.resultPanel->List(1), QString("C"));
        QCOMPARE(f.c.resultPanel->ListIndex(), -1);
        // A right press now removes nothing: nobody picked a row.
        QTest::mouseClick(panel->viewport(), Qt::RightButton, {},
                          f.c.resultPanel->rowRect(0).center());
        QCOMPARE(f.c.resultPanel->ListCount(), 2);
        QVERIFY(f.launcher.started.empty());
    }

    void hostileNameReachesTheRealPlayerAsOneArgument()
    {
        QTemporaryDir scratch;
        const QString log = scratch.path() + "/args.log";
        qputenv("SKALVOR_PLAYER_LOG", log.toUtf8());
        // A shell would run the part in $( ), end the quoting at the double quote and take the
        // semicolon as a new command. The name has no slash, so it is still a legal file name.
        const QString name = "$(touch pwned) \"; rm -rf ~.mp3";
        const QString folder = scratch.path() + "/mp3/Blue";
        writeFile(folder + "/" + name);

        ProcessPlayerLauncher launcher;
        const TrackPath hostile{folder, name};
        const QString player = QStringLiteral(SKALVOR_TEST_DATA) + "/recording-player.sh";
        QVERIFY(launcher.start(CommandLine::play(player, hostile)));
        QVERIFY(launcher.start(CommandLine::add(player, hostile)));
        // Returns an empty string as long as the log can't be opened, so the wait below can poll
        // before a player has written anything.
        auto logText = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Both starts return without waiting for the script, so the end markers are what tells
        // that the two calls are fully logged.
        QTRY_COMPARE(logText().count("--end--"), 2);
        // The two players run side by side, so their calls may land in either order.
        QStringList calls = logText().split("--end--\n", Qt::SkipEmptyParts);
        // Sorting gives a fixed order to compare with: "/ADD" comes before a scratch path such as
        // "/tmp/...", because 'A' sorts before 't'.
        calls.sort();
        const QString track = folder + "/" + name;
        QCOMPARE(calls, QStringList({"/ADD\n" + track + "\n", track + "\n"}));
        // The touch in the name uses a relative path, so its file could appear in whichever
        // directory the command ran in. Both likely ones are checked.
        QVERIFY(!QFile::exists(scratch.path() + "/pwned"));
        QVERIFY(!QFile::exists(QDir::currentPath() + "/pwned"));
    }

    // Unlike plain launcher.start, where two players may overlap, startInItsTurn has to keep the
    // order of the calls even when each player takes its time.
    void aRunsTracksReachThePlayerInOrder()
    {
        QTemporaryDir scratch;
        const QString log = scratch.path() + "/order.log";
        qputenv("SKALVOR_PLAYER_LOG", log.toUtf8());
        const QString player = QStringLiteral(SKALVOR_TEST_DATA) + "/slow-player.sh";
        auto logged = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly)
                       ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                       : QStringList();
        };
        ProcessPlayerLauncher launcher;
        QStringList expected;
        for (int i = 1; i <= 10; ++i) {
            // Pads the number to two digits, giving t01.mp3 up to t10.mp3.
            const QString name = QStringLiteral("t%1.mp3").arg(i, 2, 10, QChar('0'));
            expected << name;
            QVERIFY(startInItsTurn(launcher,
                                   CommandLine::add(player, TrackPath{scratch.path(), name})));
        }
        // Compares the whole list, so a missing, doubled or swapped track fails the test. The log
        // is only removed after this, when all ten players have written their line.
        QTRY_COMPARE(logged(), expected);

        // A command that keeps running (the player itself) holds the run back only a while.
        QFile::remove(log);
        const auto line = [&](const QString &name) {
            return CommandLine::add(player, TrackPath{scratch.path(), name});
        };
        // Only the presence of the two names is checked from here on, not their order, since the
        // second command may go ahead while the first is still running.
        QVERIFY(startInItsTurn(launcher, line("hang.mp3")));
        QVERIFY(startInItsTurn(launcher, line("t11.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains("t11.mp3"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains("hang.mp3"), 10000);
    }

    void aNameThatIsNotUtf8IsListedAndNamedWhenPlayed()
    {
        TestLibrary library;
        library.addFiles({"Blue/Song.mp3", "Blue/Tune.mp3"});
        library.buildCatalogue();
        library.writeIni();
        // Latin-1 "Smørbukk.mp3", as an old archive leaves it: Qt cannot make such a name.
        const QByteArray raw = QFile::encodeName(library.root() + "mp3/Blue/") + "Sm\xF8rbukk.mp3";
        // The POSIX call takes the bytes as they are. If open fails, close gets -1 and fails as
        // well, so the one comparison covers both calls.
        QVERIFY(::close(::open(raw.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.artistList->setListIndex(0);
        const QString shown = "Sm\uFFFDrbukk.mp3";
        QCOMPARE(f.c.trackList->ListCount(), 3);
        // The single byte F8 is shown as one replacement character. The row comes first because
        // "Sm" sorts before "So" and "Tu".
        QCOMPARE(f.c.trackList->list().List(0), shown);

        // This click is expected to fail; run inside EventBoundary, its error arrives as a message
        // in f.failures.
        EventBoundary::run([&] { f.c.trackList->setListIndex(0); });
        QVERIFY(f.launcher.started.empty());
        QVERIFY2(f.failures.last().contains("not valid UTF-8") &&
                     f.failures.last().contains("convmv -f cp1252 -t utf8"),
                 qPrintable(f.failures.last()));

        // Playing the whole folder passes it by with a notice and plays the others in order.
        f.c.playFolderButton->Click();
        QCOMPARE(f.launcher.started.size(), size_t(2));
        QVERIFY(f.launcher.started[0].arguments.last().endsWith("/Blue/Song.mp3"));
        QCOMPARE(f.launcher.started[0].windowStyle, 2);
        QVERIFY(f.launcher.started[1].arguments.last().endsWith("/Blue/Tune.mp3"));
        // One failure from the single click and one from the folder run.
        QCOMPARE(f.failures.size(), 2);
        QVERIFY(f.failures.last().contains(shown));
        ::unlink(raw.constData()); // QTemporaryDir cannot name it
    }

    void playerThatCannotStartIsNamed()
    {
        ProcessPlayerLauncher launcher;
        // A program that can't be found comes back as an error naming it, while an empty player
        // setting is reported with the name of the ini file, as there is no program to name.
        auto missing =
            launcher.start(CommandLine::play("no-such-player-xyz", TrackPath{"a", "b.mp3"}));
        QVERIFY(!missing && missing.error().message.contains("no-such-player-xyz"));
        auto empty = launcher.start(CommandLine::play("", TrackPath{"a", "b.mp3"}));
        QVERIFY(!empty && empty.error().message.contains("ini.dta"));

        // Located on a library thread beforehand, the program is not looked for again: what was
        // found there is what is started or refused.
        CommandLine found = CommandLine::play("no-such-player-xyz", TrackPath{"a", "b.mp3"});
        // The player's name can't be started, so success here shows that the located path is used
        // in its place.
        found.located = Result<QString>(QStringLiteral(SKALVOR_TEST_DATA) + "/recording-player.sh");
        qputenv("SKALVOR_PLAYER_LOG", QByteArray("/dev/null"));
        QVERIFY(launcher.start(found));
        // The reverse case: /bin/sh could be started, but the failed lookup stored with the line
        // has to win, and its message names the program that was looked for.
        CommandLine refused = CommandLine::play("/bin/sh", TrackPath{"a", "b.mp3"});
        refused.located = locatePlayer("no-such-player-xyz");
        auto notFound = launcher.start(refused);
        QVERIFY(!notFound && notFound.error().message.contains("no-such-player-xyz"));
    }

    // The line a click hands the launcher carries the player as found on a library thread.
    void theClickedTracksPlayerIsLocatedOffTheEventThread()
    {
        // The player must be a program that exists, or the lookup would end in an error instead of
        // a path.
        StartedLibrary f([](TestLibrary &library) { makeLibrary(library, "/bin/sh"); });
        f.c.artistList->setListIndex(0);
        f.c.trackList->setListIndex(row(f, "Song.mp3"));
        QCOMPARE(f.launcher.started.size(), size_t(1));
        const std::optional<Result<QString>> located = f.launcher.started[0].located;
        // Two separate checks: that a lookup was made at all, and that it found the program.
        QVERIFY(located && *located);
        QCOMPARE(**located, QString("/bin/sh"));
    }

    void coverRule_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("cover");
        QTest::newRow("mp3") << "F\\Song.mp3"
                             << "F\\Song.jpg";
        QTest::newRow("playlist") << "F\\list.m3u"
                                  << "F\\list.jpg";
        // The last three characters are replaced, whatever the extension's length: "a.mpeg" loses
        // "peg" and becomes "a.m" plus "jpg", that is "a.mjpg".
        QTest::newRow("four-letter extension") << "F\\a.mpeg"
                                               << "F\\a.mjpg";
    }
    void coverRule()
    {
        QFETCH(QString, track);
        QFETCH(QString, cover);
        QCOMPARE(CoverPath::forTrack(track), cover);
    }

    void coverWindowOpensStaysAndCloses()
    {
        TestLibrary library;
        makeLibrary(library);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // PNG data under a .jpg name: the cover has to open by its content, not by its extension.
        QVERIFY(picture.save(library.root() + "mp3/Blue/Song.jpg", "PNG"));
        writeFile(library.root() + "mp3/Zappa/z.jpg", "not a picture");
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.artistList->setListIndex(0);
        f.c.trackList->setListIndex(row(f, "Song.mp3"));
        QVERIFY(f.form.coverWindow);
        CoverWindow *cover = f.form.coverWindow;
        QVERIFY(cover->isVisible());
        QCOMPARE(cover->size(), QSize(171, 171));
        QVERIFY(cover->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(cover->windowFlags() & Qt::Tool, Qt::Tool); // not in the taskbar
        QCOMPARE(cover->windowTitle(), QString("Form1"));
        // Unscaled: the window shows the top-left 171 x 171 pixels of the picture.
        QVERIFY(cover->picture().width() >= 171 && cover->picture().pixelColor(0, 0) == Qt::red);

        // A track without a cover leaves the window as it is.
        f.c.trackList->setListIndex(row(f, "LIST.M3U.mp3"));
        QVERIFY(f.coversLookedFor().back().endsWith("LIST.M3U.jpg"));
        QVERIFY(f.form.coverWindow && f.form.coverWindow->isVisible());

        // A cover that is no picture: a note, no crash, the window unchanged.
        f.c.artistList->setListIndex(1);
        EventBoundary::run([&] { f.c.trackList->setListIndex(0); });
        QVERIFY(f.failures.last().contains("z.jpg"));
        // Still red at the corner, so the picture from Blue was not replaced or cleared by the
        // failed load.
        QVERIFY(f.form.coverWindow && f.form.coverWindow->picture().pixelColor(0, 0) == Qt::red);

        QTest::mousePress(f.form.coverWindow, Qt::RightButton);
        // Waits for the pointer itself to become empty, which may take a turn of the event loop
        // after the press.
        QTRY_VERIFY(!f.form.coverWindow);
    }

    void aCoverTaggedToBeTurnedShowsItsTurnedTopLeft()
    {
        TestLibrary library;
        makeLibrary(library);
        // Stored 400 x 300 with a yellow bottom-left corner, tagged "turn 90° clockwise": the
        // viewer sees the yellow corner at the top-left.
        QImage stored(400, 300, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        QPainter painter(&stored);
        // Red marks the stored top-left corner. It would show at the window's corner if the turn
        // were left out.
        painter.fillRect(0, 0, 60, 60, Qt::red);
        painter.fillRect(0, 240, 60, 60, Qt::yellow);
        painter.end();
        QBuffer jpeg;
        jpeg.open(QIODevice::WriteOnly);
        QVERIFY(stored.save(&jpeg, "JPEG", 95));
        // The length is given because the data contains zero bytes, at which the plain constructor
        // would stop.
        const QByteArray exif = QByteArray("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01"
                                           "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                                           "\0\0\0\0",
                                           32);
        QByteArray bytes = jpeg.data();
        // Goes in right behind the two-byte marker that opens a JPEG. The segment's length field
        // counts its own two bytes, so 32 bytes of data give 34; the high byte is fixed at zero,
        // which only suits short data.
        bytes.insert(2, QByteArray("\xFF\xE1\0", 3) + char(exif.size() + 2) + exif);
        writeFile(library.root() + "mp3/Blue/Song.jpg", bytes);
        // Checks the test's own picture first, so that a failure further down points to the cover
        // window and not to a badly built file.
        QCOMPARE(QImageReader(library.root() + "mp3/Blue/Song.jpg").transformation(),
                 QImageIOHandler::TransformationRotate90);

        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.artistList->setListIndex(0);
        f.c.trackList->setListIndex(row(f, "Song.mp3"));
        QVERIFY(f.form.coverWindow);
        // Turned clockwise, the point (5, 5) comes from (5, 294) in the stored picture, well
        // inside the yellow square that covers rows 240 to 299.
        const QColor corner = f.form.coverWindow->picture().pixelColor(5, 5);
        // JPEG doesn't keep colours exactly, hence limits instead of equality. Red would fail on
        // green, and blue on both red and green.
        QVERIFY2(corner.red() > 200 && corner.green() > 200 && corner.blue() < 80,
                 qPrintable(corner.name()));
    }
};

// The moc include has to follow because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestActivation)
#include "tst_activation.moc"
