// The byte search against the plainest reference there is, the C library's memmem: the same
// answer for every needle and place, at the edges of its 16- and 32-byte steps and the end of the
// bytes, by either way of stepping.
#include "catalogue/ByteSearch.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>
#include <string.h>

namespace {

const char *reference(const QByteArray &haystack, const QByteArray &needle)
{
    return static_cast<const char *>(::memmem(haystack.constData(), size_t(haystack.size()),
                                              needle.constData(), size_t(needle.size())));
}

// Both ways of stepping must agree: the widest this processor has, and SSE2's.
qsizetype found(const QByteArray &haystack, const QByteArray &needle)
{
    const auto place = [&](ByteSearch::Steps steps) -> qsizetype {
        const char *at = ByteSearch::find(haystack.constData(), size_t(haystack.size()),
                                          needle.constData(), size_t(needle.size()), steps);
        return at ? at - haystack.constData() : -1;
    };
    const qsizetype widest = place(ByteSearch::Steps::Widest);
    return widest == place(ByteSearch::Steps::Sse2) ? widest : -2;
}

qsizetype expected(const QByteArray &haystack, const QByteArray &needle)
{
    const char *at = reference(haystack, needle);
    return at ? at - haystack.constData() : -1;
}

} // namespace

class TestByteSearch : public QObject
{
    Q_OBJECT

  private slots:
    void findsWhatMemmemFinds_data()
    {
        QTest::addColumn<QByteArray>("haystack");
        QTest::addColumn<QByteArray>("needle");
        const QByteArray names = QByteArray("ABBA\\SOS.mp3\0Blue\\love you.mp3\0", 32) +
                                 QByteArray("Zappa\\zz top.mp3\0", 17);
        QTest::newRow("in the middle") << names << QByteArray("love");
        QTest::newRow("at the start") << names << QByteArray("ABBA");
        QTest::newRow("at the very end") << names << QByteArray("top.mp3\0", 8);
        QTest::newRow("across a row's end") << names << QByteArray("mp3\0Blue", 8);
        QTest::newRow("absent") << names << QByteArray("zzqqzz");
        QTest::newRow("first and last bytes stand, the middle differs")
            << QByteArray("zzzzzzzzzzzzzzzzzzzzxqzzzzz") << QByteArray("zqz");
        QTest::newRow("one byte") << names << QByteArray("Z");
        QTest::newRow("two bytes") << names << QByteArray("zz");
        QTest::newRow("longer than the bytes") << QByteArray("short") << QByteArray("shorter");
        QTest::newRow("as long as the bytes") << QByteArray("exact") << QByteArray("exact");
        QTest::newRow("empty needle") << names << QByteArray();
        QTest::newRow("nothing to search") << QByteArray() << QByteArray("a");
        QTest::newRow("the first of overlapping places")
            << QByteArray("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab") << QByteArray("aab");
        QTest::newRow("a needle longer than one step")
            << QByteArray(40, 'x') + QByteArray("0123456789abcdefghij") + QByteArray(5, 'y')
            << QByteArray("0123456789abcdefghij");
        QTest::newRow("bytes above 127")
            << QByteArray("caf\xc3\xa9 \xc3\xa9t\xc3\xa9") << QByteArray("\xc3\xa9t");
    }

    void findsWhatMemmemFinds()
    {
        QFETCH(QByteArray, haystack);
        QFETCH(QByteArray, needle);
        QCOMPARE(found(haystack, needle), expected(haystack, needle));
    }

    // Every needle length and every place of it, by the step's edges and the end of the bytes,
    // in texts of few letters so that first and last bytes often stand where the rest differs.
    void agreesWithMemmemEverywhere()
    {
        QRandomGenerator random(20261214); // fixed: the same cases on every run
        for (int round = 0; round < 3000; ++round) {
            const int size = int(random.bounded(0, 90));
            QByteArray haystack(size, '\0');
            for (char &byte : haystack)
                byte = "ab\0z"[random.bounded(0, 4)];
            const int needleSize = int(random.bounded(1, 20));
            QByteArray needle;
            if (size >= needleSize && random.bounded(0, 2) == 0) {
                needle = haystack.mid(random.bounded(0, size - needleSize + 1), needleSize);
            } else {
                needle.resize(needleSize);
                for (char &byte : needle)
                    byte = "ab\0z"[random.bounded(0, 4)];
            }
            const qsizetype got = found(haystack, needle);
            const qsizetype want = expected(haystack, needle);
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("round %1: %2 in %3: found %4, memmem %5")
                                     .arg(round)
                                     .arg(QString::fromLatin1(needle.toHex()),
                                          QString::fromLatin1(haystack.toHex()))
                                     .arg(got)
                                     .arg(want)));
        }
    }
};

QTEST_MAIN(TestByteSearch)
#include "tst_bytesearch.moc"
