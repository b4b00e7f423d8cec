// A folder's listing shown through a pattern: the same names, in the same order, as QDir's own
// matching of each name would give, whatever the letter case or the wildcards.
#include "library/FolderListing.h"

#include <QDir>
#include <QTest>

class TestFolderListing : public QObject
{
    Q_OBJECT

  private slots:
    void matchingAgreesWithQDir_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("tracks and playlists") << "*.mp3;*.m3u";
        QTest::newRow("tracks only") << "*.mp3";
        QTest::newRow("capitals in the pattern") << "*.MP3";
        QTest::newRow("single-character wildcard") << "?.mp3";
        QTest::newRow("brackets") << "[ab]*.mp3";
        QTest::newRow("empty parts") << ";*.m3u;;";
        QTest::newRow("everything") << "*";
    }
    void matchingAgreesWithQDir()
    {
        QFETCH(QString, pattern);
        FolderListing listing;
        listing.files = {"a.mp3",    "B.MP3",      "c.M3u", "song.mp3.txt", "x.mp3 ",
                         "Æøå.mp3",  "[1] a.mp3",  "mp3",   ".mp3",         "a.m3u8",
                         "b(1).mp3", "100% b.mp3", "é.MP3", "ab.mp3",       "z.Mp3"};
        const QStringList filters = pattern.split(u';', Qt::SkipEmptyParts);
        QStringList expected;
        for (const QString &name : std::as_const(listing.files)) {
            if (QDir::match(filters, name))
                expected << name;
        }
        QCOMPARE(listing.matching(pattern), expected);
    }
};

QTEST_APPLESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
