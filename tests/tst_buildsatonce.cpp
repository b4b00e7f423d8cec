// Two skalvor-catalogue builds at once, one of them killed at seeded moments, round after round on
// a library that changes a little each time: every round leaves a whole catalogue that a full build
// of the library would write, or the one before it unchanged; never a mix, never a broken file.
#include "CatalogueFixtures.h"
#include "catalogue/CatalogueBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>

namespace {

constexpr quint32 seed = 20261214;
constexpr int rounds = 50;

// A folder in memory where there is one: every build syncs its files to the disk, which on a
// busy disk would make the rounds slow without testing anything more (renames are the same).
QString scratchTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString folder =
        memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return folder + QStringLiteral("/tst_buildsatonce-XXXXXX");
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

QStringList entriesBelow(const QString &folder, QDir::Filters filters)
{
    QStringList found;
    QDirIterator it(folder, filters | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// A few changes of the kinds a person makes between two updates.
void changeALittle(const QString &mp3, QRandomGenerator &random, int round)
{
    for (int n = 1 + random.bounded(3); n > 0; --n) {
        const QStringList artists = QDir(mp3).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        const QString artist = mp3 + '/' + artists.at(random.bounded(int(artists.size())));
        const QStringList tracks = entriesBelow(artist, QDir::Files);
        switch (random.bounded(5)) {
        case 0: // a track added
            touch(QStringLiteral("%1/new %2-%3.mp3").arg(artist).arg(round).arg(n));
            break;
        case 1: // a track removed
            if (!tracks.isEmpty())
                QFile::remove(tracks.at(random.bounded(int(tracks.size()))));
            break;
        case 2: // an album added
            for (int t = 0; t < 3; ++t)
                touch(QStringLiteral("%1/Album %2-%3/%4.mp3").arg(artist).arg(round).arg(n).arg(t));
            break;
        case 3: // a track renamed
            if (!tracks.isEmpty()) {
                const QString track = tracks.at(random.bounded(int(tracks.size())));
                QFile::rename(track, track.chopped(4) + QStringLiteral(" (r%1).mp3").arg(round));
            }
            break;
        default: { // an album removed, or a new artist when there is none
            const QStringList albums = QDir(artist).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (albums.isEmpty())
                touch(QStringLiteral("%1/Artist r%2/1.mp3").arg(mp3).arg(round));
            else
                QDir(artist + '/' + albums.at(random.bounded(int(albums.size()))))
                    .removeRecursively();
        }
        }
    }
}

struct Tables
{
    QList<QStringList> artists, totals, files;
    bool operator==(const Tables &) const = default;
};

Tables tablesOf(const QString &catalogue)
{
    return {catalogueRows(catalogue, "Artister"), catalogueRows(catalogue, "Total"),
            catalogueFilesByArtist(catalogue)};
}

} // namespace

class TestBuildsAtOnce : public QObject
{
    Q_OBJECT

  private slots:
    void twoBuildersOneKilledLeaveAWholeCatalogue()
    {
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QTemporaryDir dir(scratchTemplate());
        QVERIFY(dir.isValid());
        const QString mp3 = dir.path() + "/mp3";
        const QString catalogue = dir.path() + "/MP3database/database.mdb";
        for (int a = 0; a < 30; ++a) {
            const QString artist =
                QStringLiteral("%1/Artist %2").arg(mp3).arg(a, 2, 10, QChar('0'));
            for (int t = 0; t < 2; ++t)
                touch(QStringLiteral("%1/%2.mp3").arg(artist).arg(t));
            for (int album = 0; album < 2; ++album) {
                for (int t = 0; t < 4; ++t)
                    touch(QStringLiteral("%1/Album %2/%3.mp3").arg(artist).arg(album).arg(t));
            }
        }
        const QString tool = QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-catalogue");
        // Kills are spread over about twice what a whole build takes here, so that most land
        // while it runs on any machine; the outcome asked of every round does not depend on it.
        QElapsedTimer took;
        took.start();
        QProcess first;
        first.start(tool, {"--full", dir.path()});
        QVERIFY(first.waitForFinished(60'000));
        QCOMPARE(first.exitCode(), 0);
        const int killWithinUs =
            int(std::clamp<qint64>(took.nsecsElapsed() / 500, 1000, 2'000'000));

        int unchanged = 0, killedMidway = 0, refusedAsLocked = 0;
        for (int round = 0; round < rounds; ++round) {
            changeALittle(mp3, random, round);
            const QByteArray previous = bytesOf(catalogue);
            // Every other round the survivor waits for the lock; in the others it stops when the
            // victim holds it, so a round may end with the old catalogue.
            const bool survivorWaits = round % 2 == 0;
            QProcess victim, survivor;
            const bool victimFirst = random.bounded(2) == 0;
            for (QProcess *builder :
                 victimFirst ? QList{&victim, &survivor} : QList{&survivor, &victim}) {
                builder->start(tool, builder == &survivor && survivorWaits
                                         ? QStringList{"--wait", dir.path()}
                                         : QStringList{dir.path()});
                QVERIFY(builder->waitForStarted());
            }
            QThread::usleep(random.bounded(0, killWithinUs));
            victim.kill(); // SIGKILL
            QVERIFY(victim.waitForFinished(60'000));
            QVERIFY(survivor.waitForFinished(60'000));
            const QString said = QString::fromLocal8Bit(survivor.readAllStandardError());
            QCOMPARE(survivor.exitStatus(), QProcess::NormalExit);
            QVERIFY2(survivor.exitCode() == 0 || (!survivorWaits && survivor.exitCode() == 4),
                     qPrintable(QStringLiteral("round %1: status %2: %3")
                                    .arg(round)
                                    .arg(survivor.exitCode())
                                    .arg(said)));
            if (survivor.exitCode() == 4)
                ++refusedAsLocked;
            if (victim.exitStatus() == QProcess::CrashExit)
                ++killedMidway;

            const QString integrity = catalogueIntegrity(catalogue);
            QVERIFY2(integrity == "ok",
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(integrity)));
            if (survivor.exitCode() == 4 && bytesOf(catalogue) == previous) {
                ++unchanged;
                continue;
            }
            QTemporaryDir fresh(scratchTemplate());
            copyTree(mp3, fresh.path() + "/mp3");
            CatalogueBuildOptions full;
            full.full = true;
            QVERIFY(CatalogueBuilder::build(fresh.path(), true, full).ok());
            QVERIFY2(tablesOf(catalogue) == tablesOf(fresh.path() + "/MP3database/database.mdb"),
                     qPrintable(QStringLiteral("round %1: the catalogue differs from a full build")
                                    .arg(round)));
        }
        qInfo("%d rounds: the victim was killed mid-way in %d, the survivor found it holding the "
              "lock in %d, and %d left the catalogue unchanged",
              rounds, killedMidway, refusedAsLocked, unchanged);

        // What killed builds left behind, their lock and files, goes with the next build.
        QProcess last;
        last.start(tool, {dir.path()});
        QVERIFY(last.waitForFinished(60'000));
        QCOMPARE(last.exitCode(), 0);
        QCOMPARE(QDir(dir.path() + "/MP3database").entryList({"*.new", "*.lock*"}, QDir::Files),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBuildsAtOnce)
#include "tst_buildsatonce.moc"
