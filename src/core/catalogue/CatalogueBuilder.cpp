// CatalogueBuilder: the scan of the mp3 folder, the look at the catalogue it would replace, and
// the write that keeps the old catalogue as a backup before the new one takes its place.
#include "catalogue/CatalogueBuilder.h"

#include "catalogue/CatalogueEngine.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/LibraryWalk.h"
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
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

struct CatalogueScannedArtists
{
    struct Artist
    {
        QString name;
        int songs = 0;
        int albums = 0;
        // Each file's Path in UTF-8; its filnavn is what follows the last "\\".
        QList<QByteArray> files;
        // When nothing changed in its folders: its first row in the replaced catalogue's Data,
        // whose rows it copies instead of files.
        qint64 earlierFirstRow = 0;
    };
    std::vector<Artist> artists;
    std::vector<WalkedFolder> folders; // for the next scan
    QString earlierCatalogue;          // the catalogue that rows are copied from
};

namespace {

using ArtistScan = CatalogueScannedArtists::Artist;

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

struct Database
{
    sqlite3 *db = nullptr;
    ~Database() { sqlite3_close(db); }
    bool exec(const QString &sql)
    {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const QString &sql)
    {
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    void bind(int i, const QByteArray &utf8)
    {
        sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QString &text) { bind(i, text.toUtf8()); }
    void bind(int i, qint64 number) { sqlite3_bind_int64(stmt, i, number); }
    bool insert() { return sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK; }
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
};

QStringList splitNames(const QString &joined)
{
    return joined.isEmpty() ? QStringList() : joined.split(u'/');
}

bool isSqliteFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == CatalogueSchema::sqliteSignature;
}

// The folders the catalogue's last scan found; none (so a full scan) when it has no table of them
// (an older catalogue, or one from Windows) or one of another version.
QHash<QString, WalkedFolder> foldersIn(const QString &cataloguePath)
{
    namespace F = CatalogueSchema::Folders;
    QHash<QString, WalkedFolder> folders;
    if (!isSqliteFile(cataloguePath))
        return folders;
    Database d;
    if (sqlite3_open_v2(QFile::encodeName(cataloguePath).constData(), &d.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return folders;
    Statement version(d.db, QStringLiteral("PRAGMA user_version"));
    if (sqlite3_step(version.stmt) != SQLITE_ROW ||
        sqlite3_column_int(version.stmt, 0) != F::version)
        return folders;
    Statement count(d.db, QStringLiteral("SELECT count(*) FROM %1").arg(F::table));
    if (count.stmt && sqlite3_step(count.stmt) == SQLITE_ROW)
        folders.reserve(qsizetype(std::min(sqlite3_column_int64(count.stmt, 0), qint64(1) << 24)));
    Statement q(d.db, QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9")
                          .arg(F::path, F::device, F::inode, F::modified, F::tracks, F::folders,
                               F::badFolders, F::badTracks, F::table));
    while (q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW) {
        const QByteArray tracks(reinterpret_cast<const char *>(sqlite3_column_blob(q.stmt, 4)),
                                sqlite3_column_bytes(q.stmt, 4));
        WalkedFolder folder{q.text(0),
                            sqlite3_column_int64(q.stmt, 1),
                            sqlite3_column_int64(q.stmt, 2),
                            sqlite3_column_int64(q.stmt, 3),
                            tracks,
                            tracks.isEmpty() ? 0 : int(tracks.count('/')) + 1,
                            splitNames(q.text(5)),
                            splitNames(q.text(6)),
                            splitNames(q.text(7))};
        const QString path = folder.path;
        folders.insert(path, std::move(folder));
    }
    return folders;
}

// For the progress of a full build, which does not read the folders themselves; 0 when unknown.
int folderCountIn(const QString &cataloguePath)
{
    Database d;
    if (!isSqliteFile(cataloguePath) ||
        sqlite3_open_v2(QFile::encodeName(cataloguePath).constData(), &d.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return 0;
    Statement q(d.db,
                QStringLiteral("SELECT count(*) FROM %1").arg(CatalogueSchema::Folders::table));
    return q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW ? sqlite3_column_int(q.stmt, 0) : 0;
}

struct EarlierArtist
{
    qint64 firstRow = 0;
    int songs = 0;
    int albums = 0;
};

// Where each artist's rows start in the catalogue's Data: its rows follow each other in Artister
// order, as this program writes them.
QHash<QString, EarlierArtist> artistsIn(const QString &cataloguePath)
{
    namespace A = CatalogueSchema::Artists;
    QHash<QString, EarlierArtist> artists;
    Database d;
    if (sqlite3_open_v2(QFile::encodeName(cataloguePath).constData(), &d.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return artists;
    Statement q(d.db, QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %5")
                          .arg(A::artist, A::songs, A::albums, A::table, CatalogueSchema::id));
    qint64 row = 1;
    while (q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW) {
        const int songs = sqlite3_column_int(q.stmt, 1);
        artists.insert(q.text(0), {row, songs, sqlite3_column_int(q.stmt, 2)});
        row += songs;
    }
    return artists;
}

// The catalogue's order on UTF-8 paths: plain ASCII ones (nearly all) as bytes, case-insensitive
// and ties by case, which is the order LibraryWalker::comesBefore gives their text.
bool comesBefore(const QByteArray &a, const QByteArray &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char *x = a.constData(), *y = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        const unsigned char p = static_cast<unsigned char>(x[i]);
        const unsigned char q = static_cast<unsigned char>(y[i]);
        if (p >= 0x80 || q >= 0x80)
            return LibraryWalker::comesBefore(QString::fromUtf8(a), QString::fromUtf8(b));
        if (p == q)
            continue;
        const int lp = p >= 'A' && p <= 'Z' ? p + 32 : p;
        const int lq = q >= 'A' && q <= 'Z' ? q + 32 : q;
        if (lp != lq)
            return lp < lq;
    }
    if (a.size() != b.size()) {
        // The rest of the longer one may hold what is not ASCII; length decides all the same.
        return a.size() < b.size();
    }
    return a < b;
}

QList<QByteArray> trackNames(const WalkedFolder &folder)
{
    return folder.tracks.isEmpty() ? QList<QByteArray>() : folder.tracks.split('/');
}

// The artists' rows from the folders, as the catalogue holds them: files in Path order within
// each artist, and every folder below an artist's own that holds tracks counted as an album.
void assemble(const QString &mp3Folder, const std::vector<WalkedFolder> &folders,
              const QHash<QString, EarlierArtist> &earlier, CatalogueScannedArtists &scanned,
              QStringList &warnings)
{
    bool anyUndecodable = false;
    const QString unaddressable = QStringLiteral("skipped %1: a name with \"\\\" cannot be "
                                                 "addressed by the catalogue's paths");
    // Each artist's folders follow its own, depth first.
    size_t next = 0;
    auto addArtist = [&](size_t first, size_t end) {
        const QString &name = folders[first].path;
        ArtistScan artist{name, 0, 0, {}, 0};
        const auto before = earlier.constFind(name);
        bool changed = before == earlier.constEnd();
        for (size_t i = first; i < end && !changed; ++i)
            changed = folders[i].changed;
        if (!changed) {
            artist.songs = before->songs;
            artist.albums = before->albums;
            artist.earlierFirstRow = before->firstRow;
        }
        for (size_t i = first; i < end; ++i) {
            const WalkedFolder &folder = folders[i];
            const bool below = i != first;
            const bool folderUnaddressable = below && folder.path.indexOf(u'\\') >= 0;
            // Unchanged, only names that are skipped need a look.
            if (!changed && !folderUnaddressable && !folder.tracks.contains('\\'))
                continue;
            QByteArray prefix = folder.path.toUtf8();
            prefix.replace('/', '\\');
            prefix += '\\';
            bool holdsTracks = false;
            for (const QByteArray &track : trackNames(folder)) {
                if (folderUnaddressable || track.contains('\\')) {
                    warnings << unaddressable.arg(mp3Folder + u'/' + folder.path + u'/' +
                                                  QString::fromUtf8(track));
                    continue;
                }
                if (!changed)
                    continue;
                artist.files.append(prefix + track);
                holdsTracks = true;
            }
            if (holdsTracks && below)
                ++artist.albums;
        }
        if (changed) {
            std::sort(artist.files.begin(), artist.files.end(),
                      [](const QByteArray &a, const QByteArray &b) { return comesBefore(a, b); });
            artist.songs = int(artist.files.size());
        }
        scanned.artists.push_back(std::move(artist));
    };
    for (size_t i = 0; i < folders.size(); ++i) {
        const WalkedFolder &folder = folders[i];
        const QString absolute = folder.path.isEmpty() ? mp3Folder : mp3Folder + u'/' + folder.path;
        for (const QStringList *bad : {&folder.badFolders, &folder.badTracks}) {
            for (const QString &name : *bad) {
                warnings << QStringLiteral("skipped the %1 %2/%3: its name is not valid UTF-8")
                                .arg(bad == &folder.badFolders ? QStringLiteral("folder")
                                                               : QStringLiteral("file"),
                                     absolute, name);
                anyUndecodable = true;
            }
        }
        if (folder.path.isEmpty()) {
            for (const QString &name : folder.folders) {
                if (name.contains(u'\\'))
                    warnings << QStringLiteral("skipped the artist folder %1: a name with \"\\\" "
                                               "cannot be addressed by the catalogue's paths")
                                    .arg(name);
            }
            next = i + 1;
            continue;
        }
        if (!folder.path.contains(u'/') && i > next) {
            addArtist(next, i);
            next = i;
        }
    }
    if (next < folders.size())
        addArtist(next, folders.size());
    if (anyUndecodable)
        warnings << UndecodableNames::renamingAdvice(mp3Folder);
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

QString joinNames(const QStringList &names)
{
    return names.join(u'/');
}

Result<void> writeDatabase(const QString &path, const CatalogueScannedArtists &scanned,
                           const CatalogueBuildSummary &summary, const std::atomic<bool> *cancelled)
{
    namespace A = CatalogueSchema::Artists;
    namespace T = CatalogueSchema::Totals;
    namespace D = CatalogueSchema::Files;
    namespace F = CatalogueSchema::Folders;
    const QLatin1String id = CatalogueSchema::id;
    Database d;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &d.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Error{QStringLiteral("Cannot create %1: %2").arg(path, d.error())};
    // The file is made complete and synced by hand before it replaces anything, so SQLite's own
    // journal would only cost time. A page cache that holds a large catalogue whole writes each
    // page once.
    const bool schema = d.exec(
        QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA user_version=%1;"
                       "PRAGMA cache_size=-65536;")
            .arg(F::version) +
        QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT NOT NULL, "
                       "%4 INTEGER NOT NULL, %5 INTEGER NOT NULL);")
            .arg(A::table, id, A::artist, A::songs, A::albums) +
        QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL, %3 INTEGER NOT NULL, "
                       "%4 INTEGER NOT NULL);")
            .arg(T::table, T::songs, T::albums, T::artists) +
        QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT NOT NULL, "
                       "%4 TEXT NOT NULL, %5 TEXT NOT NULL);")
            .arg(D::table, id, D::name, D::path, D::artist) +
        QStringLiteral("CREATE TABLE %1 (%2 TEXT NOT NULL, %3 INTEGER NOT NULL, %4 INTEGER NOT "
                       "NULL, %5 INTEGER NOT NULL, %6 TEXT NOT NULL, %7 TEXT NOT NULL, %8 TEXT NOT "
                       "NULL, %9 TEXT NOT NULL);")
            .arg(F::table, F::path, F::device, F::inode, F::modified, F::tracks, F::folders,
                 F::badFolders, F::badTracks));
    if (!schema)
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, d.error())};

    Statement artist(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?,?,?)")
                               .arg(A::table, A::artist, A::songs, A::albums));
    Statement data(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?,?,?)")
                             .arg(D::table, D::name, D::path, D::artist));
    Statement total(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?,?,?)")
                              .arg(T::table, T::songs, T::albums, T::artists));
    Statement folder(d.db, QStringLiteral("INSERT INTO %1 VALUES (?,?,?,?,?,?,?,?)").arg(F::table));
    bool ok = artist.stmt && data.stmt && total.stmt && folder.stmt;
    // An artist whose folders did not change has the same rows as before, only further up or down.
    std::optional<Statement> copy;
    const bool copies = std::any_of(scanned.artists.begin(), scanned.artists.end(),
                                    [](const ArtistScan &a) { return a.earlierFirstRow > 0; });
    if (ok && copies) {
        Statement attach(d.db, QStringLiteral("ATTACH DATABASE ? AS earlier"));
        attach.bind(1, QFile::encodeName(scanned.earlierCatalogue));
        ok = attach.insert() && d.exec(QStringLiteral("BEGIN;"));
        copy.emplace(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) SELECT %2, %3, %4 FROM "
                                          "earlier.%1 WHERE %5 BETWEEN ? AND ? ORDER BY %5")
                               .arg(D::table, D::name, D::path, D::artist, id));
        ok = ok && copy->stmt;
    } else {
        ok = ok && d.exec(QStringLiteral("BEGIN;"));
    }
    bool stopped = false;
    for (const ArtistScan &scan : scanned.artists) {
        if (!ok)
            break;
        if (isCancelled(cancelled)) {
            stopped = true;
            break;
        }
        const QByteArray name = scan.name.toUtf8();
        artist.bind(1, name);
        sqlite3_bind_int(artist.stmt, 2, scan.songs);
        sqlite3_bind_int(artist.stmt, 3, scan.albums);
        ok = artist.insert();
        if (scan.earlierFirstRow > 0) {
            copy->bind(1, scan.earlierFirstRow);
            copy->bind(2, scan.earlierFirstRow + scan.songs - 1);
            ok = ok && copy->insert();
            // Other rows than counted: the catalogue was replaced since the scan.
            if (ok && sqlite3_changes(d.db) != scan.songs) {
                return Error{QStringLiteral("The catalogue %1 changed while it was being "
                                            "rebuilt; build it again.")
                                 .arg(summary.cataloguePath)};
            }
            continue;
        }
        sqlite3_bind_text(data.stmt, 3, name.constData(), int(name.size()), SQLITE_STATIC);
        for (const auto &file : scan.files) {
            if (!ok)
                break;
            const qsizetype nameAt = file.lastIndexOf('\\') + 1;
            sqlite3_bind_text(data.stmt, 1, file.constData() + nameAt, int(file.size() - nameAt),
                              SQLITE_STATIC);
            sqlite3_bind_text(data.stmt, 2, file.constData(), int(file.size()), SQLITE_STATIC);
            ok = data.insert();
        }
    }
    for (const WalkedFolder &walked : scanned.folders) {
        if (!ok || stopped)
            break;
        folder.bind(1, walked.path);
        sqlite3_bind_int64(folder.stmt, 2, walked.device);
        sqlite3_bind_int64(folder.stmt, 3, walked.inode);
        sqlite3_bind_int64(folder.stmt, 4, walked.modified);
        folder.bind(5, walked.tracks);
        folder.bind(6, joinNames(walked.folders));
        folder.bind(7, joinNames(walked.badFolders));
        folder.bind(8, joinNames(walked.badTracks));
        ok = folder.insert();
    }
    if (ok && !stopped) {
        sqlite3_bind_int(total.stmt, 1, summary.songs);
        sqlite3_bind_int(total.stmt, 2, summary.albums);
        sqlite3_bind_int(total.stmt, 3, summary.artists);
        ok = total.insert();
    }
    if (stopped)
        return cancelledError(summary.cataloguePath);
    if (!ok || !d.exec(QStringLiteral("COMMIT;")))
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

    LibraryWalkOptions walkOptions;
    // A full build needs the earlier folders only for those it cannot read; it walks again then.
    if (!options.full)
        walkOptions.earlier = foldersIn(summary.cataloguePath);
    walkOptions.listAll = options.full;
    CatalogueBuildProgress progress;
    progress.expectedFolders = std::max<int>(
        0, (options.full ? folderCountIn(summary.cataloguePath) : int(walkOptions.earlier.size())) -
               1);
    std::mutex progressMutex; // a large library is walked by two threads
    walkOptions.visited = [&](const WalkedFolder &folder) {
        if (!folder.path.isEmpty()) { // the mp3 folder itself is not counted
            std::lock_guard lock(progressMutex);
            ++progress.folders;
            progress.files += folder.trackCount;
            const qsizetype slash = folder.path.indexOf(u'/');
            if (slash < 0)
                progress.artist = folder.path;
            if (options.progress)
                options.progress(progress);
        }
        return !isCancelled(options.cancelled);
    };
    LibraryWalk walk = LibraryWalker::walk(mp3Folder, walkOptions);
    if (options.full && !walk.unreadable.empty() && !walk.stopped) {
        walkOptions.earlier = foldersIn(summary.cataloguePath);
        if (!options.full && !walkOptions.earlier.isEmpty()) {
            progress = {};
            walk = LibraryWalker::walk(mp3Folder, walkOptions);
        }
    }
    if (walk.stopped || isCancelled(options.cancelled))
        return cancelledError(summary.cataloguePath);
    summary.foldersListed = walk.listed;

    auto scanned = std::make_shared<CatalogueScannedArtists>();
    // Rows are copied from the catalogue only where its folder table vouches for them.
    QHash<QString, EarlierArtist> earlierArtists;
    if (!options.full && !walkOptions.earlier.isEmpty()) {
        earlierArtists = artistsIn(summary.cataloguePath);
        scanned->earlierCatalogue = summary.cataloguePath;
    }
    assemble(mp3Folder, walk.folders, earlierArtists, *scanned, summary.warnings);
    for (const UnreadableFolder &folder : walk.unreadable) {
        summary.unreadableFolders << folder.path;
        summary.warnings << QStringLiteral("could not read the folder %1 (%2); %3. Check that it "
                                           "is readable and mounted, then build again.")
                                .arg(folder.path, folder.reason,
                                     folder.kept ? QStringLiteral("the catalogue keeps what the "
                                                                  "last build found in it")
                                                 : QStringLiteral("the catalogue holds nothing "
                                                                  "from it"));
    }
    for (const ArtistScan &artist : scanned->artists) {
        summary.songs += artist.songs;
        summary.albums += artist.albums;
    }
    summary.artists = int(scanned->artists.size());
    scanned->folders = std::move(walk.folders);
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
    if (auto failed = writeDatabase(temporary, *scan.scanned, summary, cancelled); !failed.ok()) {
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
