// Random play and play whole folder: what reaches the player, the playlist switch, exclusion,
// and runs that always end and never disturb the user's editor or folder.
#include "FormFixture.h"
#include "files/RecordFile.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/playback/FolderPlay.h"
#include "handlers/randomplay/RandomPlay.h"

#include <QTest>

namespace {

void writeExclusions(const TestLibrary &library, const QStringList &names)
{
    QByteArray bytes;
    for (const QString &name : names)
        bytes += *RecordFile::encodeText(name);
    writeFile(library.root() + "exclude.dta", bytes);
}

QStringList tracks(const RecordingLauncher &launcher)
{
    QStringList out;
    for (const CommandLine &line : launcher.started)
        out << QStringLiteral("%1 %2")
                   .arg(line.windowStyle)
                   .arg(QFileInfo(line.arguments.last()).fileName());
    return out;
}

} // namespace

class TestBatchPlay : public QObject
{
    Q_OBJECT

  private:
    // Artists in catalogue order: ABBA 0, Blue 1, Empty 2, Zappa 3.
    static void makeLibrary(TestLibrary &library)
    {
        library.addFiles({"ABBA/a1.mp3", "ABBA/a2.mp3", "ABBA/list.m3u", "ABBA/b.MP3",
                          "Blue/b1.mp3", "Blue/LIVE.M3U", "Empty/readme.txt", "Zappa/z.m3u"});
        library.buildCatalogue();
        // The builder lists only artists with tracks in the counts; every folder is an artist.
        library.writeIni();
    }

    // Rows for a test of each kind of run: "random" false for a whole folder, true for random play.
    static void bothKindsOfRun()
    {
        QTest::addColumn<bool>("random");
        QTest::newRow("whole folder") << false;
        QTest::newRow("random play") << true;
    }

  private slots:
    void knobCycles()
    {
        StartedLibrary f(makeLibrary);
        QStringList seen;
        for (int i = 0; i < 6; ++i) {
            f.c.pickCountCaption->Click();
            seen << f.c.pickCountCaption->Caption();
        }
        QCOMPARE(seen, QStringList({"2", "5", "10", "20", "1", "2"}));
        setPickCount(f.form, 7);
        f.c.pickCountCaption->Click();
        QCOMPARE(f.c.pickCountCaption->Caption(), QString("7"));
    }

    void onePickPlaysAndRedrawsPlaylists()
    {
        TestLibrary library;
        makeLibrary(library);
        writeExclusions(library, {"abba"}); // other capitals exclude nothing
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        // ABBA; then list.m3u (index 2 of a1, a2, b.MP3, list.m3u) is skipped; then a1.mp3.
        f.random.values = {0.0, 0.8, 0.0};
        f.c.randomPlayButton->Click();
        QCOMPARE(tracks(f.launcher), QStringList{"2 a1.mp3"});
        QVERIFY(!f.form.state.playlistMode);
        QVERIFY(f.form.modes.batch == BatchMode::None);
        QVERIFY(f.coversLookedFor().back().endsWith("a1.jpg")); // a played pick looks for its cover
        QVERIFY(!f.c.resultPanel->Visible());
    }

    void laterPicksAreAppendedAndExclusionIsExact()
    {
        TestLibrary library;
        makeLibrary(library);
        writeExclusions(library, {"ABBA", "Zappa", "Empty"});
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.pickCountCaption->Click();
        f.c.pickCountCaption->Click();          // 5 picks
        f.random.values = {0.0, 0.0, 0.9, 0.0}; // ABBA (excluded), then Blue's LIVE.M3U
        f.c.randomPlayButton->Click();
        QCOMPARE(f.launcher.started.size(), size_t(5));
        QCOMPARE(f.launcher.startedInTurn, std::vector<bool>(5, true));
        QCOMPARE(f.launcher.started[0].windowStyle, 2);
        // "M3U" in capitals is a track like any other; every pick comes from Blue.
        QCOMPARE(QFileInfo(f.launcher.started[0].arguments.last()).fileName(), QString("LIVE.M3U"));
        for (size_t i = 1; i < 5; ++i) {
            QCOMPARE(f.launcher.started[i].windowStyle, 1);
            QCOMPARE(f.launcher.started[i].arguments.first(), QString("/ADD"));
            QVERIFY(f.launcher.started[i].arguments.last().contains("/mp3/Blue/"));
        }
        QVERIFY(f.form.state.playlistMode);
        QCOMPARE(f.c.playlistToggle->ForeColor(), 0x0000FFFFu);
    }

    void theKnobClickedDuringARunCountsForTheNextRun()
    {
        StartedLibrary f(makeLibrary);
        setPickCount(f.form, 2);
        f.launcher.onStart = [&](const CommandLine &) {
            if (f.launcher.started.size() == 1)
                f.c.pickCountCaption->Click(); // 2 becomes 5 in the run's first break
        };
        f.c.randomPlayButton->Click();
        QCOMPARE(f.launcher.started.size(), size_t(2));
        QCOMPARE(f.c.pickCountCaption->Caption(), QString("5"));
        f.launcher.onStart = nullptr;
        f.c.randomPlayButton->Click();
        QCOMPARE(f.launcher.started.size(), size_t(2 + 5));
    }

    void runsWithoutAPossiblePickEnd_data()
    {
        QTest::addColumn<QStringList>("excluded");
        QTest::newRow("every artist excluded") << QStringList{"ABBA", "Blue", "Empty", "Zappa"};
        QTest::newRow("only artists without tracks left") << QStringList{"ABBA", "Blue"};
    }
    void runsWithoutAPossiblePickEnd()
    {
        QFETCH(QStringList, excluded);
        TestLibrary library;
        makeLibrary(library);
        writeExclusions(library, excluded);
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        EventBoundary::run(f.c.randomPlayButton->Click);
        QVERIFY(f.launcher.started.empty());
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.failures.first().contains("Random play stopped"));
        QVERIFY(f.form.modes.batch == BatchMode::None);
    }

    void editorOpenedDuringARunIsLeftAlone()
    {
        TestLibrary library;
        makeLibrary(library);
        writeExclusions(library, {"Zappa"});
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.pickCountCaption->Click(); // 2 picks
        f.launcher.onStart = [&](const CommandLine &) {
            if (!f.c.resultPanel->Visible())
                f.c.excludeButton->Click();
        };
        f.c.randomPlayButton->Click();
        QVERIFY(f.c.resultPanel->Visible());
        QCOMPARE(f.c.resultPanel->ForeColor(), 255u);
        QCOMPARE(f.c.resultPanel->List(0), QString("Zappa"));
        f.c.excludeButton->Click();
        QCOMPARE(QFileInfo(library.root() + "exclude.dta").size(), 150);
    }

    void wholeFolderPlaysFirstAndAppendsTheRest()
    {
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        f.c.playlistToggle->Click(); // playlist mode on: the first track is still played
        f.c.playFolderButton->Click();
        QCOMPARE(tracks(f.launcher), QStringList({"2 a1.mp3", "1 a2.mp3", "1 b.MP3"}));
        QCOMPARE(f.launcher.startedInTurn, std::vector<bool>(3, true)); // in the folder's order
        QCOMPARE(f.launcher.started[1].text.left(8), QString("\"player\""));
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QCOMPARE(f.c.trackList->ListCount(), 4);
        QVERIFY(f.form.modes.batch == BatchMode::None);
        QVERIFY(f.form.state.playlistMode);
    }

    void wholeFolderKeepsToItsFolderAndIgnoresASecondRun()
    {
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        int starts = 0;
        f.launcher.onStart = [&](const CommandLine &) {
            if (++starts == 2) {
                f.c.playFolderButton->Click();   // ignored while the run goes on
                f.c.artistList->setListIndex(1); // the user chooses another artist
            }
        };
        f.c.playFolderButton->Click();
        QCOMPARE(tracks(f.launcher), QStringList({"2 a1.mp3", "1 a2.mp3", "1 b.MP3"}));
        QVERIFY(f.launcher.started.back().arguments.last().contains("/mp3/ABBA/"));
        QCOMPARE(f.form.state.currentFolder, f.library.root() + "mp3\\Blue");
        QVERIFY(f.form.modes.batch == BatchMode::None);
    }

    void anUnreadableCoverIsANoticeAndTheRunGoesOn()
    {
        TestLibrary library;
        makeLibrary(library);
        for (const char *cover : {"ABBA/a1.jpg", "ABBA/a2.jpg", "ABBA/b.jpg"})
            writeFile(library.root() + "mp3/" + cover, "not a picture");
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.pickCountCaption->Click(); // 2
        f.c.pickCountCaption->Click(); // 5
        setPickCount(f.form, 3);
        f.random.values = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}; // ABBA's a1.mp3 each time
        EventBoundary::run(f.c.randomPlayButton->Click);
        QCOMPARE(f.launcher.started.size(), size_t(3));
        QCOMPARE(f.failures.size(), 1);
        QVERIFY2(f.failures.first().contains("a1.jpg"), qPrintable(f.failures.first()));
        QVERIFY(f.form.modes.batch == BatchMode::None);
    }

    void aPlayerFailureEndsTheRunWithOneMessage()
    {
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        f.launcher.failWith = QStringLiteral("The player \"player\" cannot be started.");
        EventBoundary::run(f.c.playFolderButton->Click);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.form.modes.batch == BatchMode::None);
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QVERIFY(!f.form.modes.batchRunning());
    }

    void aPlayerThatFailedMidRunStopsTheRunWithANotice_data() { bothKindsOfRun(); }
    void aPlayerThatFailedMidRunStopsTheRunWithANotice()
    {
        QFETCH(bool, random);
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        setPickCount(f.form, 5);
        // The run's second command learns that the first one failed in the player.
        f.launcher.onStart = [&](const CommandLine &) {
            if (f.launcher.started.size() == 2) {
                f.launcher.failWith = QStringLiteral("skalvor-player: mpv is not installed");
                f.launcher.failKind = Error::Kind::CommandFailed;
            }
        };
        EventBoundary::run(random ? f.c.randomPlayButton->Click : f.c.playFolderButton->Click);
        QCOMPARE(f.launcher.started.size(), size_t(2)); // nothing is started after it
        QCOMPARE(f.notices, QStringList{"skalvor-player: mpv is not installed"});
        QCOMPARE(f.failures, f.notices); // once, in the status caption, not in a dialog
        QVERIFY(!f.form.modes.batchRunning());
        QVERIFY(f.form.modes.batch == BatchMode::None);
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
    }

    void aRunHandsEachTrackOverWhenTheCommandBeforeHasEnded_data()
    {
        QTest::addColumn<bool>("random");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("whole folder") << false << QStringList({"2 a1.mp3", "1 a2.mp3", "1 b.MP3"});
        // ABBA's a1.mp3, then ABBA's a2.mp3, then Blue's b1.mp3.
        QTest::newRow("random play") << true << QStringList({"2 a1.mp3", "1 a2.mp3", "1 b1.mp3"});
    }
    void aRunHandsEachTrackOverWhenTheCommandBeforeHasEnded()
    {
        QFETCH(bool, random);
        QFETCH(QStringList, expected);
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        setPickCount(f.form, 3);
        f.random.values = {0.0, 0.0, 0.0, 0.3, 0.3, 0.0};
        f.launcher.holdCommands = true;
        QStringList selectedWhenStarted;
        f.launcher.onStart = [&](const CommandLine &) {
            selectedWhenStarted << f.c.trackList->FileName();
        };

        // The click returns with the first track handed over and the run waiting for its command.
        (random ? f.c.randomPlayButton : f.c.playFolderButton)->Click();
        for (qsizetype handedOver = 1; handedOver < expected.size(); ++handedOver) {
            QCOMPARE(tracks(f.launcher), expected.mid(0, handedOver));
            QVERIFY(f.form.modes.batchRunning());
            QVERIFY(!f.launcher.turnWaiters.empty());
            f.launcher.endCommand();
        }
        // The run ended as its last command was started, without waiting for it.
        QVERIFY(!f.form.modes.batchRunning());
        QCOMPARE(f.launcher.runsEnded, 1);
        QCOMPARE(tracks(f.launcher), expected);
        QCOMPARE(f.launcher.startedInTurn, std::vector<bool>(3, true));
        // The track list's selection moved to each track as it was handed over.
        QStringList names;
        for (const QString &track : expected)
            names << track.mid(2);
        QCOMPARE(selectedWhenStarted, names);
        QVERIFY(f.form.modes.batch == BatchMode::None);
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QVERIFY(f.failures.isEmpty());
    }

    void aSecondRunClickWhileARunWaitsIsIgnored_data() { bothKindsOfRun(); }
    void aSecondRunClickWhileARunWaitsIsIgnored()
    {
        QFETCH(bool, random);
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        setPickCount(f.form, 2);
        f.random.values = {0.0, 0.0, 0.0, 0.0}; // ABBA's a1.mp3 twice
        f.launcher.holdCommands = true;
        (random ? f.c.randomPlayButton : f.c.playFolderButton)->Click();
        QCOMPARE(f.launcher.started.size(), size_t(1));
        // Both buttons, while the run waits for its first command.
        EventBoundary::run(f.c.playFolderButton->Click);
        EventBoundary::run(f.c.randomPlayButton->Click);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QVERIFY(f.failures.isEmpty());
        QCOMPARE(f.launcher.runsEnded, 0);
        while (f.form.modes.batchRunning())
            f.launcher.endCommand();
        QCOMPARE(f.launcher.started.size(), random ? size_t(2) : size_t(3));
        QCOMPARE(f.launcher.runsEnded, 1);
        f.launcher.endCommand();

        // Once it has ended, a click starts a run again.
        f.c.artistList->setListIndex(0);
        f.c.playFolderButton->Click();
        QVERIFY(f.form.modes.batchRunning());
        QCOMPARE(tracks(f.launcher).constLast(), QString("2 a1.mp3"));
    }

    void aFailureWhileARunWaitsStopsTheRunWithANotice_data() { bothKindsOfRun(); }
    void aFailureWhileARunWaitsStopsTheRunWithANotice()
    {
        QFETCH(bool, random);
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        setPickCount(f.form, 5);
        f.launcher.holdCommands = true;
        (random ? f.c.randomPlayButton : f.c.playFolderButton)->Click();
        QCOMPARE(f.launcher.started.size(), size_t(1));
        f.launcher.endCommand(); // the first command ends well
        QCOMPARE(f.launcher.started.size(), size_t(2));
        // The second fails in the player: the third learns of it, and the run stops there.
        f.launcher.endCommand(QStringLiteral("skalvor-player: mpv is not installed"));
        QCOMPARE(f.launcher.started.size(), size_t(3));
        QCOMPARE(f.notices, QStringList{"skalvor-player: mpv is not installed"});
        QCOMPARE(f.failures, f.notices);
        QVERIFY(f.form.modes.batch == BatchMode::None);
        QCOMPARE(f.launcher.runsEnded, 1);
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QVERIFY(f.launcher.turnWaiters.empty()); // nothing of the run waits on
    }

    void theFailureOfARunsLastCommandIsANoticeOnce()
    {
        StartedLibrary f(makeLibrary);
        QTemporaryDir scratch;
        const QString script = scratch.filePath("failing-player.sh");
        writeFile(script, "#!/bin/sh\necho 'skalvor-player: no player is running' >&2\nexit 1\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
        ProcessPlayerLauncher real;
        real.setFailureNotice([](const QString &notice) { notify(notice); });
        f.launcher.forwardTo = &real;
        f.form.state.playerCommand = script;
        f.c.artistList->setListIndex(1); // Blue, with one track: nobody waits for its command
        f.c.playFolderButton->Click();
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(f.notices, QStringList{"skalvor-player: no player is running"},
                                  30000);
        QCOMPARE(f.failures, f.notices);
    }

    // A run whose first track's command cannot run stops once that start has failed, with the
    // failure shown once; none of the folder's other tracks is handed over.
    void aRunStopsWhenItsFirstCommandCannotStart()
    {
        StartedLibrary f(makeLibrary);
        QTemporaryDir scratch;
        const QString script = scratch.filePath("player.sh");
        writeFile(script, "#!/no/such/interpreter\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
        ProcessPlayerLauncher real;
        real.setFailureNotice([](const QString &notice) { notify(notice); });
        f.launcher.forwardTo = &real;
        f.form.state.playerCommand = script;
        f.c.artistList->setListIndex(0); // ABBA: a1, a2, b.MP3
        f.c.playFolderButton->Click();
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(f.form.modes.batch == BatchMode::None, 30000);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QCOMPARE(f.failures.size(), 1);
        QVERIFY2(f.failures.first().startsWith("Player could not be started: \"" + script + "\""),
                 qPrintable(f.failures.first()));
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QVERIFY(f.form.playerQueue.waiting.empty());
    }
};

QTEST_MAIN(TestBatchPlay)
#include "tst_batchplay.moc"
