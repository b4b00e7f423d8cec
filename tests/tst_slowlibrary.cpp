// A library that answers late or not at all (a network share that is slow or hung): the window
// goes on, says what it is waiting for, drops answers that a later click replaced, and refuses
// what needs the missing answer with a notice.
#include "FormFixture.h"
#include "design/CoverWindow.h"
#include "exclusion/ExclusionStore.h"
#include "handlers/catalogue/CatalogueRefresh.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/randomplay/RandomPlay.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <condition_variable>
#include <mutex>

namespace {

// Reads of the library that wait until the test lets them through, by path.
class Gate
{
  public:
    // Blocks the calling (library) thread while a held path is part of nativePath.
    void pass(const QString &nativePath)
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait(lock, [&] {
            if (m_openAll)
                return true;
            for (const QString &held : m_held) {
                if (nativePath.contains(held))
                    return false;
            }
            return true;
        });
        --m_waiting;
    }
    void hold(const QString &part)
    {
        std::lock_guard lock(m_mutex);
        m_held << part;
    }
    void release(const QString &part)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.removeAll(part);
        }
        m_changed.notify_all();
    }
    void openAll()
    {
        {
            std::lock_guard lock(m_mutex);
            m_openAll = true;
        }
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_held;
    int m_waiting = 0;
    bool m_openAll = false;
};

// A started window whose reads of the library pass the gate, and are never waited for.
struct SlowLibrary : StartedLibrary
{
    SlowLibrary() : StartedLibrary(makeLibrary)
    {
        form.libraryWaits.answerWithin = std::chrono::milliseconds(0);
        form.libraryWaits.notAnsweringAfter = std::chrono::milliseconds(300);
        form.libraryWaits.beforeEachRead = [gate = gate](const QString &path) { gate->pass(path); };
    }
    // Nothing stays blocked once the test ends, whatever it checked.
    ~SlowLibrary() { gate->openAll(); }

    static void makeLibrary(TestLibrary &library)
    {
        library.addFiles({"ABBA/SOS.mp3", "ABBA/Waterloo.mp3", "Blue/b.mp3", "Blue/c.m3u"});
        library.buildCatalogue();
        library.writeIni();
        writeFile(library.root() + "mp3/Blue/b.jpg", coverPicture());
    }
    int row(const QString &artist) { return rowOf(*c.artistList, artist); }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

} // namespace

class TestSlowLibrary : public QObject
{
    Q_OBJECT

  private slots:
    void aLateListingIsShownWhenItComesAndTheCaptionSaysWhy()
    {
        SlowLibrary f;
        f.gate->hold("ABBA");
        f.c.artistList->setListIndex(f.row("ABBA"));
        // The click has returned without the answer.
        QVERIFY(f.c.trackList->isReading());
        QCOMPARE(f.c.trackList->ListCount(), 0);
        QCOMPARE(f.c.statusCaption->widget()->toolTip(), QString("Reading ABBA from the library…"));
        QTRY_VERIFY_WITH_TIMEOUT(
            f.c.statusCaption->widget()->toolTip().startsWith("Library not answering: "), 10000);
        QVERIFY(f.c.statusCaption->widget()->toolTip().contains("mp3/ABBA"));
        // Screen readers, which do not watch the status line, are told too.
        QCOMPARE(f.c.announcement->widget()->accessibleName(),
                 f.c.statusCaption->widget()->toolTip());

        f.gate->release("ABBA");
        QTRY_COMPARE_WITH_TIMEOUT(rows(f.c.trackList->list()),
                                  QStringList({"SOS.mp3", "Waterloo.mp3"}), 10000);
        QCOMPARE(f.c.statusCaption->Caption(), QString("ABBA"));
        QVERIFY(!f.c.trackList->isReading());
        f.c.trackList->setListIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(1), 10000);
        QVERIFY(f.launcher.started.back().arguments.last().endsWith("SOS.mp3"));
        QVERIFY(f.failures.isEmpty());
    }

    void aListingThatALaterClickReplacedIsDropped()
    {
        SlowLibrary f;
        f.gate->hold("ABBA");
        f.gate->hold("Blue");
        f.c.artistList->setListIndex(f.row("ABBA"));
        f.c.artistList->setListIndex(f.row("Blue"));
        f.gate->release("ABBA");
        // ABBA's answer arrives first and must not fill the list that Blue's click emptied.
        QTest::qWait(200);
        QVERIFY(f.c.trackList->isReading());
        QCOMPARE(f.c.trackList->ListCount(), 0);
        QCOMPARE(f.c.statusCaption->widget()->toolTip(), QString("Reading Blue from the library…"));

        f.gate->release("Blue");
        QTRY_COMPARE_WITH_TIMEOUT(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}),
                                  10000);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Blue"));
        QCOMPARE(f.form.state.currentFolder, f.library.root() + "mp3\\Blue");
    }

    void aLateFailureIsShownWhenItComes()
    {
        SlowLibrary f;
        f.gate->hold("ABBA");
        f.c.artistList->setListIndex(f.row("ABBA"));
        QDir(f.library.root() + "mp3/ABBA").removeRecursively();
        f.gate->release("ABBA");
        QTRY_COMPARE_WITH_TIMEOUT(f.failures.size(), qsizetype(1), 10000);
        QVERIFY(f.failures.first().contains("mp3/ABBA"));
        QCOMPARE(f.c.trackList->ListCount(), 0);
        QVERIFY(!f.c.trackList->isReading());
    }

  private:
    // Each kind of run: "random" false for a whole folder, true for random play, which draws Blue.
    static void bothKindsOfRun()
    {
        QTest::addColumn<bool>("random");
        QTest::newRow("whole folder") << false;
        QTest::newRow("random play") << true;
    }
    // Starts the run on Blue, whose folder the library does not answer for yet.
    static void startOnHeldBlue(SlowLibrary &f, bool random)
    {
        f.gate->hold("Blue");
        f.random.values = {0.9, 0.0}; // Blue, then its b.mp3
        if (!random)
            f.c.artistList->setListIndex(f.row("Blue"));
        EventBoundary::run(random ? f.c.randomPlayButton->Click : f.c.playFolderButton->Click);
        QVERIFY(f.form.modes.batchRunning());
    }
    // True once the run waits for Blue's listing (random play first waits for the exclusion list).
    static bool waitsForBlue(SlowLibrary &f)
    {
        return QTest::qWaitFor(
            [&f] {
                return f.form.modes.stopWaitingRun && f.c.trackList->isReading() &&
                       f.c.trackList->Path().endsWith("Blue");
            },
            10000);
    }
    static QString runName(bool random)
    {
        return random ? QStringLiteral("Random play") : QStringLiteral("Play whole folder");
    }

  private slots:
    // A run waits for a listing for as long as the library answers, and goes on when it comes.
    void aRunWaitsForAListingThatComesLate_data() { bothKindsOfRun(); }
    void aRunWaitsForAListingThatComesLate()
    {
        QFETCH(bool, random);
        SlowLibrary f;
        f.form.libraryWaits.notAnsweringAfter = std::chrono::milliseconds(60000);
        startOnHeldBlue(f, random);
        QVERIFY(waitsForBlue(f));
        if (random) // a moment after the draw, the caption names the folder being read
            QTRY_COMPARE_WITH_TIMEOUT(f.c.statusCaption->widget()->toolTip(),
                                      QString("Reading Blue…"), 10000);
        QVERIFY(f.launcher.started.empty());
        f.gate->release("Blue");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.modes.batchRunning(), 10000);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QVERIFY(f.launcher.started.front().arguments.last().endsWith("mp3/Blue/b.mp3"));
        QCOMPARE(f.launcher.started.front().windowStyle, 2);
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QVERIFY(f.failures.isEmpty());
    }

    // A listing the library leaves unanswered past the not-answering limit stops the run, which
    // says so; the listing still fills the list when it comes, as a click's does.
    void aRunStopsWhenItsListingStaysUnanswered_data() { bothKindsOfRun(); }
    void aRunStopsWhenItsListingStaysUnanswered()
    {
        QFETCH(bool, random);
        SlowLibrary f;
        startOnHeldBlue(f, random);
        QTRY_COMPARE_WITH_TIMEOUT(f.notices.size(), qsizetype(1), 10000);
        QVERIFY2(f.notices.first().startsWith(runName(random) +
                                              " stopped: the library is not answering (reading "),
                 qPrintable(f.notices.first()));
        QVERIFY(f.notices.first().endsWith("mp3/Blue)."));
        QVERIFY(!f.form.modes.batchRunning());
        QVERIFY(!f.form.modes.stopWaitingRun);
        QCOMPARE(f.launcher.runsEnded, 1);

        f.gate->release("Blue");
        QTRY_COMPARE_WITH_TIMEOUT(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}),
                                  10000);
        QTest::qWait(100);
        QVERIFY(f.launcher.started.empty());
        QCOMPARE(f.failures, f.notices);
    }

    // The person stops a waiting run with Escape or by clicking its button again; the other
    // button's click is ignored meanwhile.
    void aWaitingRunIsStoppedByEscapeOrItsButton_data()
    {
        QTest::addColumn<bool>("random");
        QTest::addColumn<bool>("escape");
        QTest::newRow("whole folder, Escape") << false << true;
        QTest::newRow("whole folder, its button") << false << false;
        QTest::newRow("random play, Escape") << true << true;
        QTest::newRow("random play, its button") << true << false;
    }
    void aWaitingRunIsStoppedByEscapeOrItsButton()
    {
        QFETCH(bool, random);
        QFETCH(bool, escape);
        SlowLibrary f;
        f.form.libraryWaits.notAnsweringAfter = std::chrono::milliseconds(60000);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        startOnHeldBlue(f, random);
        QVERIFY(waitsForBlue(f));
        EventBoundary::run(random ? f.c.playFolderButton->Click : f.c.randomPlayButton->Click);
        QVERIFY(f.form.modes.batchRunning());
        if (escape)
            QTest::keyClick(&f.window, Qt::Key_Escape);
        else
            EventBoundary::run(random ? f.c.randomPlayButton->Click : f.c.playFolderButton->Click);
        QVERIFY(!f.form.modes.batchRunning());
        QCOMPARE(f.notices, QStringList{runName(random) + " stopped."});
        QCOMPARE(f.launcher.runsEnded, 1);

        f.gate->release("Blue");
        QTRY_COMPARE_WITH_TIMEOUT(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}),
                                  10000);
        QTest::qWait(100);
        QVERIFY(f.launcher.started.empty());
        QCOMPARE(f.failures, f.notices);
        // Stopped, a run starts again with a click.
        f.c.playFolderButton->Click();
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(1), 10000);
    }

    // A click on another artist while random play waits for its drawn folder replaces that read,
    // as any click does; the run draws from the list the click left, as it reads the list afresh.
    void aClickOnAnotherArtistWhileRandomPlayWaitsGivesTheTrack()
    {
        SlowLibrary f;
        f.form.libraryWaits.notAnsweringAfter = std::chrono::milliseconds(60000);
        startOnHeldBlue(f, true);
        QVERIFY(waitsForBlue(f));
        f.c.artistList->setListIndex(f.row("ABBA"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.modes.batchRunning(), 10000);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QVERIFY(f.launcher.started.front().arguments.last().endsWith("mp3/ABBA/SOS.mp3"));
        QCOMPARE(f.launcher.started.front().windowStyle, 2);
        f.gate->release("Blue");
        QTest::qWait(100); // Blue's late answer is dropped
        QCOMPARE(rows(f.c.trackList->list()), QStringList({"SOS.mp3", "Waterloo.mp3"}));
        QVERIFY(f.failures.isEmpty());
    }

    // A drawn artist whose folder turns out gone when the late listing comes is drawn no more,
    // without a word, as when the library answers at once; another artist is drawn.
    void aDrawnFolderFoundGoneLateIsSkipped()
    {
        SlowLibrary f;
        f.form.libraryWaits.notAnsweringAfter = std::chrono::milliseconds(60000);
        f.gate->hold("Blue");
        f.random.values = {0.9, 0.0, 0.0}; // Blue, gone; then ABBA (the one left), SOS.mp3
        EventBoundary::run(f.c.randomPlayButton->Click);
        QVERIFY(waitsForBlue(f));
        QDir(f.library.root() + "mp3/Blue").removeRecursively();
        f.gate->release("Blue");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.modes.batchRunning(), 10000);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QVERIFY(f.launcher.started.front().arguments.last().endsWith("mp3/ABBA/SOS.mp3"));
        QVERIFY(f.failures.isEmpty());
    }

    void aWholeFolderPlaysFromTheListingShownWhenItsReadingAgainIsLate()
    {
        SlowLibrary f;
        f.c.artistList->setListIndex(f.row("Blue"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.gate->hold("Blue");
        EventBoundary::run([&] { f.c.playFolderButton->Click(); });
        QVERIFY(f.failures.isEmpty());
        QCOMPARE(rows(f.c.trackList->list()), QStringList{"b.mp3"}); // the playlist is not a track
        // The track's command line is made on the library too: the run goes on when it comes.
        QVERIFY(f.launcher.started.empty());
        QVERIFY(f.form.modes.batchRunning());
        f.gate->release("Blue");
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(1), 10000);
        QVERIFY(f.launcher.started.front().arguments.last().endsWith("b.mp3"));
        QVERIFY(!f.form.modes.batchRunning());
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        QCOMPARE(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}));
        QVERIFY(f.failures.isEmpty());
    }

    void aHungLibraryDuringWholeFolderPlayLeavesTheWindowFree()
    {
        SlowLibrary f;
        f.c.artistList->setListIndex(f.row("ABBA"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.gate->hold("ABBA");
        // The click returns although the read it started cannot answer.
        EventBoundary::run([&] { f.c.playFolderButton->Click(); });
        QVERIFY(f.launcher.started.empty());
        QCOMPARE(f.c.statusCaption->widget()->toolTip(),
                 QString("Reading SOS.mp3 from the library…"));

        // The event thread goes on: the caption's timer fires, and the user can choose another
        // artist.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.c.statusCaption->widget()->toolTip().startsWith("Library not answering: "), 10000);
        QVERIFY(f.c.statusCaption->widget()->toolTip().endsWith("mp3/ABBA/SOS.mp3"));
        // A second run is ignored while this one waits; the track list's clicks play nothing.
        EventBoundary::run([&] { f.c.playFolderButton->Click(); });
        EventBoundary::run([&] { f.c.randomPlayButton->Click(); });
        f.c.artistList->setListIndex(f.row("Blue"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}),
                                  10000);
        f.c.trackList->setListIndex(0);
        QTest::qWait(100);
        QVERIFY(f.launcher.started.empty());
        QVERIFY(f.form.modes.batchRunning());

        // When the share answers, the run hands ABBA's tracks over, in order, and ends.
        f.gate->release("ABBA");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.modes.batchRunning(), 10000);
        QCOMPARE(f.launcher.started.size(), size_t(2));
        QVERIFY(f.launcher.started.at(0).arguments.last().endsWith("mp3/ABBA/SOS.mp3"));
        QCOMPARE(f.launcher.started.at(0).windowStyle, 2);
        QVERIFY(f.launcher.started.at(1).arguments.last().endsWith("mp3/ABBA/Waterloo.mp3"));
        QCOMPARE(f.launcher.started.at(1).windowStyle, 1);
        QCOMPARE(f.launcher.startedInTurn, std::vector<bool>(2, true));
        // The list the user chose meanwhile shows all its files again.
        QCOMPARE(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}));
        QVERIFY(f.failures.isEmpty());
    }

    void aRunWaitsForEachLineAndEachCommandInTurn()
    {
        SlowLibrary f;
        f.c.artistList->setListIndex(f.row("ABBA"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.launcher.holdCommands = true;
        f.gate->hold("Waterloo.mp3");
        f.c.playFolderButton->Click();
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(1), 10000);
        QVERIFY(f.launcher.started.at(0).arguments.last().endsWith("SOS.mp3"));
        // The run has gone on to the next track, which waits for SOS.mp3's command to end.
        QCOMPARE(f.c.trackList->FileName(), QString("Waterloo.mp3"));
        f.launcher.endCommand(); // its turn: its line is still being made
        QTest::qWait(100);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QVERIFY(f.form.modes.batchRunning());
        f.gate->release("Waterloo.mp3");
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(2), 10000);
        QVERIFY(f.launcher.started.at(1).arguments.last().endsWith("Waterloo.mp3"));
        QVERIFY(!f.form.modes.batchRunning());
        QVERIFY(f.failures.isEmpty());
    }

    void randomPlayGoesOnWhenAPicksLineComesLate()
    {
        SlowLibrary f;
        // Reads are waited for a while, as on a local disk; the held one is not.
        f.form.libraryWaits.answerWithin = std::chrono::milliseconds(1000);
        setPickCount(f.form, 2);
        f.random.values = {0.0, 0.0, 0.9, 0.0}; // ABBA's SOS.mp3, then Blue's b.mp3
        f.gate->hold("SOS.mp3");
        f.c.randomPlayButton->Click();
        QVERIFY(f.launcher.started.empty());
        QVERIFY(f.form.modes.batchRunning());
        QCOMPARE(f.c.statusCaption->widget()->toolTip(),
                 QString("Reading SOS.mp3 from the library…"));
        f.gate->release("SOS.mp3");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.modes.batchRunning(), 10000);
        QCOMPARE(f.launcher.started.size(), size_t(2));
        QVERIFY(f.launcher.started.at(0).arguments.last().endsWith("mp3/ABBA/SOS.mp3"));
        QCOMPARE(f.launcher.started.at(0).windowStyle, 2);
        QVERIFY(f.launcher.started.at(1).arguments.last().endsWith("mp3/Blue/b.mp3"));
        QCOMPARE(f.launcher.started.at(1).windowStyle, 1);
        QCOMPARE(f.launcher.startedInTurn, std::vector<bool>(2, true));
        QVERIFY(f.form.state.playlistMode);
        QVERIFY(f.failures.isEmpty());
    }

    void clickedTracksReachThePlayerInClickOrderWhenTheirPathsComeLate()
    {
        SlowLibrary f;
        f.c.artistList->setListIndex(f.row("ABBA"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.gate->hold("SOS.mp3");
        f.c.trackList->setListIndex(0); // SOS.mp3: its path is made on a library thread
        f.c.trackList->setListIndex(1); // Waterloo.mp3, answered first but started second
        QTest::qWait(200);
        QVERIFY(f.launcher.started.empty());
        f.gate->release("SOS.mp3");
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(2), 10000);
        QVERIFY(f.launcher.started.at(0).arguments.last().endsWith("SOS.mp3"));
        QVERIFY(f.launcher.started.at(1).arguments.last().endsWith("Waterloo.mp3"));
        QVERIFY(f.form.playerQueue.waiting.empty());
    }

    // The window shows at once, saying what it waits for, and fills when the library answers.
    void aLibraryThatHangsAtStartUpShowsTheWindowAndFillsItLater()
    {
        TestLibrary library;
        SlowLibrary::makeLibrary(library);
        FormFixture f;
        auto gate = std::make_shared<Gate>();
        gate->hold(library.root().chopped(1));
        f.form.libraryWaits.answerWithin = std::chrono::milliseconds(0);
        f.form.libraryWaits.beforeEachRead = [gate](const QString &path) { gate->pass(path); };
        const std::optional<HandlerFailure> failure = f.start(library);
        QVERIFY(!failure);
        QCOMPARE(f.c.artistList->ListCount(), 0);
        QCOMPARE(f.c.statusCaption->widget()->toolTip(),
                 QString("Reading the catalogue from the library…"));
        QCOMPARE(f.sound.played, QStringList());
        // Playlist mode needs nothing from the library: off, and shown so, from the first paint.
        QVERIFY(!f.form.state.playlistMode);
        QCOMPARE(f.c.playlistToggle->ForeColor(), 0u);
        // A Ctrl+P meanwhile is not undone when the library answers.
        f.c.playlistToggle->Click();
        gate->openAll();
        QTRY_COMPARE_WITH_TIMEOUT(rows(*f.c.artistList), QStringList({"ABBA", "Blue"}), 10000);
        QCOMPARE(f.c.songTotal->Caption(), QString("3"));
        QCOMPARE(f.sound.played, QStringList{QString()});
        QVERIFY(f.failures.isEmpty());
        QVERIFY(f.form.state.playlistMode);
        QCOMPARE(f.c.playlistToggle->ForeColor(), 0xFFFFu);
    }

    // A failure start-up finds once the window has shown, the library having answered late, ends
    // start-up with the very failure a library answering at once gives.
    void aStartUpFailureFoundAfterTheWindowShowsEndsStartUp_data()
    {
        QTest::addColumn<bool>("musicFolderThere");
        QTest::newRow("music folder missing") << false;
        QTest::newRow("catalogue unreadable") << true;
    }
    void aStartUpFailureFoundAfterTheWindowShowsEndsStartUp()
    {
        QFETCH(bool, musicFolderThere);
        TestLibrary library;
        QDir().mkpath(library.root());
        if (musicFolderThere) {
            library.addFiles({"A/a.mp3"});
            writeFile(library.root() + "MP3database/database.mdb", "hello");
        }
        library.writeIni();
        FormFixture local;
        const std::optional<HandlerFailure> expected = local.start(library);
        QVERIFY(expected);

        FormFixture f;
        auto gate = std::make_shared<Gate>();
        gate->hold(library.root().chopped(1));
        f.form.libraryWaits.answerWithin = std::chrono::milliseconds(0);
        f.form.libraryWaits.beforeEachRead = [gate](const QString &path) { gate->pass(path); };
        auto calls = std::make_shared<std::vector<std::optional<HandlerFailure>>>();
        const QString before = QDir::currentPath();
        QDir::setCurrent(library.work());
        runStartUp(f.form, f.sound, {}, [calls](const std::optional<HandlerFailure> &failure) {
            calls->push_back(failure);
        });
        QDir::setCurrent(before);
        QCOMPARE(calls->size(), size_t(1));
        QVERIFY(!calls->front()); // the window shows, saying it reads the library

        gate->openAll();
        QTRY_COMPARE_WITH_TIMEOUT(calls->size(), size_t(2), 10000);
        QVERIFY(calls->back());
        QCOMPARE(calls->back()->message, expected->message);
        QVERIFY(calls->back()->weight == expected->weight);
        QVERIFY(calls->back()->kind == expected->kind);
        // Not shown in the window as a handler's failure, which would leave the window open.
        QVERIFY(f.failures.isEmpty());
    }

    void aCatalogueReadLateAfterF5ReplacesTheListsWhenItComes()
    {
        SlowLibrary f;
        f.c.artistList->setListIndex(f.row("Blue"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.library.addFiles({"Zappa/z.mp3"});
        f.gate->hold("database.mdb");
        f.pressF5();
        // Built and written; reading the new catalogue back is what waits.
        QCOMPARE(rows(*f.c.artistList), QStringList({"ABBA", "Blue"}));
        QCOMPARE(f.c.statusCaption->widget()->toolTip(),
                 QString("Reading the catalogue from the library…"));
        f.gate->release("database.mdb");
        QTRY_COMPARE_WITH_TIMEOUT(rows(*f.c.artistList), QStringList({"ABBA", "Blue", "Zappa"}),
                                  10000);
        QCOMPARE(f.c.songTotal->Caption(), QString("4"));
        QCOMPARE(f.c.artistList->ListIndex(), 1); // Blue stays chosen, its tracks shown again
        QTRY_COMPARE_WITH_TIMEOUT(rows(f.c.trackList->list()), QStringList({"b.mp3", "c.m3u"}),
                                  10000);
        QVERIFY(f.failures.isEmpty());
    }

    // Finding the catalogue's file and its names waits on the library thread: the click returns
    // saying it searches, and the hits show when the library answers.
    void aSearchWaitsForTheCatalogueOffTheEventThread()
    {
        SlowLibrary f;
        f.gate->hold("database.mdb");
        f.c.searchBox->widget()->setText("sos");
        EventBoundary::run(f.c.searchButton->Click);
        QVERIFY(f.form.searchRead.waiting);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Søker !"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Hourglass);
        f.gate->release("database.mdb");
        QTRY_COMPARE_WITH_TIMEOUT(rows(*f.c.resultPanel), QStringList{"ABBA\\SOS.mp3"}, 10000);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Total found: 1"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);
        QVERIFY(f.failures.isEmpty());
    }

    // A click that drops the search still waiting for the names puts back the caption from
    // before it: "Søker !" never stays with nothing searching.
    void aSecondSearchClickLeavesTheCaptionTrue_data()
    {
        QTest::addColumn<QString>("secondText");
        QTest::addColumn<QString>("captionAfterClicks");
        QTest::addColumn<QString>("captionAfterAnswer");
        QTest::newRow("empty") << ""
                               << "before"
                               << "before";
        QTest::newRow("one character") << "s"
                                       << "before"
                                       << "before";
        QTest::newRow("another text") << "wat"
                                      << "Søker !"
                                      << "Total found: 1";
    }
    void aSecondSearchClickLeavesTheCaptionTrue()
    {
        QFETCH(QString, secondText);
        QFETCH(QString, captionAfterClicks);
        QFETCH(QString, captionAfterAnswer);
        SlowLibrary f;
        f.gate->hold("database.mdb");
        f.c.statusCaption->setCaption("before");
        f.c.searchBox->widget()->setText("sos");
        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Søker !"));
        f.c.searchBox->widget()->setText(secondText);
        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.c.statusCaption->Caption(), captionAfterClicks);

        f.gate->release("database.mdb");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.searchRead.waiting, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.c.statusCaption->Caption(), captionAfterAnswer, 10000);
        QTest::qWait(100); // the dropped search's answer changes nothing
        QCOMPARE(f.c.statusCaption->Caption(), captionAfterAnswer);
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);
        QVERIFY(f.failures.isEmpty());
    }

    // A wait that ends puts back the caption it covered only while that is still true: the words
    // of a search still waiting, else the caption from before every wait, never the words of a
    // wait that has ended (a listing that started while a search waited, and outlived it).
    void aWaitThatEndsNeverPutsBackTheWordsOfAnEndedWait_data()
    {
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<bool>("searchDropped");
        QTest::addColumn<bool>("listingFails");
        QTest::addColumn<QString>("captionAfterListing");
        QTest::addColumn<QString>("captionAfterSearch");
        QTest::newRow("search dropped, listing fails")
            << QStringList{"Blue"} << true << true << "before"
            << "before";
        QTest::newRow("search dropped, listing answers")
            << QStringList{"Blue"} << true << false << "Blue"
            << "Blue";
        QTest::newRow("search dropped, two listings, the last fails")
            << QStringList{"ABBA", "Blue"} << true << true << "before"
            << "before";
        QTest::newRow("search waiting, listing fails")
            << QStringList{"Blue"} << false << true << "Søker !"
            << "Total found: 1";
    }
    void aWaitThatEndsNeverPutsBackTheWordsOfAnEndedWait()
    {
        QFETCH(QStringList, clicked);
        QFETCH(bool, searchDropped);
        QFETCH(bool, listingFails);
        QFETCH(QString, captionAfterListing);
        QFETCH(QString, captionAfterSearch);
        SlowLibrary f;
        f.gate->hold("database.mdb");
        f.gate->hold("mp3/ABBA");
        f.gate->hold("mp3/Blue");
        f.c.statusCaption->setCaption("before");
        f.c.searchBox->widget()->setText("sos");
        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Søker !"));
        for (const QString &artist : clicked)
            EventBoundary::run([&] { f.c.artistList->setListIndex(f.row(artist)); });
        QVERIFY(f.c.statusCaption->widget()->toolTip().startsWith("Reading "));
        if (searchDropped) {
            f.c.searchBox->widget()->setText("");
            EventBoundary::run(f.c.searchButton->Click);
            QVERIFY(!f.form.searchRead.waiting);
        }
        const QString last = clicked.last();
        if (listingFails)
            QVERIFY(QDir(f.library.root() + "mp3/" + last).removeRecursively());
        f.gate->release("mp3/ABBA");
        f.gate->release("mp3/Blue");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.trackFolderRead.waiting, 10000);
        QCOMPARE(f.c.statusCaption->Caption(), captionAfterListing);
        QCOMPARE(f.failures.size(), listingFails ? 1 : 0);

        f.gate->release("database.mdb");
        QTRY_VERIFY_WITH_TIMEOUT(!f.form.searchRead.waiting, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.c.statusCaption->Caption(), captionAfterSearch, 10000);
        QTest::qWait(100);
        QCOMPARE(f.c.statusCaption->Caption(), captionAfterSearch);
    }

    void theExclusionEditorOpensAndClosesWhenTheLibraryAnswers()
    {
        SlowLibrary f;
        const QString file = f.library.root() + "exclude.dta";
        f.gate->hold("exclude.dta");
        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QCOMPARE(f.form.modes.resultPanel, ResultPanelMode::Hidden);
        // A second click while the first is unanswered does not read twice.
        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QCOMPARE(f.notices.size(), 1);
        QVERIFY(f.notices.first().contains("has not answered yet"));
        f.gate->release("exclude.dta");
        QTRY_COMPARE_WITH_TIMEOUT(f.form.modes.resultPanel, ResultPanelMode::ExclusionEditor,
                                  10000);

        f.c.artistList->setListIndex(f.row("ABBA"));
        f.c.artistList->DblClick();
        f.gate->hold("exclude.dta");
        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QCOMPARE(f.notices.size(), 2);
        QVERIFY(f.notices.last().contains("the editor closes once it is saved"));
        QCOMPARE(f.form.modes.resultPanel, ResultPanelMode::ExclusionEditor);
        QCOMPARE(QFileInfo(file).size(), qint64(0)); // not written yet
        f.gate->release("exclude.dta");
        QTRY_COMPARE_WITH_TIMEOUT(f.form.modes.resultPanel, ResultPanelMode::Hidden, 10000);
        QCOMPARE(QFileInfo(file).size(), qint64(150)); // one record: ABBA
        QCOMPARE(f.failures.size(), 2);
    }

    // A random play started while a save waits gives up its own read of the list, and never the
    // save's answer: a failed save is shown over the editor's rows, a second save waits its turn,
    // and the list ends with the newest rows.
    void aSaveOfTheExclusionListIsNeverDroppedNorOvertaken_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("the save lands") << false;
        QTest::newRow("the save fails") << true;
    }

    void aSaveOfTheExclusionListIsNeverDroppedNorOvertaken()
    {
        QFETCH(bool, saveFails);
        SlowLibrary f;
        const QString file = f.library.root() + "exclude.dta";
        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QTRY_COMPARE_WITH_TIMEOUT(f.form.modes.resultPanel, ResultPanelMode::ExclusionEditor,
                                  10000);
        f.c.artistList->setListIndex(f.row("ABBA"));
        f.c.artistList->DblClick();

        f.gate->hold("exclude.dta");
        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QVERIFY(f.notices.last().contains("the editor closes once it is saved"));
        if (saveFails) // what the save meets once the share answers
            QVERIFY(QFile::remove(file) && QDir().mkdir(file));
        // Random play waits for the list, read on a line of its own; its button again stops it.
        EventBoundary::run([&] { f.c.randomPlayButton->Click(); });
        QVERIFY(f.form.modes.batchRunning());
        EventBoundary::run([&] { f.c.randomPlayButton->Click(); });
        QCOMPARE(f.notices.last(), QString("Random play stopped."));
        QVERIFY(!f.form.modes.batchRunning());
        // Neither a second save nor a search touches the rows while the first save waits.
        f.c.artistList->setListIndex(f.row("Blue"));
        f.c.artistList->DblClick();
        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QVERIFY(f.notices.last().contains("still being read from or saved to"));
        EventBoundary::run([&] { f.c.searchButton->Click(); });
        QVERIFY(f.notices.last().contains("still being saved"));
        QCOMPARE(f.form.modes.resultPanel, ResultPanelMode::ExclusionEditor);
        const qsizetype failuresBefore = f.failures.size();
        f.gate->release("exclude.dta");

        if (saveFails) {
            QTRY_COMPARE_WITH_TIMEOUT(f.failures.size(), failuresBefore + 1, 10000);
            QVERIFY2(f.failures.last().startsWith("The exclusion list was not saved"),
                     qPrintable(f.failures.last()));
            QVERIFY(QDir().rmdir(file));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(f.failures.size(), failuresBefore + 1, 10000);
            QVERIFY2(f.failures.last().contains("saved without the rows changed meanwhile"),
                     qPrintable(f.failures.last()));
            QCOMPARE(ExclusionStore::read(file).value(), QStringList({"ABBA"}));
        }
        QCOMPARE(f.form.modes.resultPanel, ResultPanelMode::ExclusionEditor);
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"ABBA", "Blue"}));

        EventBoundary::run([&] { f.c.excludeButton->Click(); });
        QTRY_COMPARE_WITH_TIMEOUT(f.form.modes.resultPanel, ResultPanelMode::Hidden, 10000);
        QCOMPARE(ExclusionStore::read(file).value(), QStringList({"ABBA", "Blue"}));
    }

    void aLateCoverIsShownUnlessAnotherTrackWasPlayedMeanwhile()
    {
        SlowLibrary f;
        f.c.artistList->setListIndex(f.row("Blue"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.gate->hold("b.jpg");
        f.c.trackList->setListIndex(0);
        // Played without waiting for the cover.
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(1), 10000);
        QVERIFY(!f.form.coverWindow);
        f.gate->release("b.jpg");
        QTRY_VERIFY_WITH_TIMEOUT(f.form.coverWindow && f.form.coverWindow->isVisible(), 10000);
        f.form.coverWindow->close();
        delete f.form.coverWindow;

        // A second cover asked for before the first came replaces it.
        f.gate->hold("b.jpg");
        f.c.trackList->setListIndex(0);
        f.c.artistList->setListIndex(f.row("ABBA"));
        QTRY_COMPARE_WITH_TIMEOUT(f.c.trackList->ListCount(), 2, 10000);
        f.c.trackList->setListIndex(0); // SOS.mp3 has no cover
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher.started.size(), size_t(3), 10000);
        f.gate->release("b.jpg");
        QTest::qWait(200);
        QVERIFY(!f.form.coverWindow);
    }
};

QTEST_MAIN(TestSlowLibrary)
#include "tst_slowlibrary.moc"
