// The end of a command's output kept in a ring of a fixed size: what it holds after writes that
// fill it, wrap round and overrun it, and that 10 MB through a real pipe leave only the last
// 64 KB, in 64 KB of memory.
#include "player/OutputTail.h"

#include <QRandomGenerator>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

class TestOutputTail : public QObject
{
    Q_OBJECT

  private:
    // A pipe whose read end does not wait.
    static bool makePipe(int ends[2])
    {
        return ::pipe2(ends, O_CLOEXEC) == 0 &&
               ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK) == 0;
    }

  private slots:
    void keepsTheLastBytesWritten_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<QByteArray>("kept");
        // A ring of 8 bytes.
        QTest::newRow("nothing") << QByteArrayList{} << QByteArray();
        QTest::newRow("less than full") << QByteArrayList{"abc", "de"} << QByteArray("abcde");
        QTest::newRow("exactly full") << QByteArrayList{"abcdefgh"} << QByteArray("abcdefgh");
        QTest::newRow("wraps round") << QByteArrayList{"abcdef", "ghij"} << QByteArray("cdefghij");
        QTest::newRow("from the end of the ring")
            << QByteArrayList{"abcdefgh", "ijk", "lmnopq"} << QByteArray("jklmnopq");
        QTest::newRow("more than the ring at once")
            << QByteArrayList{"abc", "0123456789xyz"} << QByteArray("56789xyz");
        QTest::newRow("many small writes")
            << QByteArrayList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}
            << QByteArray("cdefghij");
    }
    void keepsTheLastBytesWritten()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QByteArray, kept);
        int ends[2];
        QVERIFY(makePipe(ends));
        OutputTail tail(8);
        for (const QByteArray &write : writes) {
            QCOMPARE(::write(ends[1], write.constData(), size_t(write.size())),
                     ssize_t(write.size()));
            // A read takes what waits, up to the ring's size, however much that is.
            while (tail.readFrom(ends[0]) > 0) {
            }
        }
        ::close(ends[1]);
        QCOMPARE(tail.readFrom(ends[0]), ssize_t(0)); // the end of the stream
        ::close(ends[0]);
        QCOMPARE(tail.bytes(), kept);
        QCOMPARE(tail.size(), kept.size());
        QCOMPARE(tail.bytesAllocated(), kept.isEmpty() ? 0 : 8);
    }

    void tenMegabytesThroughAPipeLeaveTheLast64KB()
    {
        // Chunks of seeded random sizes, so reads meet the ring at every offset.
        QByteArray written;
        QRandomGenerator random(27);
        while (written.size() < 10 * 1024 * 1024) {
            const int line = int(random.bounded(1, 5000));
            written += QByteArray::number(written.size()).rightJustified(line, '.') + '\n';
        }
        int ends[2];
        QVERIFY(makePipe(ends));
        std::thread writer([&written, fd = ends[1]] {
            for (qsizetype at = 0; at < written.size();) {
                const ssize_t put = ::write(fd, written.constData() + at,
                                            size_t(std::min<qsizetype>(written.size() - at, 7000)));
                if (put <= 0)
                    break;
                at += put;
            }
            ::close(fd);
        });
        OutputTail tail;
        qsizetype mostHeld = 0;
        ssize_t got = 0;
        while ((got = tail.readFrom(ends[0])) != 0) {
            mostHeld = std::max(mostHeld, tail.bytesAllocated());
            pollfd ready{ends[0], POLLIN, 0};
            if (got < 0) // nothing there yet
                ::poll(&ready, 1, -1);
        }
        writer.join();
        ::close(ends[0]);
        QCOMPARE(mostHeld, qsizetype(65536));
        QCOMPARE(tail.bytes(), written.right(65536));
    }
};

QTEST_APPLESS_MAIN(TestOutputTail)
#include "tst_outputtail.moc"
