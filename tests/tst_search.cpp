// The search button: its toggle, the two-character minimum, status texts and the pointer.
#include "FormFixture.h"
#include "catalogue/SearchClick.h"

#include <QLineEdit>
#include <QTest>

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
        QCOMPARE(f.c.MousePointer(), 0); // restored on failure too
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
