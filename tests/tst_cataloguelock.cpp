// One writer at a time: a build holds the catalogue's lock from its scan to its write, a second
// build names the holder and writes nothing, a lock of a build that died on this host is taken
// over, one from another host only when asked, each build's temporary files are its own, and a
// reader needs no lock at all.
#include "CatalogueFixtures.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString databaseFolder(const QTemporaryDir &dir)
{
    return dir.path() + "/MP3database";
}

QString lockPath(const QTemporaryDir &dir)
{
    return databaseFolder(dir) + "/database.mdb.lock";
}

// A library with a catalogue of two artists.
void makeLibrary(const QTemporaryDir &dir)
{
    for (const char *f : {"/mp3/A/1.mp3", "/mp3/A/Gold/2.mp3", "/mp3/B/3.mp3"})
        touch(dir.path() + f);
    ageFolders(dir.path() + "/mp3");
    if (!CatalogueBuilder::build(dir.path(), false).ok())
        qFatal("the fixture's first build failed");
}

// What the builder names its files after: this host, as a file name can hold it.
QString hostInNames()
{
    QString host = QSysInfo::machineHostName();
    for (QChar &c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'.')
            c = u'_';
    }
    return host;
}

QStringList temporariesIn(const QTemporaryDir &dir)
{
    return QDir(databaseFolder(dir)).entryList({"*.new"}, QDir::Files);
}

struct Run
{
    int status = -1;
    QString err;
};

Run runCatalogueTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-catalogue"), arguments);
    if (!process.waitForFinished(60'000))
        qFatal("skalvor-catalogue did not finish: %s", qPrintable(process.errorString()));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class TestCatalogueLock : public QObject
{
    Q_OBJECT

  private slots:
    void aHeldLockStopsASecondBuildNamingTheHolder()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        const QString catalogue = databaseFolder(dir) + "/database.mdb";
        const QByteArray before = bytesOf(catalogue);

        auto first = CatalogueBuilder::scan(dir.path());
        QVERIFY(first.ok());
        QVERIFY(QFileInfo::exists(lockPath(dir)));

        // In this process as from another: the lock is not this scan's to share.
        auto second = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(!second.ok());
        QCOMPARE(second.error().kind, Error::Kind::Locked);
        const QString expected =
            QStringLiteral("The catalogue in %1 is being updated by tst_cataloguelock (process %2) "
                           "on %3; its lock was last refreshed ")
                .arg(databaseFolder(dir), QString::number(QCoreApplication::applicationPid()),
                     QSysInfo::machineHostName());
        QVERIFY2(second.error().message.startsWith(expected), qPrintable(second.error().message));

        const Run tool = runCatalogueTool({dir.path()});
        QCOMPARE(tool.status, 4);
        QVERIFY2(tool.err.contains(expected), qPrintable(tool.err));
        QVERIFY(tool.err.contains("--wait"));
        QCOMPARE(bytesOf(catalogue), before);
        QCOMPARE(temporariesIn(dir), QStringList());

        // The holder writes, and lets go as it does.
        auto written = CatalogueBuilder::write(*first);
        QVERIFY(written.ok());
        QCOMPARE(written->songs, 4);
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
        QVERIFY(!first->lock->held());
        auto again = CatalogueBuilder::write(*first);
        QVERIFY2(!again.ok() && again.error().message.contains("scan the music folder again"),
                 "a scan is written once");
    }

    void aDroppedScanLetsGoOfTheLock()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        {
            auto scan = CatalogueBuilder::scan(dir.path());
            QVERIFY(scan.ok());
            const CatalogueScan copy = *scan; // a copy handed to another thread holds it too
            scan = Error{};
            QVERIFY(QFileInfo::exists(lockPath(dir)));
        }
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
        QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
    }

    void theCommandWaitsForTheHolderWhenAskedTo()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        auto held = CatalogueBuilder::scan(dir.path());
        QVERIFY(held.ok());
        QProcess waiting;
        waiting.start(QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-catalogue"),
                      {"--wait", dir.path()});
        waiting.setReadChannel(QProcess::StandardError);
        QVERIFY(waiting.waitForStarted());
        QString err;
        while (!err.contains("Waiting for it to finish")) {
            QVERIFY2(waiting.waitForReadyRead(60'000), qPrintable(err));
            err += QString::fromLocal8Bit(waiting.readAllStandardError());
        }
        QVERIFY(err.contains("tst_cataloguelock (process"));
        QCOMPARE(waiting.state(), QProcess::Running);
        QVERIFY(CatalogueBuilder::write(*held).ok());
        QVERIFY(waiting.waitForFinished(60'000));
        QCOMPARE(waiting.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
    }

    // A build on this host that is gone (killed, or the host started again since) left its lock.
    void aLockOfAGoneBuildOnThisHostIsTakenOver_data()
    {
        QTest::addColumn<qint64>("processId");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("bootId");
        const qint64 self = QCoreApplication::applicationPid();
        const QByteArray boot = QSysInfo::bootUniqueId();
        QTest::newRow("its process ended") << deadProcessId << "skalvor-catalogue" << boot;
        QTest::newRow("its process id now another program's") << self << "skalvor" << boot;
    }

    void aLockOfAGoneBuildOnThisHostIsTakenOver()
    {
        QFETCH(qint64, processId);
        QFETCH(QString, program);
        QFETCH(QByteArray, bootId);
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        HandMadeLock gone;
        gone.processId = processId;
        gone.program = program;
        gone.bootId = bootId;
        gone.ageSeconds = 5;
        QVERIFY(gone.writeTo(lockPath(dir)));
        auto built = CatalogueBuilder::build(dir.path(), false);
        QVERIFY2(built.ok(), qPrintable(built ? QString() : built.error().message));
        QCOMPARE(built->songs, 4);
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
    }

    void aLockOfAnotherHostIsTakenOverOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("machineId");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::newRow("another host")
            << "nas-client-2" << QByteArray("0123456789abcdef0123456789abcdef") << qint64(20);
        QTest::newRow("another host, no ids") << "nas-client-2" << QByteArray() << qint64(40);
        // Two computers installed alike share a name; their machine ids tell them apart.
        QTest::newRow("another computer of this one's name")
            << QSysInfo::machineHostName() << QByteArray("0123456789abcdef0123456789abcdef")
            << qint64(10);
    }

    void aLockOfAnotherHostIsTakenOverOnlyWhenAsked()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, machineId);
        QFETCH(qint64, ageSeconds);
        if (host == QSysInfo::machineHostName() && QSysInfo::machineUniqueId().isEmpty())
            QSKIP("this machine has no machine id to tell it from another of its name");
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        const QByteArray before = bytesOf(databaseFolder(dir) + "/database.mdb");
        HandMadeLock other;
        // A process id that runs here, so that only the host can tell it from a local lock.
        other.processId = QCoreApplication::applicationPid();
        other.host = host;
        other.machineId = machineId;
        other.bootId = "another-boot";
        other.ageSeconds = ageSeconds;
        QVERIFY(other.writeTo(lockPath(dir)));
        const QByteArray lockBytes = bytesOf(lockPath(dir));

        // Asked about, not waited for: the holder is handed to the caller, who decides.
        std::optional<CatalogueLockHolder> seen;
        CatalogueBuildOptions options;
        options.whileLocked = [&seen](const CatalogueLockHolder &holder) {
            seen = holder;
            return false;
        };
        auto refused = CatalogueBuilder::build(dir.path(), false, options);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().kind, Error::Kind::Locked);
        QVERIFY(seen.has_value());
        QVERIFY(!seen->onThisHost);
        QCOMPARE(seen->host, host);
        QCOMPARE(seen->processId, other.processId);
        // By the share's clock, a second or two later.
        QVERIFY2(seen->unrefreshedSeconds >= ageSeconds &&
                     seen->unrefreshedSeconds < ageSeconds + 30,
                 qPrintable(seen->description()));
        QVERIFY2(seen->description().endsWith(
                     QStringLiteral("; its lock was last refreshed %1 seconds ago.")
                         .arg(seen->unrefreshedSeconds)),
                 qPrintable(seen->description()));
        QVERIFY2(refused.error().message.contains("its lock is taken over once it has gone "
                                                  "unrefreshed for 60 seconds"),
                 qPrintable(refused.error().message));
        QCOMPARE(bytesOf(lockPath(dir)), lockBytes);
        QCOMPARE(runCatalogueTool({dir.path()}).status, 4);
        QCOMPARE(bytesOf(databaseFolder(dir) + "/database.mdb"), before);

        // Taking over from another holder than the one found takes nothing.
        CatalogueLockHolder someoneElse = *seen;
        someoneElse.processId += 1;
        options.takeOverFrom = someoneElse;
        QVERIFY(!CatalogueBuilder::build(dir.path(), false, options).ok());
        QCOMPARE(bytesOf(lockPath(dir)), lockBytes);

        options.takeOverFrom = seen;
        auto built = CatalogueBuilder::build(dir.path(), false, options);
        QVERIFY2(built.ok(), qPrintable(built ? QString() : built.error().message));
        QCOMPARE(built->songs, 4);
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
    }

    void aLockFileThatNamesNobodyIsNeverTakenOverUnasked()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        QVERIFY(QDir().mkpath(databaseFolder(dir)));
        touch(lockPath(dir)); // cut short by a full disk
        std::optional<CatalogueLockHolder> seen;
        CatalogueBuildOptions options;
        options.whileLocked = [&seen](const CatalogueLockHolder &holder) {
            seen = holder;
            return false;
        };
        auto refused = CatalogueBuilder::build(dir.path(), false, options);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().kind, Error::Kind::Locked);
        QVERIFY(seen && !seen->onThisHost);
        QVERIFY2(seen->description().contains("does not say who holds it"),
                 qPrintable(seen->description()));
        options.takeOverFrom = seen;
        QVERIFY(CatalogueBuilder::build(dir.path(), false, options).ok());
    }

    // Only a lock of this very computer and boot has a process to look for; any other, or one that
    // does not say whose it is (cut short, or from a share that lost its end), is stale once it has
    // gone unrefreshed for the limit by the share's clock, and then taken over without asking,
    // naming its holder.
    void aLockNotOfThisComputerIsJudgedByItsAgeAlone_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("machineId");
        QTest::addColumn<QByteArray>("bootId");
        QTest::addColumn<bool>("named");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("takenOver");
        const QString self = QSysInfo::machineHostName();
        const QByteArray machine = QSysInfo::machineUniqueId();
        const QByteArray other("0123456789abcdef0123456789abcdef");
        // The limit is 6 s here, for a refresh every half second.
        for (const auto &[age, stale] : {std::pair{qint64(1), false}, {qint64(61), true}}) {
            const QByteArray when = stale ? " unrefreshed past the limit" : " refreshed lately";
            QTest::newRow("another host" + when)
                << "nas-client-2" << other << QByteArray("b") << true << age << stale;
            // A clone of this machine, or this machine before it was started again.
            QTest::newRow("this host and machine, another boot" + when)
                << self << machine << QByteArray("an-earlier-boot") << true << age << stale;
            QTest::newRow("no machine or boot ids" + when)
                << self << QByteArray() << QByteArray() << true << age << stale;
            QTest::newRow("names nobody" + when)
                << QString() << QByteArray() << QByteArray() << false << age << stale;
        }
        QTest::newRow("another host, days old")
            << "nas-client-2" << other << QByteArray("b") << true << qint64(3 * 24 * 3600) << true;
    }

    void aLockNotOfThisComputerIsJudgedByItsAgeAlone()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, machineId);
        QFETCH(QByteArray, bootId);
        QFETCH(bool, named);
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, takenOver);
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        HandMadeLock lock;
        lock.processId = named ? deadProcessId : 0; // a process here would prove nothing
        lock.host = host;
        lock.machineId = machineId;
        lock.bootId = bootId;
        lock.ageSeconds = ageSeconds;
        if (named) {
            QVERIFY(lock.writeTo(lockPath(dir)));
        } else {
            touch(lockPath(dir));
            QVERIFY(HandMadeLock::setAge(lockPath(dir), ageSeconds));
        }
        const QByteArray lockBytes = bytesOf(lockPath(dir));
        qputenv("SKALVOR_LOCK_REFRESH_MS", "500");
        const auto unset = qScopeGuard([] { qunsetenv("SKALVOR_LOCK_REFRESH_MS"); });
        auto built = CatalogueBuilder::build(dir.path(), false); // asks nobody, waits for nobody
        if (!takenOver) {
            QVERIFY(!built.ok());
            QCOMPARE(built.error().kind, Error::Kind::Locked);
            QCOMPARE(bytesOf(lockPath(dir)), lockBytes);
            return;
        }
        QVERIFY2(built.ok(), qPrintable(built ? QString() : built.error().message));
        QCOMPARE(built->songs, 4);
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
        const QString said = built->warnings.join('\n');
        QVERIFY2(said.contains("took over the catalogue's lock"), qPrintable(said));
        QVERIFY2(said.contains(named ? "on " + host : QString("does not say who holds it")),
                 qPrintable(said));
    }

    // The holder rewrites its lock while it works, so a waiting build never finds it stale however
    // long the build takes; once let go of, the waiter takes it at once.
    void aRefreshedLockIsNeverStale()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        qputenv("SKALVOR_LOCK_REFRESH_MS", "200"); // stale after 2.4 s
        const auto unset = qScopeGuard([] { qunsetenv("SKALVOR_LOCK_REFRESH_MS"); });
        auto held = CatalogueBuilder::scan(dir.path());
        QVERIFY(held.ok());
        const QByteArray first = bytesOf(lockPath(dir));
        QTRY_VERIFY_WITH_TIMEOUT(bytesOf(lockPath(dir)) != first, 30'000);
        const QByteArray refreshed = bytesOf(lockPath(dir));
        QCOMPARE(refreshed.size(), first.size());
        QCOMPARE(refreshed.left(refreshed.lastIndexOf('\n', -2)),
                 first.left(first.lastIndexOf('\n', -2))); // only the count moved

        QElapsedTimer waited;
        waited.start();
        int waits = 0;
        CatalogueBuildOptions options;
        options.whileLocked = [&](const CatalogueLockHolder &holder) {
            ++waits;
            return holder.onThisHost && waited.elapsed() < 6000; // past the limit twice
        };
        auto refused = CatalogueBuilder::build(dir.path(), false, options);
        QVERIFY2(!refused.ok() && refused.error().kind == Error::Kind::Locked,
                 qPrintable(refused ? QString("built") : refused.error().message));
        QVERIFY(waits > 2);
        QVERIFY(held->lock->confirm().ok());
        QVERIFY(CatalogueBuilder::write(*held).ok());
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
    }

    // A build whose lock was taken over (it hung past the limit) writes nothing, says why, and
    // leaves the new holder's lock in place when it lets go.
    void aBuildThatLostItsLockWritesNothingAndLeavesTheNewLock()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        const QString catalogue = databaseFolder(dir) + "/database.mdb";
        const QByteArray before = bytesOf(catalogue);
        auto held = CatalogueBuilder::scan(dir.path());
        QVERIFY(held.ok());
        HandMadeLock newHolder;
        newHolder.processId = 4242;
        newHolder.host = "nas-client-2";
        newHolder.machineId = "0123456789abcdef0123456789abcdef";
        QVERIFY(QFile::remove(lockPath(dir)));
        QVERIFY(newHolder.writeTo(lockPath(dir)));
        const QByteArray theirs = bytesOf(lockPath(dir));

        const Result<void> confirmed = held->lock->confirm();
        QVERIFY(!confirmed.ok());
        QVERIFY2(confirmed.error().message.contains("Another build took over") &&
                     confirmed.error().message.contains("process 4242) on nas-client-2"),
                 qPrintable(confirmed.error().message));
        auto written = CatalogueBuilder::write(*held);
        QVERIFY(!written.ok());
        QCOMPARE(written.error().kind, Error::Kind::Locked);
        QCOMPARE(bytesOf(catalogue), before);
        QVERIFY(!QFileInfo::exists(catalogue + ".bak"));
        QCOMPARE(bytesOf(lockPath(dir)), theirs);
        QCOMPARE(temporariesIn(dir), QStringList());
    }

    void cancelStopsTheWait()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        auto held = CatalogueBuilder::scan(dir.path());
        QVERIFY(held.ok());
        std::atomic<bool> cancelled{false};
        int waits = 0;
        CatalogueBuildOptions options;
        options.cancelled = &cancelled;
        options.whileLocked = [&](const CatalogueLockHolder &) {
            if (++waits == 2)
                cancelled = true;
            return true;
        };
        auto stopped = CatalogueBuilder::scan(dir.path(), options);
        QVERIFY(!stopped.ok());
        QCOMPARE(stopped.error().kind, Error::Kind::Cancelled);
        QCOMPARE(waits, 2);
        QVERIFY(held->lock->held());
    }

    // Temporary files carry their builder's host and process: a build never writes or removes
    // another's, and clears only what builds of this host that have ended left.
    void temporariesAreEachBuildsOwn()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        touch(dir.path() + "/mp3/C/4.mp3");
        const QString host = hostInNames();
        const QString folder = databaseFolder(dir) + '/';
        const QStringList othersKept{
            "database.mdb.new", // a version that took no lock may be writing it
            "database.mdb.nas-client-2-1234.new", "database.mdb.bak.nas-client-2-1234.new",
            QString("database.mdb.%1-1.new").arg(host), // a live process of this host
        };
        const QStringList goneRemoved{
            QString("database.mdb.%1-%2.new").arg(host).arg(deadProcessId),
            QString("database.mdb.bak.%1-%2.new").arg(host).arg(deadProcessId),
        };
        for (const QString &name : othersKept + goneRemoved) {
            QFile file(folder + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        auto built = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(built.ok());
        QCOMPARE(built->songs, 4);
        for (const QString &name : othersKept)
            QCOMPARE(bytesOf(folder + name), name.toUtf8());
        QStringList left = temporariesIn(dir);
        std::sort(left.begin(), left.end());
        QStringList expected = othersKept;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(left, expected);
    }

    // A reader opens the catalogue without SQLite's locks: it reads on while another program
    // holds a write lock on the file, as a hung share's lock service or a writer elsewhere might.
    void aCatalogueIsReadWhileAnotherProcessLocksIt()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        const QString catalogue = databaseFolder(dir) + "/database.mdb";
        const QByteArray header = bytesOf(catalogue).left(20);
        QCOMPARE(int(header.at(18)), 1); // a rollback journal's file, never WAL's
        QCOMPARE(int(header.at(19)), 1);

        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        if (holder == 0) {
            const int fd = ::open(QFile::encodeName(catalogue).constData(), O_RDWR);
            struct flock whole = {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET; // from 0 to beyond the end: SQLite's lock bytes too
            const char said = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &said, 1);
            ::pause();
            ::_exit(0);
        }
        char said = 0;
        QCOMPARE(::read(ready[0], &said, 1), ssize_t(1));
        ::close(ready[0]);
        ::close(ready[1]);
        auto opened = openCatalogue(catalogue);
        auto artists = opened ? (*opened)->readArtists() : Result<std::vector<ArtistRow>>(Error{});
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QCOMPARE(said, 'y');
        QVERIFY2(opened.ok(), qPrintable(opened ? QString() : opened.error().message));
        QVERIFY2(artists.ok(), qPrintable(artists ? QString() : artists.error().message));
        QCOMPARE(artists->size(), 2);
    }

    // An update of a catalogue that lost rows its last build recorded cannot be made; the
    // command says how to rebuild it.
    void anInconsistentCatalogueNamesTheFullBuild()
    {
        QTemporaryDir dir;
        makeLibrary(dir);
        const QString catalogue = databaseFolder(dir) + "/database.mdb";
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(catalogue).constData(), &db), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(db, "DELETE FROM Data WHERE Path = 'A\\1.mp3'", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
        touch(dir.path() + "/mp3/A/new.mp3"); // A is read again; its rows are to go
        auto updated = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(!updated.ok());
        QCOMPARE(updated.error().kind, Error::Kind::Inconsistent);
        QVERIFY(!QFileInfo::exists(lockPath(dir)));
        QCOMPARE(temporariesIn(dir), QStringList());
        const Run tool = runCatalogueTool({dir.path()});
        QCOMPARE(tool.status, 1);
        QVERIFY2(tool.err.contains("Run again with --full"), qPrintable(tool.err));
        QCOMPARE(runCatalogueTool({"--full", dir.path()}).status, 0);
        QCOMPARE(catalogueRows(catalogue, "Total").value(0).value(0), QString("4"));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueLock)
#include "tst_cataloguelock.moc"
