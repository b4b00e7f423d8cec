// The catalogue builder: what it counts, what it skips, that it never replaces a catalogue it did
// not make or one that holds much more unless told to, that it keeps the old one, that a stopped
// build changes nothing, that a build listing only changed folders writes what a full one would,
// and that a folder it cannot read keeps its rows.
#include "CatalogueFixtures.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// Empty for a file that is not there.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A build's temporary file (named after its host and process) still beside the catalogue.
bool temporaryLeftBeside(const QString &catalogue)
{
    return !QDir(QFileInfo(catalogue).path()).entryList({"*.new"}, QDir::Files).isEmpty();
}

QString catalogueIn(const QTemporaryDir &dir)
{
    return dir.path() + "/MP3database/database.mdb";
}

// The change time the catalogue recorded for a folder; 0 when none.
qint64 recordedChangeTime(const QString &catalogue, const QString &folder)
{
    for (const QStringList &row : catalogueRows(catalogue, "ScanFolders")) {
        if (row.at(0) == folder)
            return row.at(2).toLongLong();
    }
    return 0;
}

// Sets a folder's modification time as rsync -a does. Its change time must move away from the one
// the catalogue recorded, which within one tick of the file system's clock it would not, and no
// walk could tell: so it is set again until it has.
bool putTimeBack(const QString &mp3, const QString &folder, time_t when)
{
    const qint64 recorded =
        recordedChangeTime(QFileInfo(mp3).path() + "/MP3database/database.mdb", folder);
    const QByteArray path = QFile::encodeName(mp3 + '/' + folder);
    const timespec times[2] = {{when, 0}, {when, 0}};
    for (;;) {
        struct stat info;
        if (::utimensat(AT_FDCWD, path.constData(), times, 0) != 0 ||
            ::stat(path.constData(), &info) != 0)
            return false;
        if (qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec != recorded)
            return true;
        ::usleep(1000);
    }
}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isSymLink())
            QFile::link(it.fileInfo().symLinkTarget(), target);
        else if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// A small library whose catalogue was built and whose folders have been at rest since.
void makeRestingLibrary(const QString &root)
{
    for (const char *f : {"A/1.mp3", "A/Gold/2.mp3", "A/Gold/3.mp3", "A/notes.txt", "B/x.mp3",
                          "B/Live/Disc 1/y.mp3", "C/z.mp3"})
        touch(root + "/mp3/" + f);
    // Names the catalogue's paths cannot hold: skipped with a warning by every build, full or not.
    for (const char *f : {"A/Gold/back\\slash.mp3", "B/Odd\\Album/o.mp3", "D\\E/d.mp3"})
        touch(root + "/mp3/" + f);
    // Enough artists that a second thread walks the later half.
    for (int i = 0; i < 70; ++i)
        touch(root + QString("/mp3/Filler %1/f.mp3").arg(i, 2, 10, QChar('0')));
    ageFolders(root + "/mp3");
    if (!CatalogueBuilder::build(root, false).ok())
        qFatal("the first build of the fixture failed");
}

// Mounts a folder elsewhere for the test's length, and unmounts it whatever the outcome.
struct Mount
{
    QString at;
    bool mounted = false;
    Mount(const QStringList &arguments, const QString &where) : at(where)
    {
        mounted = QProcess::execute(QStringLiteral("mount"), arguments + QStringList{at}) == 0;
    }
    ~Mount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {at});
    }
};

struct Run
{
    int status = -1;
    QString out, err;
};

// run-unprivileged.sh hands over a copy it can reach as another user.
QString catalogueTool()
{
    const QString copy = qEnvironmentVariable("SKALVOR_CATALOGUE_TOOL");
    return copy.isEmpty() ? QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-catalogue") : copy;
}

Run runCatalogueTool(const QStringList &arguments)
{
    QProcess process;
    process.start(catalogueTool(), arguments);
    if (!process.waitForFinished(60'000))
        qFatal("skalvor-catalogue did not finish: %s", qPrintable(process.errorString()));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Gives a folder back its permissions whatever the test's outcome, so that it can be removed.
struct Unreadable
{
    QByteArray path;
    explicit Unreadable(const QString &folder) : path(QFile::encodeName(folder))
    {
        ::chmod(path.constData(), 0);
    }
    ~Unreadable() { ::chmod(path.constData(), 0755); }
};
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
        auto summary = CatalogueBuilder::build(dir.path(), false);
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
        auto summary = CatalogueBuilder::build(dir.path(), false);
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
        const QByteArray access = bytesOf(path);
        auto looked = CatalogueBuilder::scan(dir.path());
        QVERIFY(looked.ok());
        QVERIFY(looked->replacesForeignCatalogue);
        QCOMPARE(looked->previousSongs, 14045); // its Total row
        QVERIFY(looked->muchEmptier.contains("holds 14045"));
        looked->lock->release(); // a scan holds the catalogue's lock until written or dropped
        auto refused = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().kind, Error::Kind::Refused);
        QVERIFY(refused.error().message.contains("--force"));
        QCOMPARE(QFileInfo(path).size(), 155648);

        auto built = CatalogueBuilder::build(dir.path(), true);
        QVERIFY(built.ok());
        QCOMPARE(QFileInfo(built->backupPath).size(), 155648);
        QVERIFY(bytesOf(built->backupPath) == access);
        QVERIFY((*openCatalogue(path))->readArtists()->size() == 1);
        // Rebuilding its own catalogue needs no force, and the Windows catalogue kept the first
        // time is moved aside rather than replaced by a backup of the one made since.
        const QByteArray ours = bytesOf(path);
        auto rebuilt = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(rebuilt.ok());
        QVERIFY(bytesOf(path + ".bak") == ours);
        QVERIFY(bytesOf(path + ".windows.bak") == access);
        QVERIFY(rebuilt->warnings.join('\n').contains("database.mdb.windows.bak"));
        QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
        QVERIFY(bytesOf(path + ".windows.bak") == access);

        auto missing = CatalogueBuilder::build(dir.path() + "/nowhere", false);
        QVERIFY(!missing.ok() && missing.error().message.contains("nowhere/mp3"));
    }

    // A share or disk that is not mounted looks like an empty music folder; building from it
    // would throw the catalogue away.
    void refusesAScanMuchEmptierThanTheCatalogue_data()
    {
        QTest::addColumn<QString>("previous"); // none, own (4 songs) or unreadable
        QTest::addColumn<bool>("artistFolder");
        QTest::addColumn<int>("songsLeft");
        QTest::addColumn<int>("previousSongs");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no catalogue yet, no artist folder") << "none" << false << 0 << -1 << false;
        QTest::newRow("no artist folder") << "own" << false << 0 << 4 << true;
        QTest::newRow("an artist folder without songs") << "own" << true << 0 << 4 << true;
        QTest::newRow("fewer than half the songs") << "own" << true << 1 << 4 << true;
        QTest::newRow("half the songs") << "own" << true << 2 << 4 << false;
        QTest::newRow("all the songs, a plain rebuild") << "own" << true << 4 << 4 << false;
        QTest::newRow("unreadable catalogue, no artist folder")
            << "unreadable" << false << 0 << -1 << true;
        QTest::newRow("unreadable catalogue, an artist folder")
            << "unreadable" << true << 0 << -1 << false;
    }

    void refusesAScanMuchEmptierThanTheCatalogue()
    {
        QFETCH(QString, previous);
        QFETCH(bool, artistFolder);
        QFETCH(int, songsLeft);
        QFETCH(int, previousSongs);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3";
        const QStringList tracks{"/A/1.mp3", "/A/2.mp3", "/A/Gold/3.mp3", "/A/Gold/4.mp3"};
        for (const QString &track : tracks)
            touch(mp3 + track);
        const QString path = catalogueIn(dir);
        if (previous == "own") {
            QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
        } else if (previous == "unreadable") {
            QVERIFY(QDir().mkpath(dir.path() + "/MP3database"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(200, 'x'));
        }
        for (qsizetype i = songsLeft; i < tracks.size(); ++i)
            QVERIFY(QFile::remove(mp3 + tracks.at(i)));
        if (!artistFolder)
            QVERIFY(QDir(mp3 + "/A").removeRecursively());
        const QByteArray old = bytesOf(path);

        auto scan = CatalogueBuilder::scan(dir.path());
        QVERIFY(scan.ok());
        QCOMPARE(scan->previousSongs, previousSongs);
        QVERIFY(!scan->replacesForeignCatalogue);
        QCOMPARE(!scan->muchEmptier.isEmpty(), refused);
        scan->lock->release(); // a scan holds the catalogue's lock until written or dropped

        auto built = CatalogueBuilder::build(dir.path(), false);
        if (refused) {
            QVERIFY(!built.ok());
            const Error &error = built.error();
            QCOMPARE(error.kind, Error::Kind::Refused);
            QVERIFY2(error.message.contains(QDir::toNativeSeparators(mp3)),
                     qPrintable(error.message));
            QVERIFY(error.message.contains("network share or a disk may not be mounted"));
            if (previous == "own") {
                QVERIFY2(error.message.contains(QString("found %1 songs").arg(songsLeft)) &&
                             error.message.contains("holds 4"),
                         qPrintable(error.message));
            }
            QVERIFY(bytesOf(path) == old);
            QVERIFY(!QFile::exists(path + ".bak"));
            QVERIFY(!temporaryLeftBeside(path));
            built = CatalogueBuilder::build(dir.path(), true);
        }
        QVERIFY(built.ok());
        QVERIFY(!temporaryLeftBeside(path));
        QCOMPARE((*openCatalogue(path))->readTotals()->songs, QString::number(songsLeft));
        if (previous == "none") {
            QVERIFY(built->backupPath.isEmpty());
            QVERIFY(!QFile::exists(path + ".bak"));
        } else {
            QCOMPARE(built->backupPath, path + ".bak");
            QVERIFY(bytesOf(path + ".bak") == old);
        }
    }

    void aStoppedBuildChangesNothing_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("an update") << false;
        // A full build writes the new file while it reads the folders.
        QTest::newRow("a full build") << true;
    }

    void aStoppedBuildChangesNothing()
    {
        QFETCH(bool, full);
        QTemporaryDir dir;
        for (const char *track : {"/mp3/A/1.mp3", "/mp3/B/x/2.mp3", "/mp3/C/3.mp3"})
            touch(dir.path() + track);
        QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
        touch(dir.path() + "/mp3/D/4.mp3");
        const QString path = catalogueIn(dir);
        const QByteArray old = bytesOf(path);
        QFile::remove(path + ".bak");

        std::atomic<bool> stop{false};
        CatalogueBuildOptions options;
        options.full = full;
        options.cancelled = &stop;
        options.progress = [&stop](const CatalogueBuildProgress &progress) {
            if (progress.folders == 2)
                stop = true;
        };
        auto stopped = CatalogueBuilder::build(dir.path(), false, options);
        QVERIFY(!stopped.ok());
        QCOMPARE(stopped.error().kind, Error::Kind::Cancelled);
        QVERIFY(bytesOf(path) == old);
        QVERIFY(!temporaryLeftBeside(path));
        QVERIFY(!QFile::exists(path + ".bak"));

        // Stopped after the scan, as the window may between the question and the write.
        CatalogueBuildOptions scanOptions;
        scanOptions.full = full;
        auto scan = CatalogueBuilder::scan(dir.path(), scanOptions);
        QVERIFY(scan.ok());
        QCOMPARE(scan->summary.songs, 4);
        QVERIFY(bytesOf(path) == old);
        const std::atomic<bool> stoppedBeforeWrite{true};
        auto written = CatalogueBuilder::write(*scan, &stoppedBeforeWrite);
        QVERIFY(!written.ok());
        QCOMPARE(written.error().kind, Error::Kind::Cancelled);
        QVERIFY(bytesOf(path) == old);
        QVERIFY(!temporaryLeftBeside(path));
        QVERIFY(!QFile::exists(path + ".bak"));

        // Declined at the question: the scan is dropped without being written.
        {
            auto declined = CatalogueBuilder::scan(dir.path(), scanOptions);
            QVERIFY(declined.ok());
        }
        QVERIFY(bytesOf(path) == old);
        QVERIFY(!temporaryLeftBeside(path));
        QVERIFY(!QFile::exists(path + ".bak"));
        QVERIFY(!QFile::exists(path + ".lock"));
    }

    void reportsProgressFolderByFolder()
    {
        QTemporaryDir dir;
        for (const char *f :
             {"ABBA/a.mp3", "ABBA/notes.txt", "ABBA/Gold/b.mp3", "ABBA/Gold/c.mp3", "zappa/z.mp3"})
            touch(dir.path() + "/mp3/" + f);
        QVERIFY(QDir().mkpath(dir.path() + "/mp3/Blue"));
        QList<int> folders, files;
        QStringList artists;
        CatalogueBuildOptions options;
        options.progress = [&](const CatalogueBuildProgress &progress) {
            folders << progress.folders;
            files << progress.files;
            artists << progress.artist;
        };
        QVERIFY(CatalogueBuilder::scan(dir.path(), options).ok());
        QCOMPARE(folders, QList<int>({1, 2, 3, 4}));
        QCOMPARE(files, QList<int>({1, 3, 3, 4})); // an artist's own folder before its albums
        QCOMPARE(artists, QStringList({"ABBA", "ABBA", "Blue", "zappa"}));
    }

    // The builder sorts plain ASCII names by their bytes; its order must stay the one the plain
    // rule gives (case-insensitive, ties by case), also beside names that are not ASCII.
    void sortsAsThePlainCaseInsensitiveRule()
    {
        QTemporaryDir dir;
        const QStringList names{"a",      "A",      "b",    "_",         "[",  "\u00e9",
                                "\u00c9", "e",      "E",    "z",         "ab", "a b",
                                "\u00c6", "\u00ff", "Gold", "gold live", "~"};
        const QString mp3 = dir.path() + "/mp3/";
        QStringList paths;
        for (const QString &artist : names) {
            for (const QString &track : names) {
                touch(mp3 + "M/" + artist + "/" + track + ".mp3");
                paths << "M\\" + artist + "\\" + track + ".mp3";
            }
            touch(mp3 + artist + "/x.mp3");
        }
        auto plain = [](const QString &a, const QString &b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        };
        std::sort(paths.begin(), paths.end(), plain);
        QStringList artists = names;
        artists << "M";
        std::sort(artists.begin(), artists.end(), plain);

        QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
        QStringList written, writtenArtists;
        for (const QStringList &row : catalogueRows(catalogueIn(dir), "Data")) {
            if (row.at(3) == "M")
                written << row.at(2);
        }
        for (const QStringList &row : catalogueRows(catalogueIn(dir), "Artister"))
            writtenArtists << row.at(1);
        QCOMPARE(written, paths);
        QCOMPARE(writtenArtists, artists);
    }

    // An artist whose names are all ASCII is sorted on lowered copies of its paths; seeded random
    // names from the characters on either side of the capitals and of "\\" must come out in the
    // plain rule's order all the same, as they did from the artist with names that are not ASCII.
    void sortsPlainAsciiNamesAsThePlainRule()
    {
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3/";
        const QString alphabet = QStringLiteral("aAbBzZ_[]^` @~0");
        QRandomGenerator random(20261214);
        const auto name = [&] {
            QString made;
            for (int i = 1 + int(random.bounded(3)); i > 0; --i)
                made += alphabet.at(int(random.bounded(alphabet.size())));
            return made.trimmed().isEmpty() ? QStringLiteral("x") : made.trimmed();
        };
        QStringList paths;
        for (int i = 0; i < 400; ++i) {
            QString within = name();
            if (random.bounded(2))
                within += "/" + name();
            const QString track = name() + ".mp3";
            if (QFileInfo::exists(mp3 + "P/" + within + "/" + track))
                continue;
            touch(mp3 + "P/" + within + "/" + track);
            paths << "P\\" + QString(within).replace('/', '\\') + "\\" + track;
        }
        std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });

        QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
        QStringList written;
        for (const QStringList &row : catalogueRows(catalogueIn(dir), "Data"))
            written << row.at(2);
        QCOMPARE(written, paths);
    }

    // Each change as a few words: "touch PATH", "remove PATH", "rename FROM TO".
    void anUpdateWritesWhatAFullBuildWrites_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("listed"); // folders whose entries had to be read again
        QTest::newRow("nothing changed") << QStringList{} << 0;
        QTest::newRow("a track added to an album") << QStringList{"touch A/Gold/4.mp3"} << 1;
        QTest::newRow("a track added deep down") << QStringList{"touch B/Live/Disc 1/w.mp3"} << 1;
        QTest::newRow("an album added") << QStringList{"touch A/New/5.mp3"} << 2;
        QTest::newRow("an artist added before the others") << QStringList{"touch 0/9.mp3"} << 2;
        QTest::newRow("a track removed") << QStringList{"remove A/Gold/3.mp3"} << 1;
        QTest::newRow("an album's last track removed")
            << QStringList{"remove B/Live/Disc 1/y.mp3"} << 1;
        QTest::newRow("an album removed") << QStringList{"remove B/Live"} << 1;
        QTest::newRow("an artist removed") << QStringList{"remove C"} << 1;
        QTest::newRow("a track added in the later half")
            << QStringList{"touch Filler 69/g.mp3"} << 1;
        QTest::newRow("an artist of the later half removed")
            << QStringList{"remove Filler 60"} << 1;
        QTest::newRow("a track renamed") << QStringList{"rename A/1.mp3 A/one.MP3"} << 1;
        QTest::newRow("a track renamed away from .mp3")
            << QStringList{"rename A/1.mp3 A/1.txt"} << 1;
        QTest::newRow("an album renamed") << QStringList{"rename A/Gold A/Guld"} << 2;
        QTest::newRow("an artist renamed into another's place")
            << QStringList{"remove C", "rename B C"} << 5;
        QTest::newRow("an album moved to another artist")
            << QStringList{"rename A/Gold C/Gold"} << 3;
        QTest::newRow("a hidden folder and a folder link added")
            << QStringList{"touch A/.hidden/h.mp3", "link A/Gold B/GoldLink"} << 2;
        // rsync -a and cp -a put a folder's modification time back; its change time moves.
        QTest::newRow("a track added, its folder's time put back as rsync does")
            << QStringList{"touch A/Gold/4.mp3", "restore A/Gold"} << 1;
        QTest::newRow("a folder's time set further back") << QStringList{"backdate A/Gold"} << 1;
        QTest::newRow("a track removed, the artist's time put back")
            << QStringList{"remove C/z.mp3", "restore C"} << 1;
        // What a link leads to may appear (a disk mounted) while the folder's times stand still.
        QTest::newRow("a link to an artist folder that appears later")
            << QStringList{"link ../elsewhere/Guest Guest", "update",
                           "touch ../elsewhere/Guest/g.mp3"}
            << 2;
        QTest::newRow("a link to a track that appears later")
            << QStringList{"link ../elsewhere/t.mp3 A/Gold/t.mp3", "update",
                           "touch ../elsewhere/t.mp3"}
            << 1;
        QTest::newRow("a folder holding a link, nothing changed since")
            << QStringList{"link A/1.mp3 C/one.mp3", "update"} << 1;
        // Rows that an earlier update moved to the end are found there again.
        QTest::newRow("updates in a row")
            << QStringList{"touch A/Gold/4.mp3", "update", "touch A/Gold/5.mp3",  "remove C",
                           "touch 0/9.mp3",      "update", "remove A/Gold/4.mp3", "touch C/c.mp3"}
            << 3;
    }

    void anUpdateWritesWhatAFullBuildWrites()
    {
        QFETCH(QStringList, changes);
        QFETCH(int, listed);
        QTemporaryDir dir;
        makeRestingLibrary(dir.path());
        const QString mp3 = dir.path() + "/mp3/";
        int updates = 0;
        for (const QString &change : changes) {
            const QStringList words = change.split(' ');
            const QString what = words.first();
            // Names hold spaces; the second path of rename and link has none.
            const bool onePath =
                what == "touch" || what == "remove" || what == "restore" || what == "backdate";
            const QString path = mp3 + change.section(' ', 1, onePath ? -1 : -2);
            if (what == "update") {
                // Another time than before, or the changes would look undone.
                ageFolders(mp3, 1'600'000'000 + 1000 * ++updates);
                QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
            } else if (what == "touch") {
                touch(path);
            } else if (what == "restore" || what == "backdate") {
                // The fixture's time, or one before it.
                const time_t when = what == "restore" ? 1'600'000'000 : 1'500'000'000;
                QVERIFY(putTimeBack(mp3, change.section(' ', 1), when));
            } else if (what == "remove") {
                QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively()
                                                : QFile::remove(path));
            } else if (what == "rename") {
                QVERIFY(QDir().rename(path, mp3 + words.last()));
            } else {
                QVERIFY(QFile::link(path, mp3 + words.last()));
            }
        }
        auto updated = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(updated.ok());
        QCOMPARE(updated->foldersListed, listed);

        QTemporaryDir fresh;
        copyTree(dir.path() + "/mp3", fresh.path() + "/mp3");
        auto full = CatalogueBuilder::build(fresh.path(), false);
        QVERIFY(full.ok());
        QVERIFY(full->foldersListed > listed);
        for (const char *table : {"Artister", "Total"})
            QCOMPARE(catalogueRows(catalogueIn(dir), table),
                     catalogueRows(catalogueIn(fresh), table));
        QCOMPARE(catalogueFilesByArtist(catalogueIn(dir)),
                 catalogueFilesByArtist(catalogueIn(fresh)));
        QVERIFY(!catalogueFilesByArtist(catalogueIn(fresh)).isEmpty());
        QCOMPARE(updated->warnings.replaceInStrings(dir.path(), "ROOT"),
                 full->warnings.replaceInStrings(fresh.path(), "ROOT"));
    }

    // An update that finds nothing changed leaves the catalogue file alone (on a share, writing it
    // again would cost more than the whole walk); the first change is written as before.
    void anUpdateFindingNothingChangedWritesNothing()
    {
        QTemporaryDir dir;
        makeRestingLibrary(dir.path());
        const QString catalogue = catalogueIn(dir);
        QFile::remove(catalogue + ".bak");
        struct stat before, after;
        QVERIFY(::stat(QFile::encodeName(catalogue).constData(), &before) == 0);
        auto unchanged = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(unchanged.ok());
        QCOMPARE(unchanged->foldersListed, 0);
        QCOMPARE(unchanged->songs, 76);
        QVERIFY(unchanged->backupPath.isEmpty());
        QVERIFY(::stat(QFile::encodeName(catalogue).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QVERIFY(!QFile::exists(catalogue + ".bak"));
        QVERIFY(!QFile::exists(catalogue + ".new"));

        touch(dir.path() + "/mp3/C/new.mp3");
        auto changed = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(changed.ok());
        QCOMPARE(changed->songs, 77);
        QCOMPARE(changed->backupPath, catalogue + ".bak");
        QVERIFY(::stat(QFile::encodeName(catalogue).constData(), &after) == 0);
        QVERIFY(after.st_ino != before.st_ino);
    }

    // A folder is known by its path: the library reached through another mount (another device
    // number, as FUSE, NFS and a disk plugged in again give) is not listed again, and a change
    // made through it is found.
    void anotherMountOfTheLibraryIsNotListedAgain_data()
    {
        QTest::addColumn<QStringList>("mount");
        QTest::addColumn<int>("listedAfterATrack");
        QTest::newRow("bind mount") << QStringList{"--bind"} << 1;
        // A change through an overlay copies the folders on its way up into the upper layer,
        // with new change times: mp3, B and B/Live are listed again beside Disc 1.
        QTest::newRow("overlay, another device number")
            << QStringList{"-t", "overlay", "overlay", "-o"} << 4;
    }

    void anotherMountOfTheLibraryIsNotListedAgain()
    {
        QFETCH(QStringList, mount);
        QFETCH(int, listedAfterATrack);
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir dir;
        const QString library = dir.path() + "/library";
        makeRestingLibrary(library);
        QVERIFY(QDir().mkpath(dir.path() + "/upper") && QDir().mkpath(dir.path() + "/work") &&
                QDir().mkpath(dir.path() + "/mounted"));
        QStringList arguments = mount;
        if (mount.contains("overlay")) {
            arguments << QStringLiteral("lowerdir=%1,upperdir=%2/upper,workdir=%2/work")
                             .arg(library, dir.path());
        } else {
            arguments << library;
        }
        const Mount mounted(arguments, dir.path() + "/mounted");
        if (!mounted.mounted)
            QSKIP("this system does not allow that mount");
        const QString other = mounted.at;
        struct stat there, here;
        QVERIFY(::stat(QFile::encodeName(library + "/mp3/A").constData(), &here) == 0);
        QVERIFY(::stat(QFile::encodeName(other + "/mp3/A").constData(), &there) == 0);
        QCOMPARE(there.st_mtim.tv_nsec, here.st_mtim.tv_nsec);

        auto unchanged = CatalogueBuilder::build(other, false);
        QVERIFY(unchanged.ok());
        QCOMPARE(unchanged->foldersListed, 0);
        touch(other + "/mp3/B/Live/Disc 1/new.mp3");
        auto updated = CatalogueBuilder::build(other, false);
        QVERIFY(updated.ok());
        QCOMPARE(updated->foldersListed, listedAfterATrack);

        QTemporaryDir fresh;
        copyTree(other + "/mp3", fresh.path() + "/mp3");
        QVERIFY(CatalogueBuilder::build(fresh.path(), false).ok());
        const QString catalogue = other + "/MP3database/database.mdb";
        for (const char *table : {"Artister", "Total"})
            QCOMPARE(catalogueRows(catalogue, table), catalogueRows(catalogueIn(fresh), table));
        QCOMPARE(catalogueFilesByArtist(catalogue), catalogueFilesByArtist(catalogueIn(fresh)));
    }

    // A catalogue written before change times were recorded (its folders recorded with device and
    // inode) is updated, not listed again in full, even when those numbers no longer match; its
    // records then take the new layout, and change times count from there on.
    void aCatalogueOfTheEarlierLayoutIsUpdatedNotListedAgain()
    {
        QTemporaryDir dir;
        makeRestingLibrary(dir.path());
        const QString catalogue = catalogueIn(dir);
        const qsizetype foldersBefore = catalogueRows(catalogue, "ScanFolders").size();
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(catalogue).constData(), &db), SQLITE_OK);
            const char *earlierLayout =
                "CREATE TABLE Earlier (Path TEXT NOT NULL, Device INTEGER NOT NULL, Inode INTEGER "
                "NOT NULL, Modified INTEGER NOT NULL, Tracks TEXT NOT NULL, TrackCount INTEGER NOT "
                "NULL, BackslashTracks INTEGER NOT NULL, SubFolders TEXT NOT NULL, "
                "UndecodableFolders TEXT NOT NULL, UndecodableTracks TEXT NOT NULL);"
                "INSERT INTO Earlier SELECT Path, 12345, rowid + 777, Modified, Tracks, "
                "TrackCount, "
                "BackslashTracks, SubFolders, UndecodableFolders, UndecodableTracks FROM "
                "ScanFolders ORDER BY rowid;"
                "DROP TABLE ScanFolders; ALTER TABLE Earlier RENAME TO ScanFolders;"
                "PRAGMA user_version=2;";
            const int converted = sqlite3_exec(db, earlierLayout, nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(converted, SQLITE_OK);
        }
        const QList<QStringList> dataBefore = catalogueRows(catalogue, "Data");
        const QString mp3 = dir.path() + "/mp3";
        touch(mp3 + "/A/Gold/4.mp3");
        const timespec later[2] = {{1'600'000'100, 0}, {1'600'000'100, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(mp3 + "/A/Gold").constData(), later, 0) ==
                0);
        auto updated = CatalogueBuilder::build(dir.path(), false);
        QVERIFY(updated.ok());
        QCOMPARE(updated->foldersListed, 1);
        // Unchanged artists kept their rows: the file was changed where it lay, not rewritten.
        const QList<QStringList> dataAfter = catalogueRows(catalogue, "Data");
        QCOMPARE(dataAfter.size(), dataBefore.size() + 1);
        for (const QStringList &row : dataBefore) {
            if (row.at(3) != "A")
                QVERIFY2(dataAfter.contains(row), qPrintable(row.join(',')));
        }
        QCOMPARE(catalogueRows(catalogue, "pragma_user_version"), QList<QStringList>{{"3"}});
        QCOMPARE(catalogueRows(catalogue, "ScanFolders").size(), foldersBefore);
        QVERIFY(recordedChangeTime(catalogue, "C") > 0);

        // Change times count from now on: a time put back is seen.
        QCOMPARE(CatalogueBuilder::build(dir.path(), false)->foldersListed, 0);
        QVERIFY(putTimeBack(mp3, "A/Gold", 1'600'000'000));
        QCOMPARE(CatalogueBuilder::build(dir.path(), false)->foldersListed, 1);
        QCOMPARE(CatalogueBuilder::build(dir.path(), false)->foldersListed, 0);
        touch(mp3 + "/C/new.mp3");
        QVERIFY(putTimeBack(mp3, "C", 1'600'000'000));
        QCOMPARE(CatalogueBuilder::build(dir.path(), false)->foldersListed, 1);

        QTemporaryDir fresh;
        copyTree(mp3, fresh.path() + "/mp3");
        QVERIFY(CatalogueBuilder::build(fresh.path(), false).ok());
        for (const char *table : {"Artister", "Total"})
            QCOMPARE(catalogueRows(catalogue, table), catalogueRows(catalogueIn(fresh), table));
        QCOMPARE(catalogueFilesByArtist(catalogue), catalogueFilesByArtist(catalogueIn(fresh)));
    }

    // A share that drops or a folder whose permissions changed must not look emptied: what the
    // catalogue held of it stays, and the tool says which folder and fails.
    void anUnreadableFolderKeepsItsRows_data()
    {
        QTest::addColumn<bool>("earlierCatalogue");
        QTest::addColumn<bool>(
            "changedMeanwhile");        // its entries changed before it became unreadable
        QTest::addColumn<bool>("full"); // every folder listed, as with --full
        QTest::newRow("unchanged since the last build") << true << false << false;
        QTest::newRow("changed since the last build") << true << true << false;
        QTest::newRow("no catalogue yet") << false << false << false;
        QTest::newRow("a full build") << true << false << true;
    }

    void anUnreadableFolderKeepsItsRows()
    {
        QFETCH(bool, earlierCatalogue);
        QFETCH(bool, changedMeanwhile);
        QFETCH(bool, full);
        if (::geteuid() == 0)
            QSKIP("root reads every folder; tests/run-unprivileged.sh runs this as another user");
        QTemporaryDir dir;
        const QString mp3 = dir.path() + "/mp3/";
        makeRestingLibrary(dir.path());
        const QString catalogue = catalogueIn(dir);
        if (!earlierCatalogue)
            QVERIFY(QFile::remove(catalogue));
        if (changedMeanwhile)
            touch(mp3 + "A/Gold/later.mp3");
        touch(mp3 + "C/new.mp3"); // the rest of the update goes ahead
        {
            Unreadable gold(mp3 + "A/Gold");
            CatalogueBuildOptions options;
            options.full = full;
            auto scan = CatalogueBuilder::scan(dir.path(), options);
            QVERIFY(scan.ok());
            QCOMPARE(scan->summary.unreadableFolders, QStringList{mp3 + "A/Gold"});
            QVERIFY(scan->summary.warnings.join('\n').contains(mp3 + "A/Gold"));
            scan->lock->release(); // a scan holds the catalogue's lock until written or dropped

            const Run run = runCatalogueTool(full ? QStringList{"--full", dir.path()}
                                                  : QStringList{dir.path()});
            QCOMPARE(run.status, 3);
            QVERIFY2(run.err.contains("could not read the folder " + mp3 + "A/Gold"),
                     qPrintable(run.err));
        }
        QStringList paths;
        for (const QStringList &row : catalogueRows(catalogue, "Data")) {
            if (!row.at(3).startsWith("Filler"))
                paths << row.at(2);
        }
        const QStringList kept{
            "A\\1.mp3", "A\\Gold\\2.mp3", "A\\Gold\\3.mp3", "B\\Live\\Disc 1\\y.mp3",
            "B\\x.mp3", "C\\new.mp3",     "C\\z.mp3"};
        const QStringList none{"A\\1.mp3", "B\\Live\\Disc 1\\y.mp3", "B\\x.mp3", "C\\new.mp3",
                               "C\\z.mp3"};
        QCOMPARE(paths, earlierCatalogue ? kept : none);

        // Readable again, it is read again: even unchanged, it was never taken as emptied.
        const Run again = runCatalogueTool({dir.path()});
        QCOMPARE(again.status, 0);
        QCOMPARE(catalogueRows(catalogue, "Data").size(), 70 + (changedMeanwhile ? 8 : 7));
    }

    void commandLineRefusesUnlessForced()
    {
        QTemporaryDir dir;
        touch(dir.path() + "/mp3/A/1.mp3");
        QVERIFY(CatalogueBuilder::build(dir.path(), false).ok());
        QVERIFY(QDir(dir.path() + "/mp3/A").removeRecursively());
        const QString path = catalogueIn(dir);
        const QByteArray old = bytesOf(path);
        QFile::remove(path + ".bak");

        auto run = [&](const QStringList &arguments) {
            QProcess process;
            process.start(catalogueTool(), arguments);
            if (!process.waitForFinished(60'000))
                qFatal("skalvor-catalogue did not finish: %s", qPrintable(process.errorString()));
            return std::make_tuple(process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                : -1,
                                   QString::fromLocal8Bit(process.readAllStandardOutput()),
                                   QString::fromLocal8Bit(process.readAllStandardError()));
        };
        auto [refusedStatus, refusedOut, refusedErr] = run({dir.path()});
        QCOMPARE(refusedStatus, 1);
        QVERIFY2(refusedErr.contains(dir.path() + "/mp3") && refusedErr.contains("--force"),
                 qPrintable(refusedErr));
        QVERIFY(bytesOf(path) == old);
        QVERIFY(!QFile::exists(path + ".bak"));

        auto [forcedStatus, forcedOut, forcedErr] = run({"--force", dir.path()});
        QCOMPARE(forcedStatus, 0);
        QVERIFY2(forcedOut.contains("kept as " + path + ".bak"), qPrintable(forcedOut));
        QVERIFY(bytesOf(path + ".bak") == old);
        QCOMPARE((*openCatalogue(path))->readTotals()->songs, QString("0"));
    }
};

QTEST_APPLESS_MAIN(TestCatalogueBuilder)
#include "tst_cataloguebuilder.moc"
