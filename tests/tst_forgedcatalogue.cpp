// A catalogue written by someone else: anyone who can write a shared library can write its
// catalogue. What an update reads from it never leads outside the mp3 folder, a record it cannot
// trust has its folder listed again, and no number in it sizes what the update takes.
#include "CatalogueFixtures.h"
#include "catalogue/BuiltCatalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/RecordedNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// A library inside a folder that holds tracks and folders of its own, as the folder above a mount
// on a share would: anything of them in the catalogue came from outside the mp3 folder.
struct LibraryWithSurroundings
{
    QTemporaryDir dir;
    QString root() const { return dir.path() + "/library"; }
    QString mp3() const { return root() + "/mp3"; }
    QString catalogue() const { return root() + "/MP3database/database.mdb"; }

    LibraryWithSurroundings()
    {
        for (const char *f :
             {"outside.mp3", "Private/p.mp3", "library/beside.mp3", "library/mp3/A/1.mp3",
              "library/mp3/A/Gold/2.mp3", "library/mp3/B/x.mp3", "library/mp3/B/Live/y.mp3"})
            touch(dir.path() + '/' + f);
        ageFolders(dir.path());
        if (!CatalogueBuilder::build(root(), false).ok())
            qFatal("the first build of the fixture failed");
    }

    // Runs SQL on the catalogue, with ?1 bound to text that may hold a NUL.
    bool forge(const QByteArray &sql, const QByteArray &text = {}) const
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *q = nullptr;
        bool ok =
            sqlite3_open(QFile::encodeName(catalogue()).constData(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &q, nullptr) == SQLITE_OK;
        if (ok && sqlite3_bind_parameter_count(q) > 0)
            sqlite3_bind_text(q, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(q) == SQLITE_DONE;
        sqlite3_finalize(q);
        sqlite3_close(db);
        return ok;
    }

    // What a full build of the same folders writes, from a copy elsewhere.
    QList<QStringList> filesOfAFreshBuild() const
    {
        QTemporaryDir fresh;
        for (const char *f : {"A/1.mp3", "A/Gold/2.mp3", "B/x.mp3", "B/Live/y.mp3"})
            touch(fresh.path() + "/mp3/" + f);
        if (!CatalogueBuilder::build(fresh.path(), false).ok())
            return {};
        return catalogueFilesByArtist(fresh.path() + "/MP3database/database.mdb");
    }
};

// Every folder the catalogue records is one inside the mp3 folder, by a path of plain names.
QStringList recordedOutsideTheMp3Folder(const LibraryWithSurroundings &library)
{
    QStringList outside;
    const QString mp3 = QDir(library.mp3()).canonicalPath();
    for (const QStringList &row : catalogueRows(library.catalogue(), "ScanFolders")) {
        const QString path = row.at(0);
        const QString real = QDir(library.mp3() + '/' + path).canonicalPath();
        if (!RecordedNames::isRelativePath(path) || real.isEmpty() ||
            !(real == mp3 || real.startsWith(mp3 + '/')))
            outside << path;
    }
    for (const QStringList &row : catalogueRows(library.catalogue(), "Data")) {
        if (row.at(2).contains(QStringLiteral("..")) || row.at(1).contains(QStringLiteral("side")))
            outside << row.at(2);
    }
    return outside;
}

} // namespace

class TestForgedCatalogue : public QObject
{
    Q_OBJECT

  private slots:
    void namesThatCanBeAFoldersEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isName");
        QTest::newRow("plain") << QStringLiteral("Gold") << true;
        QTest::newRow("dots within") << QStringLiteral("...And Justice") << true;
        QTest::newRow("backslash") << QStringLiteral("back\\slash") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("separator") << QStringLiteral("Gold/..") << false;
        QTest::newRow("NUL") << QStringLiteral("..") + QChar(0) + QStringLiteral("x") << false;
        QTest::newRow("255 bytes") << QString(255, u'a') << true;
        QTest::newRow("256 bytes") << QString(256, u'a') << false;
        QTest::newRow("127 two-byte characters") << QString(127, u'ø') << true;
        QTest::newRow("128 two-byte characters") << QString(128, u'ø') << false;
        QTest::newRow("85 three-byte characters") << QString(85, u'€') << true;
        QTest::newRow("86 three-byte characters") << QString(86, u'€') << false;
    }

    void namesThatCanBeAFoldersEntry()
    {
        QFETCH(QString, name);
        QFETCH(bool, isName);
        QCOMPARE(RecordedNames::isEntryName(name), isName);
        QCOMPARE(RecordedNames::isEntryName(QByteArrayView(name.toUtf8())), isName);
        QCOMPARE(RecordedNames::isRelativePath(QStringLiteral("A/") + name), isName);
        QCOMPARE(RecordedNames::isRelativePath(name + QStringLiteral("/A")), isName);
    }

    // A record of an unchanged folder names sub-folders that the update enters without listing
    // the folder: one no folder can have would lead elsewhere (a NUL ends the name the system is
    // given, so "..\0x" is ".."). The folder is listed instead, and named in the warnings.
    void subFolderNamesNoFolderCanHaveListTheFolderInstead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("forged");
        QTest::newRow("parent, mp3 folder") << QString() << QByteArray("..");
        QTest::newRow("parent twice, mp3 folder") << QString() << QByteArray("../..");
        QTest::newRow("parent, artist") << QStringLiteral("A") << QByteArray("Gold/../..");
        QTest::newRow("itself, artist") << QStringLiteral("A") << QByteArray(".");
        QTest::newRow("empty, artist") << QStringLiteral("A") << QByteArray("/");
        QTest::newRow("NUL hiding a parent") << QStringLiteral("B") << QByteArray("..\0x", 4);
        QTest::newRow("too long") << QStringLiteral("B") << QByteArray(300, 'x');
    }

    void subFolderNamesNoFolderCanHaveListTheFolderInstead()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, forged);
        LibraryWithSurroundings library;
        QVERIFY(library.forge("UPDATE ScanFolders SET SubFolders = SubFolders || '/' || ?1 WHERE "
                              "Path = '" +
                                  folder.toUtf8() + "'",
                              forged));

        auto updated = CatalogueBuilder::build(library.root(), false);
        QVERIFY2(updated.ok(), qPrintable(updated ? QString() : updated.error().message));
        QCOMPARE(recordedOutsideTheMp3Folder(library), QStringList());
        QCOMPARE(catalogueFilesByArtist(library.catalogue()), library.filesOfAFreshBuild());
        QCOMPARE(updated->songs, 4);
        QVERIFY(updated->foldersListed >= 1);
        const QString warnings = updated->warnings.join('\n');
        QVERIFY2(warnings.contains(QStringLiteral("ScanFolders")), qPrintable(warnings));
        QVERIFY(updated->unreadableFolders.isEmpty());
        // The folder's record is made anew from its listing: the next update trusts it.
        auto next = CatalogueBuilder::build(library.root(), false);
        QVERIFY(next.ok());
        QCOMPARE(next->foldersListed, 0);
        QCOMPARE(next->warnings, QStringList());
    }

    // A record whose own path no folder can have is never found by the walk: it is named, and
    // its row goes with the update.
    void aRecordWithAPathNoFolderCanHaveIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("parent") << QByteArray("A/../..");
        QTest::newRow("absolute") << QByteArray("/");
        QTest::newRow("NUL") << QByteArray("A\0/..", 5);
    }

    void aRecordWithAPathNoFolderCanHaveIsLeftOut()
    {
        QFETCH(QByteArray, path);
        LibraryWithSurroundings library;
        QVERIFY(library.forge("INSERT INTO ScanFolders SELECT ?1, Modified, StatusChanged, "
                              "HoldsLinks, 'outside.mp3', 1, 0, 'Private', '', '' FROM "
                              "ScanFolders WHERE Path = 'A'",
                              path));
        touch(library.mp3() + "/B/new.mp3"); // an update that writes
        ageFolders(library.mp3() + "/B");

        auto updated = CatalogueBuilder::build(library.root(), false);
        QVERIFY(updated.ok());
        QCOMPARE(updated->songs, 5);
        QCOMPARE(recordedOutsideTheMp3Folder(library), QStringList());
        QVERIFY2(updated->warnings.join('\n').contains(QStringLiteral("ScanFolders")),
                 qPrintable(updated->warnings.join('\n')));
    }

    // Row numbers only size a reservation: one far beyond the rows the file holds (or below
    // zero) is an ordinary row, and the update goes as any other.
    void rowNumbersFarFromTheRowsHeldUpdateNormally_data()
    {
        QTest::addColumn<qint64>("rowid");
        QTest::addColumn<int>("listed");
        QTest::newRow("2^40") << (qint64(1) << 40) << 1;
        QTest::newRow("2^62") << (qint64(1) << 62) << 1;
        // Not told from no record: B is listed too.
        QTest::newRow("below zero") << qint64(-1'000'000) << 2;
    }

    void rowNumbersFarFromTheRowsHeldUpdateNormally()
    {
        QFETCH(qint64, rowid);
        QFETCH(int, listed);
        LibraryWithSurroundings library;
        QVERIFY(library.forge("UPDATE ScanFolders SET rowid = " + QByteArray::number(rowid) +
                              " WHERE Path = 'B'"));
        const EarlierFolders earlier = BuiltCatalogue::folders(library.catalogue());
        QCOMPARE(earlier.size(), 5);
        QVERIFY2(qint64(earlier.folders.capacity()) <= QFileInfo(library.catalogue()).size(),
                 qPrintable(QString::number(earlier.folders.capacity())));

        touch(library.mp3() + "/B/Live/new.mp3");
        ageFolders(library.mp3() + "/B/Live"); // listed by its change time, and settled
        auto updated = CatalogueBuilder::build(library.root(), false);
        QVERIFY(updated.ok());
        QCOMPARE(updated->songs, 5);
        QCOMPARE(updated->foldersListed, listed);
        QCOMPARE(updated->warnings, QStringList());
        auto next = CatalogueBuilder::build(library.root(), false);
        QVERIFY(next.ok());
        QCOMPARE(next->foldersListed, 0);
    }

    // A view makes as many rows as it likes from a few bytes: the folders are listed instead.
    void aViewInPlaceOfTheFolderTableIsNotRead()
    {
        LibraryWithSurroundings library;
        QVERIFY(library.forge("ALTER TABLE ScanFolders RENAME TO Kept"));
        QVERIFY(library.forge("CREATE VIEW ScanFolders AS WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                              "ALL SELECT i + 1 FROM n) SELECT Kept.* FROM n, Kept"));
        QVERIFY(BuiltCatalogue::folders(library.catalogue()).isEmpty());
        auto updated = CatalogueBuilder::build(library.root(), false);
        QVERIFY(updated.ok());
        QCOMPARE(updated->songs, 4);
        QCOMPARE(catalogueFilesByArtist(library.catalogue()), library.filesOfAFreshBuild());
    }
};

QTEST_GUILESS_MAIN(TestForgedCatalogue)
#include "tst_forgedcatalogue.moc"
