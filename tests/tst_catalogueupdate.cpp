// Building and updating the catalogue from the window: the offer at start-up when there is none,
// F5 and Shift+F5, the questions asked before a catalogue is replaced by a much emptier one or
// rebuilt from scratch, and the wait while another build holds the catalogue's lock.
#include "CatalogueFixtures.h"
#include "FormFixture.h"
#include "handlers/catalogue/CatalogueBuildRun.h"
#include "handlers/catalogue/CatalogueProgressDialog.h"
#include "handlers/catalogue/CatalogueRefresh.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QString cataloguePath(const TestLibrary &library)
{
    return library.root() + QStringLiteral("MP3database/database.mdb");
}

// Answers every question the same way and remembers what was asked.
struct Answers
{
    bool accept = true;
    QList<Question> asked;
    std::function<bool(const Question &)> asker()
    {
        return [this](const Question &q) {
            asked << q;
            return accept;
        };
    }
};

// A library at rest (its folders changed long ago) with a catalogue of ABBA and Zappa.
void makeRestingLibrary(TestLibrary &library)
{
    library.addFiles({"ABBA/a.mp3", "ABBA/b.mp3", "Zappa/z.mp3"});
    ageFolders(library.root() + "mp3");
    library.buildCatalogue();
    library.writeIni();
}

// A row lost behind the catalogue's back, which an update of the folders around it keeps lost.
void dropDataRow(const TestLibrary &library, const char *path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(cataloguePath(library)).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, QByteArray("DELETE FROM Data WHERE Path = '") + path + "'", nullptr,
                     nullptr, nullptr) != SQLITE_OK ||
        sqlite3_changes(db) != 1)
        qFatal("could not drop the row %s", path);
    sqlite3_close(db);
}

QString lockPath(const TestLibrary &library)
{
    return library.root() + QStringLiteral("MP3database/database.mdb.lock");
}

// Calls `act` with the build dialog's text once it says `waiting`, from inside the build's wait.
struct WhenWaiting
{
    WhenWaiting(const QString &waiting, std::function<void(CatalogueProgressDialog &)> act)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, waiting, act] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *dialog = dynamic_cast<CatalogueProgressDialog *>(widget);
                if (dialog && dialog->text().contains(waiting)) {
                    seen = dialog->text();
                    timer.stop();
                    act(*dialog);
                    return;
                }
            }
        });
        timer.start(20);
    }
    QTimer timer;
    QString seen;
};

// The progress dialog of the build under way, shown or not yet.
CatalogueProgressDialog *progressDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = dynamic_cast<CatalogueProgressDialog *>(widget))
            return dialog;
    }
    return nullptr;
}

// Holds each catalogue write on its library thread at one of the build's test hooks until let go,
// as a hung share would.
class HeldAt
{
  public:
    using Hook = void (*)(std::function<void()>);
    explicit HeldAt(Hook install) : m_install(install)
    {
        m_install([this] {
            reached.release();
            go.acquire();
        });
    }
    ~HeldAt()
    {
        letGo();
        m_install({});
    }
    void letGo()
    {
        if (!released)
            go.release(1000);
        released = true;
    }
    QSemaphore reached;
    QSemaphore go;
    bool released = false;

  private:
    Hook m_install;
};

// Just before each write of a scan.
struct HeldWrite : HeldAt
{
    HeldWrite() : HeldAt(&CatalogueBuildRun::setBeforeWrite) {}
};

// Once a write is past its last cancel check, before the backup and rename: a share that hangs in
// that step.
struct HeldReplace : HeldAt
{
    HeldReplace() : HeldAt(&CatalogueBuildRun::setWhileReplacing) {}
};

} // namespace

class TestCatalogueUpdate : public QObject
{
    Q_OBJECT

  private slots:
    void missingCatalogueIsBuiltWhenThePersonAccepts()
    {
        FormFixture w;
        TestLibrary library;
        library.addFiles({"ABBA/SOS.mp3", "ABBA/Gold/a.mp3", "Zappa/z.mp3"});
        library.writeIni();
        Answers answers;
        w.form.ask = answers.asker();
        QCOMPARE(w.load(library), QString());
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].acceptButton, QStringLiteral("Build the catalogue now"));
        QCOMPARE(answers.asked[0].rejectButton, QStringLiteral("Quit"));
        QVERIFY(answers.asked[0].acceptIsDefault);
        QVERIFY(answers.asked[0].text.contains(cataloguePath(library)));
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));
        QCOMPARE(w.c.songCounts->List(0), QStringLiteral("2"));
        QCOMPARE(w.c.songTotal->Caption(), QStringLiteral("3"));
    }

    void declinedOfferEndsQuietlyAndWritesNothing()
    {
        FormFixture w;
        TestLibrary library;
        library.addFiles({"ABBA/SOS.mp3"});
        library.writeIni();
        Answers answers;
        answers.accept = false;
        w.form.ask = answers.asker();
        const std::optional<HandlerFailure> failure = w.start(library);
        QVERIFY2(failure, "start-up went on without a catalogue");
        QCOMPARE(failure->kind, Error::Kind::Cancelled);
        QVERIFY(!QFileInfo::exists(cataloguePath(library)));
        QVERIFY(QDir(library.root() + "MP3database").entryList(QDir::Files).isEmpty());
    }

    void withNobodyToAskTheMissingCatalogueIsReportedAsBefore()
    {
        FormFixture w;
        TestLibrary library;
        library.addFiles({"ABBA/SOS.mp3"});
        library.writeIni();
        const QString failure = w.load(library);
        QVERIFY2(failure.contains("does not exist"), qPrintable(failure));
        QVERIFY(!QFileInfo::exists(cataloguePath(library)));
    }

    void refreshShowsNewArtistsCountsAndTotalsAndKeepsTheChosenArtist()
    {
        StartedLibrary w([](TestLibrary &library) {
            library.addFiles({"ABBA/SOS.mp3", "ABBA/Gold/a.mp3", "Zappa/z.mp3"});
            library.buildCatalogue();
            library.writeIni();
        });
        w.c.artistList->setListIndex(1); // Zappa
        // A new artist sorts in front of Zappa, and Zappa gains a track.
        w.library.addFiles({"Blue/x.mp3", "Blue/Live/y.mp3", "Zappa/z2.mp3"});
        w.pressF5();
        QCOMPARE(w.failures, QStringList());
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Blue", "Zappa"}));
        // The count table is replaced, not appended to: row 0 is still ABBA's.
        QCOMPARE(rows(*w.c.songCounts).mid(0, 4), QStringList({"2", "2", "2", "0"}));
        QCOMPARE(rows(*w.c.albumCounts).mid(0, 4), QStringList({"1", "1", " ", " "}));
        QCOMPARE(w.c.songTotal->Caption(), QStringLiteral("6"));
        QCOMPARE(w.c.artistTotal->Caption(), QStringLiteral("3"));
        QCOMPARE(w.c.artistList->ListIndex(), 2);
        QCOMPARE(rows(w.c.trackList->list()), QStringList({"z.mp3", "z2.mp3"}));
        QVERIFY(QFileInfo::exists(cataloguePath(w.library) + ".bak"));
    }

    void refreshFindsTheNewTrackInTheNextSearch()
    {
        StartedLibrary w([](TestLibrary &library) {
            library.addFiles({"ABBA/SOS.mp3"});
            library.buildCatalogue();
            library.writeIni();
        });
        w.c.searchBox->setText(QStringLiteral("light"));
        EventBoundary::run([&] { w.c.searchButton->Click(); });
        QCOMPARE(w.c.resultPanel->ListCount(), 0);
        w.library.addFiles({"Newcomer/First Light.mp3"});
        w.pressF5();
        w.c.searchBox->setText(QStringLiteral("first light"));
        EventBoundary::run([&] { w.c.searchButton->Click(); });
        QCOMPARE(rows(*w.c.resultPanel), QStringList{"Newcomer\\First Light.mp3"});
    }

    void muchEmptierScanIsAskedAboutAndKeptOnNo()
    {
        StartedLibrary w([](TestLibrary &library) {
            library.addFiles({"ABBA/a.mp3", "ABBA/b.mp3", "ABBA/c.mp3", "Zappa/z.mp3"});
            library.buildCatalogue();
            library.writeIni();
        });
        const QString catalogue = cataloguePath(w.library);
        const QByteArray before = digestOf(catalogue);
        // The share is not mounted: the music folder looks empty.
        QVERIFY(QDir(w.library.root() + "mp3").removeRecursively());
        QVERIFY(QDir().mkpath(w.library.root() + "mp3"));

        Answers no;
        no.accept = false;
        w.form.ask = no.asker();
        w.pressF5();
        QCOMPARE(no.asked.size(), 1);
        QVERIFY2(no.asked[0].text.contains(QDir::toNativeSeparators(w.library.root() + "mp3")),
                 qPrintable(no.asked[0].text));
        QVERIFY(no.asked[0].text.contains("mounted"));
        QVERIFY(!no.asked[0].acceptIsDefault);
        QCOMPARE(digestOf(catalogue), before);
        QTRY_VERIFY(!QFileInfo::exists(lockPath(w.library))); // let go of off the event thread
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));

        Answers yes;
        w.form.ask = yes.asker();
        w.pressF5();
        QCOMPARE(yes.asked.size(), 1);
        QCOMPARE(digestOf(catalogue + ".bak"), before);
        QCOMPARE(w.c.artistList->ListCount(), 0);
        QCOMPARE(w.c.songTotal->Caption(), QStringLiteral("0"));
    }

    // The dialog's own clock once showed it over this question, and its Cancel then turned
    // "Replace anyway" into a cancelled build.
    void theMuchEmptierQuestionIsNeverCoveredAndItsAnswerHolds()
    {
        StartedLibrary w([](TestLibrary &library) {
            library.addFiles({"ABBA/a.mp3", "ABBA/b.mp3", "ABBA/c.mp3", "Zappa/z.mp3"});
            library.buildCatalogue();
            library.writeIni();
        });
        QVERIFY(QDir(w.library.root() + "mp3/ABBA").removeRecursively());
        QStringList coveredBy;
        w.form.ask = [&](const Question &) {
            QTest::qWait(800); // a person reads the question, past the dialog's moment to show
            const CatalogueProgressDialog *dialog = progressDialog();
            if (dialog && dialog->isVisible())
                coveredBy << dialog->text();
            return true; // "Replace anyway"
        };
        w.pressF5();
        QCOMPARE(coveredBy, QStringList());
        QCOMPARE(w.notices, QStringList());
        QCOMPARE(rows(*w.c.artistList), QStringList({"Zappa"}));
        QCOMPARE(catalogueFilesByArtist(cataloguePath(w.library)).size(), 1);
    }

    // Cancel is taken at once; while the library hangs the window is handed back within a
    // second, and the write, when it wakes, writes nothing.
    void aCancelDuringTheWriteKeepsTheOldCatalogue_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("library answers") << false;
        QTest::newRow("library hangs") << true;
    }

    void aCancelDuringTheWriteKeepsTheOldCatalogue()
    {
        QFETCH(bool, hangs);
        StartedLibrary w(makeRestingLibrary);
        w.library.addFiles({"Blue/x.mp3"});
        const QByteArray before = digestOf(cataloguePath(w.library));
        HeldWrite held;
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
        QVERIFY(QTest::qWaitFor([&] { return held.reached.available() > 0; }, 60000));
        CatalogueProgressDialog *dialog = progressDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000));
        QVERIFY2(dialog->text().startsWith("Writing the catalogue"), qPrintable(dialog->text()));
        dialog->findChild<QPushButton *>()->click();
        QCOMPARE(dialog->text(), QStringLiteral("Cancelling…"));
        QVERIFY(dialog->isVisible());
        if (!hangs)
            held.letGo();
        QVERIFY(QTest::qWaitFor([&] { return !w.form.modes.catalogueBuilding; }, 60000));
        QCOMPARE(w.notices.size(), 1);
        QVERIFY2(w.notices[0].startsWith("Catalogue update cancelled") &&
                     w.notices[0].endsWith("the catalogue is unchanged.") &&
                     w.notices[0].contains("not answering") == hangs,
                 qPrintable(w.notices[0]));
        held.letGo();
        QTRY_VERIFY(!QFileInfo::exists(lockPath(w.library)));
        QCOMPARE(digestOf(cataloguePath(w.library)), before);
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));
    }

    // Past its last check the write cannot be stopped: what the window says after Cancel must
    // match what then happens to the catalogue, whether the library answers in time or later.
    void aCancelDuringTheReplaceTellsWhatHappened_data()
    {
        QTest::addColumn<bool>("answersInTime");
        QTest::newRow("library answers the cancel in time") << true;
        QTest::newRow("library hangs in the backup and rename") << false;
    }

    void aCancelDuringTheReplaceTellsWhatHappened()
    {
        QFETCH(bool, answersInTime);
        StartedLibrary w(makeRestingLibrary);
        w.library.addFiles({"Blue/x.mp3"});
        const QByteArray before = digestOf(cataloguePath(w.library));
        HeldReplace held;
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
        QVERIFY(QTest::qWaitFor([&] { return held.reached.available() > 0; }, 60000));
        CatalogueProgressDialog *dialog = progressDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000));
        dialog->findChild<QPushButton *>()->click();
        if (answersInTime)
            held.letGo();
        QVERIFY(QTest::qWaitFor([&] { return !w.form.modes.catalogueBuilding; }, 60000));

        for (const QString &notice : std::as_const(w.notices))
            QVERIFY2(!notice.contains("unchanged"), qPrintable(notice));
        // Answered in time, it is shown as any finished update (on a machine so loaded that the
        // rename took longer than Cancel waits, as in the other row).
        if (!answersInTime || !w.notices.isEmpty()) {
            QCOMPARE(w.notices.size(), 1);
            QVERIFY2(w.notices[0].contains("the library did not answer; the catalogue may have "
                                           "been updated"),
                     qPrintable(w.notices[0]));
            // Not yet replaced, as the notice allows; the lists still show the old one.
            if (!answersInTime) {
                QCOMPARE(digestOf(cataloguePath(w.library)), before);
                QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));
                held.letGo();
            }
        }
        // Once the library has answered, the window shows the catalogue the write put there.
        QTRY_COMPARE_WITH_TIMEOUT(rows(*w.c.artistList), QStringList({"ABBA", "Blue", "Zappa"}),
                                  60000);
        QVERIFY(digestOf(cataloguePath(w.library)) != before);
        QCOMPARE(digestOf(cataloguePath(w.library) + ".bak"), before);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.c.statusCaption->widget()->toolTip().startsWith("Catalogue updated: 3 artists"),
            10000);
        QTRY_VERIFY(!QFileInfo::exists(lockPath(w.library)));
        QCOMPARE(w.failures, w.notices); // nothing went wrong beside the notice
    }

    void theBuildsWarningsAreShownWithTheNamesSkipped()
    {
        StartedLibrary w(makeRestingLibrary);
        w.library.addFiles({"ABBA/back\\slash.mp3"});
        w.pressF5();
        QCOMPARE(w.failures.size(), 1);
        QVERIFY2(w.failures[0].startsWith("The catalogue " + cataloguePath(w.library) +
                                          " was written, but one thing needs a look:") &&
                     w.failures[0].contains("back\\slash.mp3"),
                 qPrintable(w.failures[0]));
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));
    }

    // Run as an ordinary user too (root may write anywhere): see tests/CMakeLists.txt. The
    // desktop action's update fails, and the window still opens on the catalogue there is.
    void anUpdateThatCannotWriteOpensTheWindowWithTheReason()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        FormFixture w;
        TestLibrary library;
        makeRestingLibrary(library);
        library.addFiles({"Blue/x.mp3"});
        const QByteArray folder = QFile::encodeName(library.root() + "MP3database");
        QVERIFY(::chmod(folder.constData(), 0555) == 0);
        StartUpOptions options;
        options.updateCatalogue = true;
        const std::optional<HandlerFailure> failure = w.start(library, options);
        QVERIFY(QTest::qWaitFor([&] { return !w.form.modes.catalogueBuilding; }, 60000));
        ::chmod(folder.constData(), 0755);
        QVERIFY2(!failure, qPrintable(failure ? failure->message : QString()));
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));
        QCOMPARE(w.failures.size(), 1);
        QVERIFY2(w.failures[0].contains(library.root() + "MP3database") &&
                     w.failures[0].contains("permission", Qt::CaseInsensitive),
                 qPrintable(w.failures[0]));
    }

    // Run as an ordinary user too (root reads every folder): see tests/CMakeLists.txt.
    void anUnreadableFolderIsNamedAndKeepsItsArtist()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        StartedLibrary w([](TestLibrary &library) {
            library.addFiles({"ABBA/a.mp3", "ABBA/b.mp3", "Zappa/z.mp3"});
            library.buildCatalogue();
            library.writeIni();
        });
        const QByteArray abba = QFile::encodeName(w.library.root() + "mp3/ABBA");
        QVERIFY(::chmod(abba.constData(), 0) == 0);
        w.library.addFiles({"Blue/x.mp3"});
        w.pressF5();
        ::chmod(abba.constData(), 0755);
        QCOMPARE(w.failures.size(), 1);
        QVERIFY2(w.failures[0].contains(w.library.root() + "mp3/ABBA"), qPrintable(w.failures[0]));
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Blue", "Zappa"}));
        QCOMPARE(w.c.songCounts->List(0), QStringLiteral("2"));
    }

    void refreshIsRefusedWhileARunIsGoing()
    {
        StartedLibrary w([](TestLibrary &library) {
            library.addFiles({"ABBA/a.mp3", "ABBA/b.mp3"});
            library.buildCatalogue();
            library.writeIni();
        });
        w.c.artistList->setListIndex(0);
        const QByteArray before = digestOf(cataloguePath(w.library));
        w.launcher.onStart = [&](const CommandLine &) { w.pressF5(); };
        EventBoundary::run([&] { w.c.playFolderButton->Click(); });
        QCOMPARE(w.launcher.started.size(), size_t(2));
        QCOMPARE(w.failures.size(), 2);
        QVERIFY2(w.failures[0].contains("F5"), qPrintable(w.failures[0]));
        QCOMPARE(digestOf(cataloguePath(w.library)), before);
    }
    void shiftF5RebuildsEveryFolder()
    {
        StartedLibrary w(makeRestingLibrary);
        dropDataRow(w.library, "ABBA\\b.mp3");
        w.pressF5();
        QCOMPARE(w.failures, QStringList());
        QCOMPARE(catalogueRows(cataloguePath(w.library), "Data").size(), 2); // nothing read again

        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QTest::keyClick(&w.window, Qt::Key_F5, Qt::ShiftModifier);
        QVERIFY(QTest::qWaitFor([&] { return !w.form.modes.catalogueBuilding; }, 120000));
        QCOMPARE(w.failures, QStringList());
        QCOMPARE(catalogueFilesByArtist(cataloguePath(w.library)).size(), 3);
        QVERIFY2(w.c.statusCaption->Caption().startsWith("Catalogue rebuilt"),
                 qPrintable(w.c.statusCaption->Caption()));
        QCOMPARE(w.c.songTotal->Caption(), QStringLiteral("3"));
        // A screen reader, left where the focus was, is told the build has ended.
        QVERIFY(w.c.announcement->widget()->accessibleName().startsWith("Catalogue rebuilt: "));
    }

    // The window cannot pass a command-line option: it offers the full rebuild itself.
    void anInconsistentCatalogueIsOfferedARebuild_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("rebuilt") << true;
        QTest::newRow("kept") << false;
    }

    void anInconsistentCatalogueIsOfferedARebuild()
    {
        QFETCH(bool, accept);
        StartedLibrary w(makeRestingLibrary);
        dropDataRow(w.library, "ABBA\\a.mp3");
        w.library.addFiles({"ABBA/c.mp3"}); // ABBA is read again; its recorded rows are to go
        const QByteArray before = digestOf(cataloguePath(w.library));
        Answers answers;
        answers.accept = accept;
        w.form.ask = answers.asker();
        w.pressF5();
        QCOMPARE(answers.asked.size(), 1);
        const Question &asked = answers.asked[0];
        QCOMPARE(asked.acceptButton, QStringLiteral("Rebuild from scratch"));
        QVERIFY2(asked.text.contains(cataloguePath(w.library)) && !asked.text.contains("--full"),
                 qPrintable(asked.text));
        QVERIFY(!QFileInfo::exists(lockPath(w.library)));
        if (accept) {
            QCOMPARE(w.failures, QStringList());
            QCOMPARE(w.c.songTotal->Caption(), QStringLiteral("4"));
            QCOMPARE(catalogueFilesByArtist(cataloguePath(w.library)).size(), 4);
        } else {
            QCOMPARE(w.notices, QStringList{"The catalogue was kept as it was."});
            QCOMPARE(digestOf(cataloguePath(w.library)), before);
        }
    }

    // Another build of this host (another window, the desktop action, the command) is waited for
    // in the progress dialog, which names it and can be cancelled.
    void aBuildOnThisHostIsWaitedFor_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("until it finishes") << false;
        QTest::newRow("until Cancel") << true;
    }

    void aBuildOnThisHostIsWaitedFor()
    {
        QFETCH(bool, cancel);
        StartedLibrary w(makeRestingLibrary);
        w.library.addFiles({"Blue/x.mp3"});
        const QByteArray before = digestOf(cataloguePath(w.library));
        auto other = CatalogueBuilder::scan(w.library.root());
        QVERIFY(other.ok());
        const QString waiting =
            QStringLiteral("Waiting for %1's update to finish…").arg(QSysInfo::machineHostName());
        WhenWaiting when(waiting, [&](CatalogueProgressDialog &dialog) {
            if (cancel)
                dialog.findChild<QPushButton *>()->click(); // Cancel, its only button
            else
                other = Error{}; // that build is done with
        });
        w.pressF5();
        QVERIFY2(when.seen.contains(QStringLiteral("is being updated by tst_catalogueupdate "
                                                   "(process %1) on %2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QSysInfo::machineHostName())),
                 qPrintable(when.seen));
        if (cancel) {
            // Cancelled at once, or left to stop when a loaded machine took over a second.
            QCOMPARE(w.notices.size(), 1);
            QVERIFY2(w.notices[0].startsWith("Catalogue update cancelled") &&
                         w.notices[0].endsWith("the catalogue is unchanged."),
                     qPrintable(w.notices[0]));
            QCOMPARE(digestOf(cataloguePath(w.library)), before);
            QVERIFY(other->lock->held());
        } else {
            QCOMPARE(w.failures, QStringList());
            QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Blue", "Zappa"}));
            QVERIFY(!QFileInfo::exists(lockPath(w.library)));
        }
    }

    // A lock held on another computer may be that of a computer switched off mid-build: the
    // person is asked, and either takes it over or waits.
    void anotherHostsLockIsAskedAbout_data()
    {
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("taken over") << true;
        QTest::newRow("waited for") << false;
    }

    void anotherHostsLockIsAskedAbout()
    {
        QFETCH(bool, takeOver);
        StartedLibrary w(makeRestingLibrary);
        w.library.addFiles({"Blue/x.mp3"});
        HandMadeLock other;
        other.processId = 4242;
        other.host = QStringLiteral("nas-client-2");
        other.machineId = "0123456789abcdef0123456789abcdef";
        other.ageSeconds = 20; // fresh: a stale one would be taken over without asking
        QVERIFY(other.writeTo(lockPath(w.library)));
        Answers answers;
        answers.accept = takeOver;
        w.form.ask = answers.asker();
        // Waiting, it sees the other computer finish.
        WhenWaiting when(QStringLiteral("Waiting for nas-client-2's update to finish…"),
                         [&](CatalogueProgressDialog &) { QFile::remove(lockPath(w.library)); });
        w.pressF5();
        QCOMPARE(answers.asked.size(), 1);
        const Question &asked = answers.asked[0];
        QCOMPARE(asked.acceptButton, QStringLiteral("Take over"));
        QCOMPARE(asked.rejectButton, QStringLiteral("Wait"));
        QVERIFY(!asked.acceptIsDefault);
        QVERIFY2(asked.text.startsWith(
                     QStringLiteral(
                         "The catalogue in %1MP3database is being updated by skalvor-catalogue "
                         "(process 4242) on nas-client-2; its lock was last refreshed 2")
                         .arg(w.library.root())),
                 qPrintable(asked.text));
        QVERIFY2(asked.text.contains(" seconds ago."), qPrintable(asked.text));
        QCOMPARE(when.seen.isEmpty(), takeOver);
        QCOMPARE(w.failures, QStringList());
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Blue", "Zappa"}));
        QVERIFY(!QFileInfo::exists(lockPath(w.library)));
    }
};

QTEST_MAIN(TestCatalogueUpdate)
#include "tst_catalogueupdate.moc"
