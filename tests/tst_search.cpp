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

    static QStringList rows(const ListBox &list)
    {
        QStringList out;
        for (int i = 0; i < list.ListCount(); ++i)
            out << list.List(i);
        return out;
    }

  private slots:
    void searchShowsHidesAndSearchesAgain()
    {
        TestLibrary library;
        makeLibrary(library);
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.Text1->widget()->setText("love");
        f.c.Label9->Click();
        QCOMPARE(rows(*f.c.List3),
                 QStringList({"ABBA\\Love Me.mp3", "Blue\\love you.mp3", "Zappa\\LOVE.mp3"}));
        QVERIFY(f.c.List3->Visible());
        QCOMPARE(f.c.Label7->Caption(), QString("Total found: 3"));
        QCOMPARE(f.c.MousePointer(), 0);
        QCOMPARE(f.form.state.lastSearch, QString("love"));

        f.c.Label9->Click(); // the same text again hides, rows kept
        QVERIFY(!f.c.List3->Visible());
        QCOMPARE(f.c.List3->ListCount(), 3);

        QFile::remove(library.root() + "MP3database/database.mdb"); // proves a third click queries
        EventBoundary::run(f.c.Label9->Click);
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.failures.first().contains("database.mdb"));
        QCOMPARE(f.c.MousePointer(), 0);                            // restored on failure too
        QCOMPARE(f.c.Label7->Caption(), QString("Total found: 3")); // not left at "Søker !"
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
            f.c.Text1->widget()->setText(text);
            f.c.Label9->Click();
            QVERIFY(f.c.List3->ListCount() > 0);
            QSet<QString> played;
            for (int row = 0; row < f.c.List3->ListCount(); ++row) {
                f.c.List3->setListIndex(row);
                List3_MouseDown(f.form, Qt::LeftButton);
                const QString file = f.launcher.started.back().arguments.last();
                QCOMPARE(file, library.root() + "mp3/" +
                                   QString(f.c.List3->List(row)).replace('\\', '/'));
                QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
                played << file;
            }
            QCOMPARE(played.size(), f.c.List3->ListCount());
        }
    }

    void nothingFoundAndShortTexts()
    {
        TestLibrary library;
        makeLibrary(library);
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.Label7->setCaption("before");
        f.c.Text1->widget()->setText("x");
        f.c.Label9->Click();
        QCOMPARE(f.c.Label7->Caption(), QString("before")); // one character: no query
        QCOMPARE(f.form.state.lastSearch, QString("x"));

        f.c.Text1->widget()->setText("zzz");
        f.c.Label9->Click();
        QCOMPARE(f.c.Label7->Caption(), QString("Total found: 0"));
        QVERIFY(!f.c.List3->Visible());

        f.c.Text1->widget()->setText("other");
        f.c.Label9->Click();
        QVERIFY(f.c.List3->Visible());
        f.c.Text1->widget()->setText("qq");
        f.c.Label9->Click(); // a different text that finds nothing keeps the panel, emptied
        QVERIFY(f.c.List3->Visible());
        QCOMPARE(f.c.List3->ListCount(), 0);
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
