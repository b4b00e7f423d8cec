// Folder times compared at the precision both sides keep: a library recorded on its own disk
// (nanoseconds) and walked through sshfs (whole seconds, no change time of its own), or the other
// way round, is not listed again, while a time that did move is still seen.
#include "catalogue/FolderTimes.h"

#include <QTest>

namespace {
constexpr qint64 s = 1'000'000'000;
constexpr qint64 t = 1'700'000'000 * s; // a whole second
using Times = FolderTimes::Times;
} // namespace

Q_DECLARE_METATYPE(FolderTimes::Times)

class TestFolderTimes : public QObject
{
    Q_OBJECT

  private slots:
    void unchanged_data()
    {
        QTest::addColumn<Times>("recorded");
        QTest::addColumn<Times>("seen");
        QTest::addColumn<bool>("unchanged");
        // Both sides in nanoseconds, on a disk: exactly, both times.
        QTest::newRow("same, nanoseconds") << Times{t + 5, t + 9} << Times{t + 5, t + 9} << true;
        QTest::newRow("modified 1 ns later") << Times{t + 5, t + 9} << Times{t + 6, t + 9} << false;
        QTest::newRow("modified put back, change time moved")
            << Times{t + 5, t + 9} << Times{t + 5, t + 90 * s} << false;
        QTest::newRow("no change time recorded")
            << Times{t + 5, -1} << Times{t + 5, t + 90 * s} << true;
        // Recorded on the disk, seen through sshfs: whole seconds, change time = modification.
        QTest::newRow("disk, then sshfs")
            << Times{t + 123'456'789, t + 987'654'321} << Times{t, t} << true;
        QTest::newRow("disk, then sshfs, change time a minute later")
            << Times{t + 123'456'789, t + 60 * s + 5} << Times{t, t} << true;
        QTest::newRow("disk, then sshfs, a second later")
            << Times{t + 123'456'789, t + 987'654'321} << Times{t + s, t + s} << false;
        QTest::newRow("disk, then sshfs, a second earlier")
            << Times{t + 123'456'789, t + 987'654'321} << Times{t - s, t - s} << false;
        // Recorded through sshfs, seen on the disk.
        QTest::newRow("sshfs, then disk") << Times{t, t} << Times{t + 400'000'000, t + 7} << true;
        QTest::newRow("sshfs, then disk, change time later")
            << Times{t, t} << Times{t + 400'000'000, t + 60 * s} << true;
        QTest::newRow("sshfs, then disk, a second later")
            << Times{t, t} << Times{t + s + 1, t + s + 1} << false;
        QTest::newRow("sshfs both times") << Times{t, t} << Times{t, t} << true;
        QTest::newRow("sshfs both times, a second later")
            << Times{t, t} << Times{t + s, t + s} << false;
        // Whole seconds on both sides with a change time of its own (an older disk's format):
        // the change time still counts, in whole seconds.
        QTest::newRow("whole seconds, own change time")
            << Times{t, t + 60 * s} << Times{t, t + 60 * s} << true;
        QTest::newRow("whole seconds, change time moved")
            << Times{t, t + 60 * s} << Times{t, t + 120 * s} << false;
        // A recorded change time taken through sshfs beside a finer modification time.
        QTest::newRow("change time recorded through sshfs")
            << Times{t + 5, t} << Times{t + 5, t + 30 * s + 3} << true;
        // Before 1970, seconds are counted towards the past.
        QTest::newRow("before 1970, same second") << Times{-s / 2, -1} << Times{-s, -s} << true;
        QTest::newRow("before 1970, not the same second")
            << Times{-s / 2, -1} << Times{0, 0} << false;
    }

    void unchanged()
    {
        QFETCH(Times, recorded);
        QFETCH(Times, seen);
        QFETCH(bool, unchanged);
        QCOMPARE(FolderTimes::unchanged(recorded, seen), unchanged);
    }

    // An unchanged record keeps the finer times, so that the next walk on the finer file system
    // compares exactly: walking through sshfs never coarsens a record made on the disk.
    void aRecordKeepsTheFinerTimes_data()
    {
        QTest::addColumn<Times>("recorded");
        QTest::addColumn<Times>("seen");
        QTest::addColumn<Times>("kept");
        QTest::newRow("disk, then sshfs")
            << Times{t + 123, t + 60 * s + 5} << Times{t, t} << Times{t + 123, t + 60 * s + 5};
        QTest::newRow("sshfs, then disk")
            << Times{t, t} << Times{t + 123, t + 60 * s + 5} << Times{t + 123, t + 60 * s + 5};
        QTest::newRow("no change time recorded")
            << Times{t + 123, -1} << Times{t + 123, t + 7} << Times{t + 123, t + 7};
        QTest::newRow("no change time recorded, sshfs")
            << Times{t + 123, -1} << Times{t, t} << Times{t + 123, t};
    }

    void aRecordKeepsTheFinerTimes()
    {
        QFETCH(Times, recorded);
        QFETCH(Times, seen);
        QFETCH(Times, kept);
        const Times times = FolderTimes::kept(recorded, seen);
        QCOMPARE(times.modified, kept.modified);
        QCOMPARE(times.statusChanged, kept.statusChanged);
        QVERIFY(FolderTimes::unchanged(times, seen));
        QVERIFY(FolderTimes::unchanged(times, recorded));
    }
};

QTEST_GUILESS_MAIN(TestFolderTimes)
#include "tst_foldertimes.moc"
