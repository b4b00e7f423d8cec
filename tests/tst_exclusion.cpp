// The exclusion list: what the editor shows and stores, byte for byte, and that the stored list
// is never lost or replaced by rows that did not come from it.
#include "FormFixture.h"
#include "exclusion/ExclusionStore.h"
#include "files/RecordFile.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/search/SearchClick.h"

#include <QLineEdit>
#include <QTest>

namespace {

QByteArray records(const QStringList &names)
{
    QByteArray bytes;
    for (const QString &name : names)
        bytes += *RecordFile::encodeText(name);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestExclusion : public QObject
{
    Q_OBJECT

  private:
    static void makeLibrary(TestLibrary &library)
    {
        library.addFiles({"ABBA/a.mp3", "Blue/b.mp3", "Zappa/z.mp3"});
        library.buildCatalogue();
        library.writeIni();
    }
    static QString store(const TestLibrary &library) { return library.root() + "exclude.dta"; }

  private slots:
    void openingAndSavingKeepTheStoredRowsExactly_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("no file") << QStringList();
        QTest::newRow("A and B") << QStringList{"A", "B"};
        QTest::newRow("stored empty rows stay") << QStringList{"", "A", ""};
    }
    void openingAndSavingKeepTheStoredRowsExactly()
    {
        QFETCH(QStringList, stored);
        TestLibrary library;
        makeLibrary(library);
        if (!stored.isEmpty())
            writeFile(store(library), records(stored));
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        const quint32 designColour = f.c.resultPanel->ForeColor();
        for (int cycle = 0; cycle < 3; ++cycle) {
            f.c.excludeButton->Click();
            QVERIFY(f.c.resultPanel->Visible());
            QCOMPARE(f.c.resultPanel->ForeColor(), 255u);
            QCOMPARE(rows(*f.c.resultPanel), stored); // no phantom empty row
            QVERIFY(QFile::exists(store(library)));
            f.c.excludeButton->Click();
            QVERIFY(!f.c.resultPanel->Visible());
            QCOMPARE(f.c.resultPanel->ForeColor(), designColour);
            QCOMPARE(f.c.resultPanel->ListCount(), 0);
            QCOMPARE(fileBytes(store(library)), records(stored)); // the size never grows
        }
    }

    void addingAndRemovingRows()
    {
        TestLibrary library;
        makeLibrary(library);
        writeFile(store(library), records({"Zappa"}));
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.artistList->setListIndex(1); // Blue
        f.c.artistList->DblClick();      // not editing: nothing
        f.c.excludeButton->Click();
        f.c.artistList->DblClick();
        f.c.artistList->DblClick(); // duplicates are kept
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"Zappa", "Blue", "Blue"}));
        f.c.resultPanel->setListIndex(0);
        f.c.resultPanel->MouseDown(Qt::LeftButton);
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"Blue", "Blue"}));
        f.c.excludeButton->Click();
        QCOMPARE(fileBytes(store(library)), records({"Blue", "Blue"}));

        f.c.excludeButton->Click();
        while (f.c.resultPanel->ListCount() > 0) {
            f.c.resultPanel->setListIndex(0);
            f.c.resultPanel->MouseDown(Qt::LeftButton);
        }
        f.c.excludeButton->Click();
        QCOMPARE(QFileInfo(store(library)).size(), 0);
    }

    void rowsThatCannotBeStoredAreRefusedAndNothingChanges()
    {
        TestLibrary library;
        makeLibrary(library);
        writeFile(store(library), records({"A"}));
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.excludeButton->Click();
        f.c.resultPanel->AddItem(QString(149, u'x')); // as if it came from somewhere
        EventBoundary::run(f.c.excludeButton->Click);
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.failures.first().contains("row 2"));
        QVERIFY(f.c.resultPanel->Visible()); // the editor stays open
        QCOMPARE(fileBytes(store(library)), records({"A"}));

        // The editor never takes a name it could not save.
        f.c.resultPanel->RemoveItem(1);
        QVERIFY(!ExclusionStore::save(library.root() + "other.dta", {QString::fromUtf8("Ж")}));
        QVERIFY(!QFile::exists(library.root() + "other.dta"));
    }

    void searchWhileEditingWritesNothingAndNeverShowsResultsRed()
    {
        TestLibrary library;
        makeLibrary(library);
        writeFile(store(library), records({"A"}));
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.excludeButton->Click();
        f.c.artistList->setListIndex(2); // Zappa
        f.c.artistList->DblClick();
        f.c.searchBox->widget()->setText("mp3");
        f.c.searchButton->Click();
        // Only Exclude writes the list: the search leaves the file byte for byte.
        QCOMPARE(fileBytes(store(library)), records({"A"}));
        QVERIFY(f.c.resultPanel->Visible());
        QVERIFY(f.c.resultPanel->ForeColor() != 255u);
        QCOMPARE(f.c.resultPanel->ListCount(), 3);
        // Result mode: the exclude button does nothing and touches no file.
        QFile::remove(store(library));
        f.c.excludeButton->Click();
        QVERIFY(!QFile::exists(store(library)));
        QCOMPARE(f.c.resultPanel->ListCount(), 3);
    }

    void savesAreAtomic()
    {
        // The new list is written beside the old one and renamed over it: no moment on disk holds
        // a partial list, and a folder that cannot take the new file leaves the old one.
        TestLibrary library;
        makeLibrary(library);
        const QString path = store(library);
        writeFile(path, records({"old"}));
        QVERIFY(ExclusionStore::save(path, {"new 1", "new 2"}));
        QCOMPARE(fileBytes(path), records({"new 1", "new 2"}));
        QStringList leftovers = QDir(library.root()).entryList({"exclude.dta*"}, QDir::Files);
        QCOMPARE(leftovers, QStringList{"exclude.dta"});

        auto missingFolder = ExclusionStore::save(library.root() + "gone/exclude.dta", {"x"});
        QVERIFY(!missingFolder && missingFolder.error().message.contains("gone"));
    }

    void readingAFileOfOddLength()
    {
        TestLibrary library;
        makeLibrary(library);
        writeFile(store(library), records({"A", "B"}) + QByteArray(40, 'z'));
        auto read = ExclusionStore::read(store(library));
        QVERIFY(read.ok());
        QCOMPARE(*read, QStringList({"A", "B"}));
    }
};

QTEST_MAIN(TestExclusion)
#include "tst_exclusion.moc"
