// The search button: its toggle, the two-character minimum, status texts and the pointer.
#include "FormFixture.h"
#include "handlers/search/SearchClick.h"

#include "handlers/playback/TrackActivation.h"

#include <QLineEdit>
#include <QTest>
#include <sqlite3.h>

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
