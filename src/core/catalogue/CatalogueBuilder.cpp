// CatalogueBuilder: the scan of the mp3 folder, the look at the catalogue it would replace, and
// the write that keeps the old catalogue as a backup before the new one takes its place.
#include "catalogue/CatalogueBuilder.h"

#include "catalogue/CatalogueEngine.h"
#include "files/UndecodableNames.h"
#include "library/LibraryLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

struct CatalogueScannedArtists
{
    struct Artist
    {
        QString name;
        int songs = 0;
        int albums = 0;
        QList<QPair<QString, QString>> files; // filnavn, Path
    };
    std::vector<Artist> artists;
};

namespace {

using ArtistScan = CatalogueScannedArtists::Artist;

bool isTrack(const QString &name)
{
    return name.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
}

bool isCancelled(const std::atomic<bool> *cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

Error cancelledError(const QString &cataloguePath)
{
    return Error{QStringLiteral("The catalogue build was stopped before it finished; the "
                                "catalogue %1 is unchanged.")
                     .arg(QDir::toNativeSeparators(cataloguePath)),
                 Error::Kind::Cancelled};
}

// Names Qt cannot reach (not valid UTF-8) are named, never skipped silently.
void warnUndecodable(const QString &folder, QStringList &warnings, bool &any)
{
    for (const UndecodableName &entry : UndecodableNames::in(folder)) {
        if (entry.isFolder || (entry.isFile && isTrack(entry.shown))) {
            warnings << QStringLiteral("skipped the %1 %2/%3: its name is not valid UTF-8")
                            .arg(entry.isFolder ? QStringLiteral("folder") : QStringLiteral("file"),
                                 folder, entry.shown);
            any = true;
        }
    }
}

// What is carried from folder to folder while one scan runs.
struct ScanState
{
    const CatalogueBuildOptions &options;
    CatalogueBuildProgress progress;
    QStringList &warnings;
    bool anyUndecodable = false;
};

// Folder by folder, so that progress and cancelling come between folders. Hidden folders and
// links to folders are not entered: a link could lead back up and count songs twice.
bool scanArtist(const QString &mp3Folder, const QString &artist, ScanState &state, ArtistScan &scan)
{
    scan = ArtistScan{artist, 0, 0, {}};
    const QDir mp3(mp3Folder);
    const QString artistFolder = mp3Folder + u'/' + artist;
    QSet<QString> albumFolders;
    QList<QPair<QString, QString>> found;
    QStringList pending{artistFolder};
    state.progress.artist = artist;
    const int filesBefore = state.progress.files;
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        bool holdsTracks = false;
        for (const QFileInfo &info : entries) {
            if (info.isDir()) {
                if (!info.isSymLink())
                    pending.append(info.filePath());
                continue;
            }
            if (!isTrack(info.fileName()))
                continue;
            const QString relative = mp3.relativeFilePath(info.filePath());
            if (relative.contains(u'\\')) {
                state.warnings << QStringLiteral("skipped %1: a name with \"\\\" cannot be "
                                                 "addressed by the catalogue's paths")
                                      .arg(info.filePath());
                continue;
            }
            QString path = relative;
            path.replace(u'/', u'\\');
            found.append({info.fileName(), path});
            holdsTracks = true;
        }
        if (holdsTracks && folder != artistFolder)
            albumFolders.insert(folder);
        warnUndecodable(folder, state.warnings, state.anyUndecodable);
        ++state.progress.folders;
        state.progress.files = filesBefore + int(found.size());
        if (state.options.progress)
            state.options.progress(state.progress);
        if (isCancelled(state.options.cancelled))
            return false;
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        const int c = a.second.compare(b.second, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    scan.files = found;
    scan.songs = int(found.size());
    scan.albums = int(albumFolders.size());
    return true;
}

bool isSqliteFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.read(16) == QByteArrayLiteral("SQLite format 3\0");
}

// The Total row is what the window shows; an Access file may hold it as "14045.0". The artists'
// counts stand in when it is missing or not a number.
int songsIn(const QString &cataloguePath)
{
    auto catalogue = openCatalogue(cataloguePath);
    if (!catalogue)
        return -1;
    if (auto totals = (*catalogue)->readTotals()) {
        bool isNumber = false;
        const double songs = totals->songs.trimmed().toDouble(&isNumber);
        if (isNumber && std::isfinite(songs) && songs >= 0 && songs < 2e9)
            return int(std::lround(songs));
    }
    auto artists = (*catalogue)->readArtists();
    if (!artists)
        return -1;
    qint64 songs = 0;
    for (const ArtistRow &row : *artists)
        songs += std::max<qint32>(row.songs, 0);
    return int(std::min<qint64>(songs, INT_MAX));
}

// Empty when the scan is no cause for doubt.
QString muchEmptierThan(const QString &mp3Folder, const CatalogueScan &scan)
{
    const QString folder = QDir::toNativeSeparators(mp3Folder);
    const QString catalogue = QDir::toNativeSeparators(scan.summary.cataloguePath);
    const QString mounted = QStringLiteral(" A network share or a disk may not be mounted; check "
                                           "that the music is there.");
    const int songs = scan.summary.songs;
    if (scan.previousSongs > 0 && (scan.summary.artists == 0 || songs * 2 < scan.previousSongs)) {
        return QStringLiteral("The music folder %1 looks much emptier than the catalogue it would "
                              "replace: found %2 songs where the catalogue %3 holds %4.")
                   .arg(folder, QString::number(songs), catalogue,
                        QString::number(scan.previousSongs)) +
               mounted;
    }
    // A catalogue that cannot be read may hold anything; only a folder without any artist is
    // surely wrong then.
    if (scan.previousSongs < 0 && scan.summary.artists == 0) {
        return QStringLiteral("The music folder %1 holds no artist folder, but the catalogue %2 "
                              "it would replace exists (its song count could not be read).")
                   .arg(folder, catalogue) +
               mounted;
    }
    return {};
}

struct Database
{
    sqlite3 *db = nullptr;
    ~Database() { sqlite3_close(db); }
    bool exec(const char *sql)
    {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

Result<void> writeDatabase(const QString &path, const std::vector<ArtistScan> &artists,
                           const CatalogueBuildSummary &summary, const std::atomic<bool> *cancelled)
{
    Database d;
    if (sqlite3_open_v2(path.toUtf8().constData(), &d.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Error{QStringLiteral("Cannot create %1: %2").arg(path, d.error())};
    // The file is made complete and synced by hand before it replaces anything, so SQLite's own
    // journal would only cost time.
    const bool schema =
        d.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
               "CREATE TABLE Artister (ID INTEGER PRIMARY KEY, Artist TEXT NOT NULL, "
               "melodier INTEGER NOT NULL, album INTEGER NOT NULL);"
               "CREATE TABLE Total (Totalt INTEGER NOT NULL, Album INTEGER NOT NULL, "
               "Artister INTEGER NOT NULL);"
               "CREATE TABLE Data (ID INTEGER PRIMARY KEY, filnavn TEXT NOT NULL, "
               "Path TEXT NOT NULL, Artist TEXT NOT NULL);");
    if (!schema)
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, d.error())};

    sqlite3_stmt *artist = nullptr, *data = nullptr, *total = nullptr;
    sqlite3_prepare_v2(d.db, "INSERT INTO Artister (Artist, melodier, album) VALUES (?,?,?)", -1,
                       &artist, nullptr);
    sqlite3_prepare_v2(d.db, "INSERT INTO Data (filnavn, Path, Artist) VALUES (?,?,?)", -1, &data,
                       nullptr);
    sqlite3_prepare_v2(d.db, "INSERT INTO Total (Totalt, Album, Artister) VALUES (?,?,?)", -1,
                       &total, nullptr);
    bool ok = artist && data && total;
    bool stopped = false;
    auto bindText = [](sqlite3_stmt *s, int i, const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    for (const ArtistScan &scan : artists) {
        if (!ok)
            break;
        if (isCancelled(cancelled)) {
            stopped = true;
            break;
        }
        bindText(artist, 1, scan.name);
        sqlite3_bind_int(artist, 2, scan.songs);
        sqlite3_bind_int(artist, 3, scan.albums);
        ok = sqlite3_step(artist) == SQLITE_DONE && sqlite3_reset(artist) == SQLITE_OK;
        for (const auto &file : scan.files) {
            if (!ok)
                break;
            bindText(data, 1, file.first);
            bindText(data, 2, file.second);
            bindText(data, 3, scan.name);
            ok = sqlite3_step(data) == SQLITE_DONE && sqlite3_reset(data) == SQLITE_OK;
        }
    }
    if (ok && !stopped) {
        sqlite3_bind_int(total, 1, summary.songs);
        sqlite3_bind_int(total, 2, summary.albums);
        sqlite3_bind_int(total, 3, summary.artists);
        ok = sqlite3_step(total) == SQLITE_DONE;
    }
    sqlite3_finalize(artist);
    sqlite3_finalize(data);
    sqlite3_finalize(total);
    if (stopped)
        return cancelledError(summary.cataloguePath);
    if (!ok || !d.exec("COMMIT;"))
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, d.error())};
    return {};
}

// Data (or, for a folder, its entries) on the disk before a rename makes it count.
bool syncToDisk(const QString &path, int flags = O_RDONLY)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The old catalogue becomes the backup without a moment when neither the old backup nor the new
// one exists: a second name for the file (or, where links are not supported, a copy) is renamed
// over the backup.
Result<void> keepBackup(const QString &catalogue, const QString &backup)
{
    const QString temporary = backup + QStringLiteral(".new");
    QFile::remove(temporary);
    bool kept = ::link(QFile::encodeName(catalogue).constData(),
                       QFile::encodeName(temporary).constData()) == 0;
    if (!kept)
        kept = QFile::copy(catalogue, temporary) && syncToDisk(temporary);
    if (!kept || !renameOver(temporary, backup)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return Error{QStringLiteral("Cannot keep a backup of %1 at %2 (%3); nothing was changed. "
                                    "Check that the folder is writable and has room.")
                         .arg(QDir::toNativeSeparators(catalogue), QDir::toNativeSeparators(backup),
                              reason)};
    }
    return {};
}

// A backup that is not one of ours is a catalogue from Windows, perhaps the only copy left of it:
// it is moved to a name of its own rather than replaced by a backup of the catalogue made since.
Result<QString> setAsideForeignBackup(const QString &backup)
{
    if (!QFileInfo::exists(backup) || isSqliteFile(backup))
        return QString();
    QString aside = backup.chopped(4) + QStringLiteral(".windows.bak");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = backup.chopped(4) + QStringLiteral(".windows-%1.bak").arg(n);
    if (!renameOver(backup, aside)) {
        return Error{QStringLiteral("Cannot move the Windows catalogue kept at %1 to %2; nothing "
                                    "was changed. Check that the folder is writable.")
                         .arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(aside))};
    }
    return aside;
}

} // namespace

Result<CatalogueScan> CatalogueBuilder::scan(const QString &libraryRoot,
                                             const CatalogueBuildOptions &options)
{
    const QString root = QDir(libraryRoot).absolutePath();
    const QString mp3Folder = root + QLatin1Char('/') + LibraryLayout::musicFolderName();
    if (!QFileInfo(mp3Folder).isDir()) {
        return Error{QStringLiteral("The music folder %1 does not exist. The library root must "
                                    "hold a folder \"mp3\" with one folder per artist.")
                         .arg(mp3Folder),
                     Error::Kind::Missing};
    }
    CatalogueScan result;
    CatalogueBuildSummary &summary = result.summary;
    summary.cataloguePath = root + QLatin1Char('/') + LibraryLayout::catalogueFolderName() +
                            QLatin1Char('/') + LibraryLayout::catalogueFileName();

    QStringList names = QDir(mp3Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    auto scanned = std::make_shared<CatalogueScannedArtists>();
    ScanState state{options, {}, summary.warnings};
    warnUndecodable(mp3Folder, summary.warnings, state.anyUndecodable);
    for (const QString &name : std::as_const(names)) {
        if (isCancelled(options.cancelled))
            return cancelledError(summary.cataloguePath);
        if (name.contains(u'\\')) {
            summary.warnings << QStringLiteral("skipped the artist folder %1: a name with \"\\\" "
                                               "cannot be addressed by the catalogue's paths")
                                    .arg(name);
            continue;
        }
        ArtistScan artist;
        if (!scanArtist(mp3Folder, name, state, artist))
            return cancelledError(summary.cataloguePath);
        summary.songs += artist.songs;
        summary.albums += artist.albums;
        scanned->artists.push_back(std::move(artist));
    }
    if (state.anyUndecodable)
        summary.warnings << UndecodableNames::renamingAdvice(mp3Folder);
    summary.artists = int(scanned->artists.size());
    result.scanned = std::move(scanned);

    if (QFileInfo::exists(summary.cataloguePath)) {
        result.replacesForeignCatalogue = !isSqliteFile(summary.cataloguePath);
        result.previousSongs = songsIn(summary.cataloguePath);
        result.muchEmptier = muchEmptierThan(mp3Folder, result);
    }
    if (isCancelled(options.cancelled))
        return cancelledError(summary.cataloguePath);
    return result;
}

Result<CatalogueBuildSummary> CatalogueBuilder::write(const CatalogueScan &scan,
                                                      const std::atomic<bool> *cancelled)
{
    CatalogueBuildSummary summary = scan.summary;
    const QString &catalogue = summary.cataloguePath;
    if (!scan.scanned || catalogue.isEmpty())
        return Error{QStringLiteral("There is no scan of a music folder to write; scan it first.")};
    const QString databaseFolder = QFileInfo(catalogue).path();
    if (!QDir().mkpath(databaseFolder))
        return Error{QStringLiteral("Cannot create the folder %1.").arg(databaseFolder)};
    const QString temporary = catalogue + QStringLiteral(".new");
    QFile::remove(temporary);
    if (auto failed = writeDatabase(temporary, scan.scanned->artists, summary, cancelled);
        !failed.ok()) {
        QFile::remove(temporary);
        return failed.error();
    }
    if (!syncToDisk(temporary)) {
        QFile::remove(temporary);
        return Error{QStringLiteral("Cannot write %1 to the disk; the old catalogue is unchanged.")
                         .arg(temporary)};
    }
    if (isCancelled(cancelled)) {
        QFile::remove(temporary);
        return cancelledError(catalogue);
    }
    if (QFileInfo::exists(catalogue)) {
        const QString backup = catalogue + QStringLiteral(".bak");
        const Result<QString> aside = setAsideForeignBackup(backup);
        if (!aside) {
            QFile::remove(temporary);
            return aside.error();
        }
        if (!aside->isEmpty()) {
            summary.warnings << QStringLiteral("the Windows catalogue kept as %1 is now %2")
                                    .arg(QDir::toNativeSeparators(backup),
                                         QDir::toNativeSeparators(*aside));
        }
        if (auto failed = keepBackup(catalogue, backup); !failed) {
            QFile::remove(temporary);
            return failed.error();
        }
        summary.backupPath = backup;
    }
    if (!renameOver(temporary, catalogue)) {
        QFile::remove(temporary);
        return Error{
            QStringLiteral("Cannot replace %1; the old catalogue is unchanged.").arg(catalogue)};
    }
    syncToDisk(databaseFolder, O_RDONLY | O_DIRECTORY);
    return summary;
}

Result<CatalogueBuildSummary> CatalogueBuilder::build(const QString &libraryRoot, bool force,
                                                      const CatalogueBuildOptions &options)
{
    auto scanned = scan(libraryRoot, options);
    if (!scanned)
        return scanned.error();
    if (!force && scanned->replacesForeignCatalogue) {
        return Error{QStringLiteral("%1 is not a catalogue this program made (an Access file?). "
                                    "It is left as it is; run again with --force to replace it "
                                    "and keep it as a backup.")
                         .arg(scanned->summary.cataloguePath),
                     Error::Kind::Refused};
    }
    // Worded for the command line, like the refusal above: it is the caller that builds without
    // asking anyone.
    if (!force && !scanned->muchEmptier.isEmpty()) {
        return Error{scanned->muchEmptier +
                         QStringLiteral(" The catalogue is left as it is; run again with --force "
                                        "to replace it anyway, keeping the old one as a backup."),
                     Error::Kind::Refused};
    }
    return write(*scanned, options.cancelled);
}
