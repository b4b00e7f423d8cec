// The folder walk: read by many threads at once, it finds exactly what one thread finds, folder by
// folder and in the same order, on a first walk and on one that lists only what changed.
#include "catalogue/LibraryWalk.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

void setTime(const QString &path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Every field a walk gives, one line per folder, so that a difference shows where it is.
QStringList described(const LibraryWalk &walk)
{
    QStringList lines;
    for (const WalkedFolder &f : walk.folders) {
        lines << QStringLiteral("%1 | m%2 c%3 l%4 | %5 (%6%7) | %8 | bad %9 / %10 | row%11 %12")
                     .arg(f.path, QString::number(f.modified), QString::number(f.statusChanged),
                          QString::number(f.holdsLinks), QString::fromUtf8(f.tracks),
                          QString::number(f.trackCount), f.backslashTracks ? "\\" : "",
                          f.folders.join(u'|'), f.badFolders.join(u'|'))
                     .arg(f.badTracks.join(u'|'), QString::number(f.earlierRow),
                          f.changed ? "changed" : "");
    }
    for (const UnreadableFolder &u : walk.unreadable)
        lines << QStringLiteral("unreadable %1: %2").arg(u.path, u.reason);
    lines << QStringLiteral("listed %1").arg(walk.listed);
    return lines;
}

// Takes a folder's permissions for the test's length, and gives them back whatever its outcome.
struct Unreadable
{
    QByteArray path;
    explicit Unreadable(const QString &folder) : path(QFile::encodeName(folder))
    {
        ::chmod(path.constData(), 0);
    }
    Unreadable(const Unreadable &) = delete;
    Unreadable &operator=(const Unreadable &) = delete;
    ~Unreadable() { ::chmod(path.constData(), 0755); }
};

EarlierFolders earlierFrom(const LibraryWalk &walk)
{
    EarlierFolders earlier;
    qint64 row = 0;
    for (WalkedFolder folder : walk.folders) {
        folder.earlierRow = ++row;
        folder.changed = false;
        earlier.add(std::move(folder));
    }
    return earlier;
}

LibraryWalk walkWith(const QString &mp3, int threads, const LibraryWalk *before)
{
    LibraryWalkOptions options;
    options.threads = threads;
    if (before)
        options.earlier = earlierFrom(*before);
    return LibraryWalker::walk(mp3, options);
}

// A walk whose folders are handed over as they are read, gathered into one walk as they come;
// the hand-over stops the walk after stopAfter runs when that is above 0.
LibraryWalk walkHandingOver(const QString &mp3, int threads, const LibraryWalk *before,
                            int stopAfter = 0)
{
    LibraryWalkOptions options;
    options.threads = threads;
    if (before) { // as a full build that could not read a folder walks again
        options.earlier = earlierFrom(*before);
        options.listAll = true;
    }
    LibraryWalk gathered;
    int runs = 0;
    // Each run is readied, on the thread that read it, before it is handed over; one that is not
    // shows as a folder of its own.
    const auto pathsOf = [](const std::vector<WalkedFolder> &folders) {
        QStringList paths;
        for (const WalkedFolder &folder : folders)
            paths << folder.path;
        return paths.join(u'|');
    };
    std::mutex readiedMutex;
    QHash<QString, int> readied;
    options.readied = [&](std::vector<WalkedFolder> &folders) {
        const QString paths = pathsOf(folders);
        std::lock_guard lock(readiedMutex);
        ++readied[paths];
    };
    options.handOver = [&](std::vector<WalkedFolder> &folders,
                           std::vector<UnreadableFolder> &unreadable) {
        {
            const QString paths = pathsOf(folders);
            std::lock_guard lock(readiedMutex);
            if (--readied[paths] < 0) {
                WalkedFolder unready;
                unready.path = "(handed over unreadied) " + paths;
                gathered.folders.push_back(unready);
            }
        }
        gathered.folders.insert(gathered.folders.end(), folders.begin(), folders.end());
        gathered.unreadable.insert(gathered.unreadable.end(), unreadable.begin(), unreadable.end());
        return ++runs != stopAfter;
    };
    const LibraryWalk walk = LibraryWalker::walk(mp3, options);
    // What the walk kept itself would show twice.
    gathered.folders.insert(gathered.folders.end(), walk.folders.begin(), walk.folders.end());
    gathered.listed = walk.listed;
    gathered.stopped = walk.stopped;
    if (stopAfter > 0 && runs != stopAfter)
        gathered.listed = -runs; // handed over again after it said stop
    return gathered;
}

// A library of many shapes from a fixed seed: artists with and without albums, discs within
// albums, files that are not tracks, hidden folders, links to folders and tracks (some broken),
// names in mixed case and beyond ASCII, and names the catalogue cannot address.
void makeLibrary(const QString &mp3, std::mt19937 &random)
{
    const QStringList words{"Gold",          "gold", "Live", "Blue", "\u00c6rlig",
                            "\u00e9t\u00e9", "a b",  "Zeta", "_x",   "back\\slash"};
    auto pick = [&](int below) { return int(random() % unsigned(below)); };
    for (int a = 0; a < 150; ++a) {
        const QString artist =
            mp3 + '/' + words.at(pick(words.size() - 1)) + QStringLiteral(" %1").arg(a);
        QDir().mkpath(artist);
        for (int t = pick(4); t > 0; --t)
            touch(artist + QStringLiteral("/%1 %2.mp3").arg(words.at(pick(words.size()))).arg(t));
        for (int b = pick(5); b > 0; --b) {
            const QString album = artist + '/' + words.at(pick(words.size())) + QString::number(b);
            QDir().mkpath(album);
            for (int t = pick(8); t > 0; --t)
                touch(album + QStringLiteral("/Track %1.%2").arg(t).arg(pick(5) ? "mp3" : "txt"));
            if (pick(4) == 0)
                touch(album + "/Disc 2/x.MP3");
            if (pick(10) == 0)
                touch(album + "/.hidden/h.mp3");
        }
        if (pick(12) == 0)
            QFile::link(mp3 + "/elsewhere-missing", artist + "/broken link.mp3");
        if (pick(12) == 0)
            QFile::link(artist, mp3 + QStringLiteral("/Linked %1").arg(a));
    }
}

} // namespace

class TestLibraryWalk : public QObject
{
    Q_OBJECT

  private slots:
    void manyThreadsFindWhatOneThreadFinds_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("as the walk chooses") << 0;
        QTest::newRow("two") << 2;
        QTest::newRow("seven") << 7;
        QTest::newRow("sixty-four") << 64;
    }

    void manyThreadsFindWhatOneThreadFinds()
    {
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        std::mt19937 random(20261214);
        makeLibrary(mp3, random);
        // At rest, so that the walk may take folders over unchanged.
        QStringList folders{mp3};
        for (const LibraryWalk &walk : {walkWith(mp3, 1, nullptr)}) {
            for (const WalkedFolder &f : walk.folders)
                folders << mp3 + '/' + f.path;
        }
        for (const QString &folder : folders)
            setTime(folder, 1'600'000'000);
        // Folders that cannot be read keep what an earlier walk found, whichever thread meets
        // them (tests/CMakeLists.txt runs this as an ordinary user too; root reads them all).
        std::list<Unreadable> unreadable;
        for (const qsizetype at : {folders.size() / 5, folders.size() / 2, folders.size() - 3})
            unreadable.emplace_back(folders.at(at));

        const LibraryWalk first = walkWith(mp3, 1, nullptr);
        QVERIFY(first.folders.size() > 300);
        if (::geteuid() != 0)
            QCOMPARE(first.unreadable.size(), size_t(3));
        QCOMPARE(described(walkWith(mp3, threads, nullptr)), described(first));

        // Changes here and there: tracks added, an album removed, a time put back, an artist
        // added; the update's walk must agree too, folder taken over or listed alike.
        std::uniform_int_distribution<size_t> any(1, first.folders.size() - 1);
        for (int i = 0; i < 20; ++i) {
            const QString path = first.folders[any(random)].path;
            const QString folder = mp3 + '/' + path;
            switch (i % 4) {
            case 0:
                touch(folder + QStringLiteral("/added %1.mp3").arg(i));
                setTime(folder, 1'600'000'100);
                break;
            case 1:
                if (path.contains(u'/')) {
                    QDir(folder).removeRecursively();
                    setTime(QFileInfo(folder).path(), 1'600'000'100);
                }
                break;
            case 2:
                touch(folder + QStringLiteral("/put back %1.mp3").arg(i));
                setTime(folder, 1'600'000'000);
                break;
            default:
                setTime(folder, 1'500'000'000);
            }
        }
        touch(mp3 + "/0 New artist/new.mp3");
        setTime(mp3 + "/0 New artist", 1'600'000'200);
        setTime(mp3, 1'600'000'200);
        const LibraryWalk update = walkWith(mp3, 1, &first);
        QVERIFY(update.listed > 0);
        QVERIFY(update.listed < int(update.folders.size()) / 2);
        QCOMPARE(described(walkWith(mp3, threads, &first)), described(update));
    }

    void handedOverFoldersComeInTheWalksOrder_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one") << 1;
        QTest::newRow("as the walk chooses") << 0;
        QTest::newRow("seven") << 7;
        QTest::newRow("sixty-four") << 64;
    }

    // However many threads read the artists, their folders are handed over in the order one
    // thread finds them, also well past the artists a walk reads ahead of the one it hands over.
    void handedOverFoldersComeInTheWalksOrder()
    {
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        std::mt19937 random(20261215);
        makeLibrary(mp3, random);
        for (int a = 0; a < 1200; ++a)
            touch(mp3 + QStringLiteral("/Filler %1/t.mp3").arg(a, 4, 10, QChar('0')));
        const LibraryWalk one = walkWith(mp3, 1, nullptr);
        std::list<Unreadable> unreadable;
        for (const size_t at : {one.folders.size() / 3, one.folders.size() - 5})
            unreadable.emplace_back(mp3 + '/' + one.folders.at(at).path);
        const LibraryWalk first = walkWith(mp3, 1, nullptr);
        QVERIFY(first.folders.size() > 1500);
        QCOMPARE(described(walkHandingOver(mp3, threads, nullptr)), described(first));

        // Walked again listing everything, an earlier walk standing in for what cannot be read.
        LibraryWalkOptions again;
        again.threads = 1;
        again.earlier = earlierFrom(first);
        again.listAll = true;
        QCOMPARE(described(walkHandingOver(mp3, threads, &first)),
                 described(LibraryWalker::walk(mp3, again)));
    }

    void aHandOverThatSaysStopEndsTheWalk()
    {
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        for (int a = 0; a < 1200; ++a)
            touch(mp3 + QStringLiteral("/Artist %1/t.mp3").arg(a, 4, 10, QChar('0')));
        for (const int threads : {1, 2, 8}) {
            const LibraryWalk walk = walkHandingOver(mp3, threads, nullptr, 50);
            QVERIFY(walk.stopped);
            QVERIFY2(walk.listed >= 0, "handed over again after it said stop");
            QCOMPARE(walk.folders.size(), size_t(50)); // the mp3 folder, then one per artist
        }
    }

    void aStoppedWalkSaysSo()
    {
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        std::mt19937 random(7);
        makeLibrary(mp3, random);
        std::atomic<int> seen{0};
        LibraryWalkOptions options;
        options.threads = 8;
        options.visited = [&](const WalkedFolder &) { return ++seen < 40; };
        const LibraryWalk walk = LibraryWalker::walk(mp3, options);
        QVERIFY(walk.stopped);
        QVERIFY(walk.folders.size() < 100);
    }

    // Recorded in nanoseconds (the library's own disk), seen in whole seconds (a share that keeps
    // no finer): within the recorded second nothing is listed again; another second is a change.
    void recordedNanosecondsSeenWholeSeconds_data()
    {
        QTest::addColumn<qint64>("recordedAfterSeen");
        QTest::addColumn<int>("listed");
        QTest::newRow("same second") << qint64(999'999'999) << 0;
        QTest::newRow("just within") << qint64(1) << 0;
        QTest::newRow("the second after") << qint64(1'000'000'001) << 4;
        QTest::newRow("the second before") << qint64(-1) << 4;
    }

    void recordedNanosecondsSeenWholeSeconds()
    {
        QFETCH(qint64, recordedAfterSeen);
        QFETCH(int, listed);
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        for (const char *f : {"A/x.mp3", "A/Gold/y.mp3", "B/z.mp3"})
            touch(mp3 + '/' + f);
        for (const char *folder : {"", "/A", "/A/Gold", "/B"})
            setTime(mp3 + folder, 1'600'000'000);
        LibraryWalk first = walkWith(mp3, 1, nullptr);
        QCOMPARE(first.listed, 4);
        for (WalkedFolder &folder : first.folders) {
            QCOMPARE(folder.modified % 1'000'000'000, 0);
            folder.modified += recordedAfterSeen;
        }
        for (const int threads : {1, 2}) {
            const LibraryWalk again = walkWith(mp3, threads, &first);
            QCOMPARE(again.listed, listed);
            QCOMPARE(again.folders.size(), size_t(4));
        }
    }

    // A folder changed in the last seconds before it was listed may change again within the
    // same tick of a coarse clock: its record says to list it again. Whole seconds settle as
    // nanoseconds do. (A time ahead of this computer's clock, as a share's clock may be, is
    // never settled; a moment ago would depend on how fast the walk starts.)
    void onlySettledFoldersAreTrusted_data()
    {
        QTest::addColumn<qint64>("secondsFromNow");
        QTest::addColumn<bool>("settled");
        QTest::newRow("an hour ago") << qint64(-3600) << true;
        QTest::newRow("a minute ago") << qint64(-60) << true;
        QTest::newRow("a second ahead") << qint64(1) << false;
        QTest::newRow("an hour ahead") << qint64(3600) << false;
    }

    void onlySettledFoldersAreTrusted()
    {
        QFETCH(qint64, secondsFromNow);
        QFETCH(bool, settled);
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        touch(mp3 + "/A/x.mp3");
        const time_t when = time(nullptr) + time_t(secondsFromNow);
        setTime(mp3 + "/A", when);
        setTime(mp3, 1'600'000'000);
        const LibraryWalk first = walkWith(mp3, 1, nullptr);
        QCOMPARE(first.folders.size(), size_t(2));
        QCOMPARE(first.folders.at(1).modified, settled ? qint64(when) * 1'000'000'000 : 0);
        const LibraryWalk again = walkWith(mp3, 1, &first);
        QCOMPARE(again.listed, settled ? 0 : 1);
    }
};

QTEST_APPLESS_MAIN(TestLibraryWalk)
#include "tst_librarywalk.moc"
