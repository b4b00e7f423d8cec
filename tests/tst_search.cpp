// The search button: its toggle, the two-character minimum, status texts and the pointer.
#include "FormFixture.h"
#include "handlers/search/SearchClick.h"

#include "handlers/ResultPanel.h"
#include "handlers/playback/TrackActivation.h"

#include <QFutureWatcher>
#include <QLineEdit>
#include <QTest>
#include <sqlite3.h>

namespace {

// A window on the Access fixture, read through a stand-in reader that counts how often the file
// names are read ("runs") and hands them over only once the test lets it ("go"), failing then
// when told to ("fail"); every other table goes to the real reader at once.
struct AccessLibrary : StartedLibrary
{
    AccessLibrary() : StartedLibrary(make) {}
    ~AccessLibrary()
    {
        let(); // nothing stays waiting once the test ends
        qunsetenv("SKALVOR_JET_READER");
    }

    static void make(TestLibrary &library)
    {
        library.addFiles({"ABBA/SOS.mp3"});
        const QString catalogue = library.root() + "MP3database/database.mdb";
        QDir().mkpath(QFileInfo(catalogue).path());
        QFile::copy(QStringLiteral(SKALVOR_TEST_DATA "/catalogue-small.mdb"), catalogue);
        QFile(catalogue).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray dir = library.dir.path().toUtf8();
        const QString reader = library.dir.filePath("reader.sh");
        writeFile(reader, "#!/bin/sh\n"
                          "case \"$2\" in Data=*)\n"
                          "  echo run >> '" +
                              dir +
                              "/runs'\n"
                              "  while [ ! -e '" +
                              dir +
                              "/go' ]; do sleep 0.02; done\n"
                              "  if [ -e '" +
                              dir +
                              "/fail' ]; then exit 3; fi;;\n"
                              "esac\n"
                              "exec '" SKALVOR_BINARY_DIR
                              "/libexec/skalvor/skalvor-jet-reader' \"$@\"\n");
        QFile(reader).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("SKALVOR_JET_READER", reader.toLocal8Bit());
        library.writeIni();
    }

    QString catalogue() const { return library.root() + "MP3database/database.mdb"; }
    qsizetype runs() const
    {
        QFile file(library.dir.filePath("runs"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }
    void let() const { writeFile(library.dir.filePath("go")); }
    void hold() const { QFile::remove(library.dir.filePath("go")); }
    void failReading() const { writeFile(library.dir.filePath("fail")); }
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

  private:
    static void makeLibrary(TestLibrary &library)
    {
        library.addFiles(
            {"ABBA/Love Me.mp3", "Blue/love you.mp3", "Blue/Other.mp3", "Zappa/LOVE.mp3"});
        library.buildCatalogue();
        library.writeIni();
    }

  private slots:
    void searchShowsHidesAndSearchesAgain()
    {
        StartedLibrary f(makeLibrary);
        f.c.searchBox->widget()->setText("love");
        f.c.searchButton->Click();
        QCOMPARE(rows(*f.c.resultPanel),
                 QStringList({"ABBA\\Love Me.mp3", "Blue\\love you.mp3", "Zappa\\LOVE.mp3"}));
        QVERIFY(f.c.resultPanel->Visible());
        QCOMPARE(f.c.statusCaption->Caption(), QString("Total found: 3"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);
        QCOMPARE(f.form.state.lastSearch, QString("love"));

        f.c.searchButton->Click(); // the same text again hides, rows kept
        QVERIFY(!f.c.resultPanel->Visible());
        QCOMPARE(f.c.resultPanel->ListCount(), 3);

        QFile::remove(f.library.root() +
                      "MP3database/database.mdb"); // proves a third click queries
        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.failures.first().contains("database.mdb"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal); // restored on failure too
        QCOMPARE(f.c.statusCaption->Caption(), QString("Total found: 3")); // not left at "Søker !"
    }

    void aSearchWhileTheNamesAreReadGivesTheRowsOfOneAfter()
    {
        StartedLibrary f(makeLibrary);
        f.form.catalogueSearch.prepare(f.library.root() + "MP3database/database.mdb");
        f.c.searchBox->widget()->setText("love");
        f.c.searchButton->Click();
        const QStringList during = rows(*f.c.resultPanel);
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);

        f.c.searchBox->widget()->setText("LOVE"); // another text, the same rows
        f.c.searchButton->Click();
        QCOMPARE(rows(*f.c.resultPanel), during);
        QCOMPARE(during,
                 QStringList({"ABBA\\Love Me.mp3", "Blue\\love you.mp3", "Zappa\\LOVE.mp3"}));

        // The exclusion editor's way with the panel: a row taken out leaves the others in order.
        f.c.resultPanel->RemoveItem(1);
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"ABBA\\Love Me.mp3", "Zappa\\LOVE.mp3"}));
        f.c.resultPanel->AddItem("added");
        QCOMPARE(f.c.resultPanel->List(2), QString("added"));
    }

    // The names still being read when Search is clicked: the click returns, saying it searches,
    // and the hits are shown when the names come. Meanwhile the panel holds no row to act on,
    // the same search asked again is on its way already, and another text replaces it.
    void lateNamesFinishTheSearchWhenTheyCome()
    {
        AccessLibrary f;
        f.form.libraryWaits.answerWithin = std::chrono::milliseconds(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.runs(), 1, 10000);     // the reading ahead of the first search
        f.c.resultPanel->AddItems({"ABBA\\Waterloo.mp3"}); // an earlier search's hit
        showResultPanel(f.form, ResultPanelMode::SearchResults);

        f.c.searchBox->widget()->setText("waterloo");
        EventBoundary::run(f.c.searchButton->Click);
        QVERIFY(f.form.searchRead.waiting);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Søker !"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Hourglass);
        QCOMPARE(f.c.resultPanel->ListCount(), 0);
        EventBoundary::run([&] { onResultPressed(f.form, Qt::LeftButton); });
        QVERIFY(f.launcher.started.empty());

        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().startsWith("Still searching for \"waterloo\""),
                 qPrintable(f.notices.first()));
        QVERIFY(f.c.pointer() == Controls::Pointer::Hourglass);

        f.c.searchBox->widget()->setText("sos");
        EventBoundary::run(f.c.searchButton->Click);
        QVERIFY(f.form.searchRead.waiting);

        f.let();
        QTRY_COMPARE_WITH_TIMEOUT(rows(*f.c.resultPanel), QStringList{"ABBA\\SOS.mp3"}, 10000);
        QCOMPARE(f.c.statusCaption->Caption(), QString("Total found: 1"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);
        QVERIFY(f.c.resultPanel->Visible());
        QVERIFY(!f.form.searchRead.waiting);
        QCOMPARE(f.runs(), 1);
        QCOMPARE(f.failures, f.notices); // nothing but the one notice
        // The replaced search's hits never show, though its answer has come by now.
        QTRY_VERIFY_WITH_TIMEOUT(f.window.findChildren<QFutureWatcherBase *>().isEmpty(), 10000);
        QCOMPARE(rows(*f.c.resultPanel), QStringList{"ABBA\\SOS.mp3"});
    }

    // The names could not be read in the background: the search says why, naming the
    // catalogue, and does not read them again for it. The next search tries again, off the
    // event thread: its click returns before the reader has answered.
    void aFailedReadingIsReportedNotDoneAgain()
    {
        AccessLibrary f;
        f.failReading();
        f.let();
        QTRY_COMPARE_WITH_TIMEOUT(f.runs(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.form.catalogueSearch.prepared().isFinished(), 10000);

        f.c.statusCaption->setCaption("before");
        f.c.searchBox->widget()->setText("waterloo");
        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().startsWith("Catalogue unreadable: "),
                 qPrintable(f.notices.first()));
        QVERIFY2(f.notices.first().contains(f.catalogue()), qPrintable(f.notices.first()));
        QCOMPARE(f.runs(), 1);
        QCOMPARE(f.c.statusCaption->Caption(), QString("before"));
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);
        QCOMPARE(f.c.resultPanel->ListCount(), 0);

        f.hold();
        f.form.libraryWaits.answerWithin = std::chrono::milliseconds(0);
        f.c.searchBox->widget()->setText("sos");
        EventBoundary::run(f.c.searchButton->Click);
        QVERIFY(f.form.searchRead.waiting);
        QTRY_COMPARE_WITH_TIMEOUT(f.runs(), 2, 10000);
        QCOMPARE(f.notices.size(), 1);
        f.let();
        QTRY_COMPARE_WITH_TIMEOUT(f.notices.size(), 2, 10000);
        QVERIFY(f.notices.last().startsWith("Catalogue unreadable: "));
        QVERIFY(f.c.pointer() == Controls::Pointer::Normal);
        QCOMPARE(f.runs(), 2);
    }

    void eachHitHandsThePlayerItsOwnFile()
    {
        TestLibrary library;
        library.addFiles({"ABBA/Waterloo.mp3", "X/\u023AbC.mp3", "X/\u023ABc.mp3"});
        library.buildCatalogue();
        library.writeIni();
        // Rows of U+0000 ahead of the real ones, as a damaged or odd catalogue may hold.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open((library.root() + "MP3database/database.mdb").toUtf8(), &db),
                 SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Data VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        const QByteArray sos("SOS\0\0\0\0", 7), path(12, '\0');
        for (int id : {-2, -1}) {
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, sos.constData(), int(sos.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, path.constData(), int(path.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, path.constData(), 4, SQLITE_STATIC);
            QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);

        FormFixture f;
        QCOMPARE(f.load(library), QString());
        for (const QString &text : {QString("waterloo"), QString("\u2C65bc")}) {
            f.c.searchBox->widget()->setText(text);
            f.c.searchButton->Click();
            QVERIFY(f.c.resultPanel->ListCount() > 0);
            QSet<QString> played;
            for (int row = 0; row < f.c.resultPanel->ListCount(); ++row) {
                f.c.resultPanel->setListIndex(row);
                onResultPressed(f.form, Qt::LeftButton);
                const QString file = f.launcher.started.back().arguments.last();
                QCOMPARE(file, library.root() + "mp3/" +
                                   QString(f.c.resultPanel->List(row)).replace('\\', '/'));
                QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
                played << file;
            }
            QCOMPARE(played.size(), f.c.resultPanel->ListCount());
        }
    }

    // A search closes the exclusion editor unsaved: the person is told the edits were dropped,
    // whether or not the search then queries.
    void aSearchThatClosesTheExclusionEditorSaysTheEditsWereDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        QTest::newRow("queries") << "love" << 3;
        QTest::newRow("too short to query") << "l" << 0;
    }
    void aSearchThatClosesTheExclusionEditorSaysTheEditsWereDropped()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        StartedLibrary f(makeLibrary);
        EventBoundary::run(f.c.excludeButton->Click);
        QVERIFY(inExclusionMode(f.form));
        f.c.artistList->setListIndex(0);
        f.c.artistList->DblClick();
        f.c.searchBox->widget()->setText(text);
        EventBoundary::run(f.c.searchButton->Click);
        QVERIFY(!inExclusionMode(f.form));
        QCOMPARE(f.notices, QStringList{"Exclusion list closed without saving"});
        QCOMPARE(f.c.resultPanel->ListCount(), found);
        QCOMPARE(f.failures, f.notices); // a note, no dialog

        // Without the editor open, a search says nothing of it.
        f.c.searchBox->widget()->setText("other");
        EventBoundary::run(f.c.searchButton->Click);
        QCOMPARE(f.notices.size(), 1);
    }

    void nothingFoundAndShortTexts()
    {
        StartedLibrary f(makeLibrary);
        f.c.statusCaption->setCaption("before");
        f.c.searchBox->widget()->setText("x");
        f.c.searchButton->Click();
        QCOMPARE(f.c.statusCaption->Caption(), QString("before")); // one character: no query
        QCOMPARE(f.form.state.lastSearch, QString("x"));

        f.c.searchBox->widget()->setText("zzz");
        f.c.searchButton->Click();
        QCOMPARE(f.c.statusCaption->Caption(), QString("Total found: 0"));
        QVERIFY(!f.c.resultPanel->Visible());

        f.c.searchBox->widget()->setText("other");
        f.c.searchButton->Click();
        QVERIFY(f.c.resultPanel->Visible());
        f.c.searchBox->widget()->setText("qq");
        f.c.searchButton->Click(); // a different text that finds nothing keeps the panel, emptied
        QVERIFY(f.c.resultPanel->Visible());
        QCOMPARE(f.c.resultPanel->ListCount(), 0);
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
