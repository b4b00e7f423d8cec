// The catalogue builder: what it counts, what it skips, and that it never replaces a catalogue it
// did not make unless told to, keeping the old one.
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}
} // namespace

class TestCatalogueBuilder : public QObject
{
    Q_OBJECT

  private slots:
    void countsSongsAlbumsAndTotals()
    {
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3/";
        for (const char *f : {"zappa/z.mp3", "ABBA/SOS.MP3", "ABBA/Gold/a.mp3", "ABBA/Gold/b.mp3",
                              "ABBA/Live/Disc 1/c.mp3", "ABBA/Empty/notes.txt", "ABBA/list.m3u",
                              "Blue/x.mp3", "Blue/back\\slash.mp3"})
            touch(mp3 + QString::fromUtf8(f));
        QDir().mkpath(mp3 + "Nobody");
        auto summary = CatalogueBuilder::build(dir.path());
        QVERIFY2(summary.ok(), qPrintable(summary ? QString() : summary.error().message));
        QCOMPARE(summary->artists, 4);
        QCOMPARE(summary->songs, 6);
        QCOMPARE(summary->albums, 2); // Gold and Live/Disc 1 hold tracks; Empty does not
        QCOMPARE(summary->warnings.size(), 1);
        QVERIFY(summary->warnings.first().contains("back\\slash.mp3"));

        auto catalogue = openCatalogue(summary->cataloguePath);
        QVERIFY(catalogue.ok());
        auto artists = (*catalogue)->readArtists();
        QStringList names;
        QList<int> songs, albums;
        for (const ArtistRow &row : *artists) {
            names << row.artist;
            songs << row.songs;
            albums << row.albums;
        }
        QCOMPARE(names, QStringList({"ABBA", "Blue", "Nobody", "zappa"})); // case-insensitive order
        QCOMPARE(songs, QList<int>({4, 1, 0, 1}));
        QCOMPARE(albums, QList<int>({2, 0, 0, 0}));
        QCOMPARE((*catalogue)->readTotals()->songs, QString("6"));
        QCOMPARE(*searchCatalogueFile(summary->cataloguePath, FileNamePattern("c.mp3")),
                 QStringList{"ABBA\\Live\\Disc 1\\c.mp3"});
    }

    void namesThatAreNotUtf8AreNamedNotSkippedSilently()
    {
        QTemporaryDir dir;
        const QByteArray mp3 = QFile::encodeName(dir.path() + "/mp3/");
        touch(dir.path() + "/mp3/ABBA/ok.mp3");
        QVERIFY(QDir().mkpath(dir.path() + "/mp3/ABBA/Gold"));
        // Qt cannot create such names from text: they are made byte for byte.
        for (const QByteArray &raw :
             {QByteArray("ABBA/Sm\xF8rbukk.mp3"), QByteArray("ABBA/Gold/\xC6.mp3"),
              QByteArray("Caf\xE9"), QByteArray("ABBA/notes\xE9.txt")}) {
            const QByteArray path = mp3 + raw;
            if (raw.startsWith("Caf"))
                QVERIFY(::mkdir(path.constData(), 0755) == 0);
            else
                QVERIFY(::close(::open(path.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        }
        auto summary = CatalogueBuilder::build(dir.path());
        QVERIFY(summary.ok());
        QCOMPARE(summary->songs, 1);
        const QString all = summary->warnings.join('\n');
        QCOMPARE(summary->warnings.size(), 4); // three names and how to rename them
        QVERIFY2(all.contains("/mp3/ABBA/Sm\uFFFDrbukk.mp3: its name is not valid UTF-8"),
                 qPrintable(all));
        QVERIFY(all.contains("/mp3/ABBA/Gold/\uFFFD.mp3"));
        QVERIFY(all.contains("folder " + dir.path() + "/mp3/Caf\uFFFD"));
        QVERIFY2(!all.contains("notes\uFFFD"), qPrintable(all)); // not a track
        QVERIFY(all.contains("convmv -f cp1252 -t utf8 -r --notest \"" + dir.path() + "/mp3\""));
        // QTemporaryDir cannot name these to remove them.
        for (const char *raw : {"ABBA/Sm\xF8rbukk.mp3", "ABBA/Gold/\xC6.mp3", "ABBA/notes\xE9.txt"})
            ::unlink((mp3 + raw).constData());
        ::rmdir((mp3 + "Caf\xE9").constData());
    }

    void keepsACatalogueItDidNotMake()
    {
        QTemporaryDir dir;
        touch(dir.path() + "/mp3/A/a.mp3");
        const QString path = dir.path() + "/MP3database/database.mdb";
        QDir().mkpath(dir.path() + "/MP3database");
        QVERIFY(QFile::copy(QStringLiteral(SKALVOR_TEST_DATA) + "/catalogue-small.mdb", path));
        auto refused = CatalogueBuilder::build(dir.path());
        QVERIFY(!refused.ok());
        QVERIFY(refused.error().message.contains("--force"));
        QCOMPARE(QFileInfo(path).size(), 155648);

        CatalogueBuildOptions force;
        force.force = true;
        auto built = CatalogueBuilder::build(dir.path(), force);
        QVERIFY(built.ok());
        QCOMPARE(QFileInfo(built->backupPath).size(), 155648);
        QVERIFY((*openCatalogue(path))->readArtists()->size() == 1);
        // Rebuilding its own catalogue needs no force.
        QVERIFY(CatalogueBuilder::build(dir.path()).ok());

        auto missing = CatalogueBuilder::build(dir.path() + "/nowhere");
        QVERIFY(!missing.ok() && missing.error().message.contains("nowhere/mp3"));
    }
};

QTEST_APPLESS_MAIN(TestCatalogueBuilder)
#include "tst_cataloguebuilder.moc"
