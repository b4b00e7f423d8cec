// Building and updating the catalogue from the window: the offer at start-up when there is none,
// F5, and the questions asked before a catalogue is replaced by a much emptier one.
#include "FormFixture.h"
#include "handlers/catalogue/CatalogueRefresh.h"

#include <QCryptographicHash>
#include <QTest>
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
        const QString before = QDir::currentPath();
        QDir::setCurrent(library.work());
        Error::Kind kind = Error::Kind::Failed;
        try {
            runStartUp(w.form, w.sound);
            QFAIL("start-up went on without a catalogue");
        } catch (const HandlerFailure &failure) {
            kind = failure.kind;
        }
        QDir::setCurrent(before);
        QCOMPARE(kind, Error::Kind::Cancelled);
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
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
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
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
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
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
        QCOMPARE(no.asked.size(), 1);
        QVERIFY2(no.asked[0].text.contains(QDir::toNativeSeparators(w.library.root() + "mp3")),
                 qPrintable(no.asked[0].text));
        QVERIFY(no.asked[0].text.contains("mounted"));
        QVERIFY(!no.asked[0].acceptIsDefault);
        QCOMPARE(digestOf(catalogue), before);
        QCOMPARE(rows(*w.c.artistList), QStringList({"ABBA", "Zappa"}));

        Answers yes;
        w.form.ask = yes.asker();
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
        QCOMPARE(yes.asked.size(), 1);
        QCOMPARE(digestOf(catalogue + ".bak"), before);
        QCOMPARE(w.c.artistList->ListCount(), 0);
        QCOMPARE(w.c.songTotal->Caption(), QStringLiteral("0"));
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
        EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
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
        w.launcher.onStart = [&](const CommandLine &) {
            EventBoundary::run([&] { onCatalogueRefreshRequested(w.form); });
        };
        EventBoundary::run([&] { w.c.playFolderButton->Click(); });
        QCOMPARE(w.launcher.started.size(), size_t(2));
        QCOMPARE(w.failures.size(), 2);
        QVERIFY2(w.failures[0].contains("F5"), qPrintable(w.failures[0]));
        QCOMPARE(digestOf(cataloguePath(w.library)), before);
    }
};

QTEST_MAIN(TestCatalogueUpdate)
#include "tst_catalogueupdate.moc"
