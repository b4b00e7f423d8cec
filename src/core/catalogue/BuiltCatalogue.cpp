// BuiltCatalogue: writes the SQLite catalogue whole, or changes a copy of the last one where its
// folders changed, and reads back the folders, artists and counts the last build recorded, so that
// the next scan lists only what changed.
#include "catalogue/BuiltCatalogue.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/ImmutableUri.h"
#include "catalogue/RecordedNames.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using ArtistScan = CatalogueScannedArtists::Artist;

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

QString joinNames(const QStringList &names)
{
    return names.join(u'/');
}

FileIdentity identityFrom(const struct stat &info)
{
    return {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The kernel copies, sharing the blocks where the file system can (a copy costs nothing on btrfs
// or XFS); plain reads and writes where it cannot.
bool copyContents(int from, int to, qint64 size)
{
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(size - done), 0);
        if (n <= 0)
            break;
        done += n;
    }
    if (done == size)
        return true;
    if (::lseek(from, done, SEEK_SET) != done || ::lseek(to, done, SEEK_SET) != done)
        return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(to, buffer + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            written += w;
        }
    }
}

// The earlier catalogue copied to path, provided it is still the file whose tables were read.
Result<void> copyEarlier(const CatalogueScannedArtists &scanned, const QString &path,
                         const QString &cataloguePath)
{
    const int from =
        ::open(QFile::encodeName(scanned.earlierCatalogue).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (from < 0 || ::fstat(from, &info) != 0 || identityFrom(info) != scanned.earlierIdentity) {
        if (from >= 0)
            ::close(from);
        return Error{QStringLiteral("The catalogue %1 changed while it was being rebuilt; build it "
                                    "again.")
                         .arg(cataloguePath)};
    }
    const int to =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool copied = to >= 0 && copyContents(from, to, qint64(info.st_size));
    // The disk starts on the copy while the changes are made; syncing it then waits for less.
    if (copied)
        ::sync_file_range(to, 0, 0, SYNC_FILE_RANGE_WRITE);
    // The reason is taken from the call that failed, before another call can change errno.
    QString reason = copied ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    ::close(from);
    if (to >= 0 && ::close(to) != 0 && copied)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty())
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, reason)};
    return {};
}

// The most records of folders a file of its size can hold: each takes at least 8 bytes (its
// cell's pointer, sizes and row number, and a header byte for each column read).
qint64 mostFolderRows(const QString &cataloguePath)
{
    constexpr qint64 leastRecordBytes = 8;
    return QFileInfo(cataloguePath).size() / leastRecordBytes;
}

// A name from the catalogue as a warning shows it: a NUL would end the line it is written on.
QString shownName(QString name)
{
    return name.replace(QChar(0), QStringLiteral("\\0"));
}

// The builder's table of folders, in the current layout, and the version that names it.
QString folderTable()
{
    namespace F = CatalogueSchema::Folders;
    return QStringLiteral("PRAGMA user_version=%1;").arg(F::version) +
           QStringLiteral("CREATE TABLE %1 (%2 TEXT NOT NULL, %3 INTEGER NOT NULL, %4 INTEGER NOT "
                          "NULL, %5 INTEGER NOT NULL, %6 TEXT NOT NULL, %7 INTEGER NOT NULL, %8 "
                          "INTEGER NOT NULL, %9 TEXT NOT NULL, %10 TEXT NOT NULL, %11 TEXT NOT "
                          "NULL);")
               .arg(F::table, F::path, F::modified, F::statusChanged, F::holdsLinks, F::tracks,
                    F::trackCount, F::unaddressable, F::folders)
               .arg(F::badFolders, F::badTracks);
}

} // namespace

bool BuiltCatalogue::isSqlite(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == CatalogueSchema::sqliteSignature;
}

FileIdentity BuiltCatalogue::identityOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return identityFrom(info);
}

// Reading a large table through the file's mapping spares SQLite a copy of every page.
void mapForReading(sqlite3 *db)
{
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
}

// The folders the catalogue's last scan found; none (so a full scan) when it has no table of them
// (an older catalogue, or one from Windows) or one of another version. Their tracks' names are
// left in the file until asked for. A table of the layout without change times is read too, rather
// than listing a whole library (perhaps on a share) again after an upgrade: its folders are
// compared by modification time alone, this once.
EarlierFolders BuiltCatalogue::folders(const QString &cataloguePath)
{
    namespace F = CatalogueSchema::Folders;
    EarlierFolders folders;
    if (!isSqlite(cataloguePath))
        return folders;
    Database d;
    if (openImmutable(cataloguePath, &d.db) != SQLITE_OK)
        return folders;
    Statement version(d.db, QStringLiteral("PRAGMA user_version"));
    if (sqlite3_step(version.stmt) != SQLITE_ROW)
        return folders;
    const int layout = sqlite3_column_int(version.stmt, 0);
    if (layout != F::version && layout != F::versionWithoutChangeTimes)
        return folders;
    folders.withoutChangeTimes = layout == F::versionWithoutChangeTimes;
    // A view would hold rows the file does not: a few bytes of one can make millions.
    Statement view(d.db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'view' AND "
                                        "name = '%1' COLLATE NOCASE")
                             .arg(F::table));
    if (!view.stmt || sqlite3_step(view.stmt) != SQLITE_DONE)
        return folders;
    mapForReading(d.db);
    // Rows are numbered as they are added: the highest number is found without reading the table.
    // It only sizes the reservation, within the rows the file can hold: anyone who can write a
    // share can write any number there.
    Statement highest(d.db, QStringLiteral("SELECT max(rowid) FROM %1").arg(F::table));
    if (highest.stmt && sqlite3_step(highest.stmt) == SQLITE_ROW) {
        const auto rows = qsizetype(std::clamp(sqlite3_column_int64(highest.stmt, 0), qint64(0),
                                               mostFolderRows(cataloguePath)));
        folders.folders.reserve(size_t(rows));
        folders.byPath.reserve(rows);
    }
    const QString times = folders.withoutChangeTimes
                              ? QStringLiteral("-1, 0")
                              : QStringLiteral("%1, %2").arg(F::statusChanged, F::holdsLinks);
    Statement q(d.db, QStringLiteral("SELECT rowid, %1, %2, %3, %4, %5, %6, %7, %8 FROM %9")
                          .arg(F::path, F::modified, times, F::trackCount, F::unaddressable,
                               F::folders, F::badFolders, F::badTracks)
                          .arg(F::table));
    while (q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW) {
        WalkedFolder folder;
        folder.earlierRow = sqlite3_column_int64(q.stmt, 0);
        folder.path = q.text(1);
        folder.modified = sqlite3_column_int64(q.stmt, 2);
        folder.statusChanged = sqlite3_column_int64(q.stmt, 3);
        folder.holdsLinks = sqlite3_column_int(q.stmt, 4) != 0;
        folder.trackCount = sqlite3_column_int(q.stmt, 5);
        folder.backslashTracks = sqlite3_column_int(q.stmt, 6) != 0;
        folder.folders = splitNames(q.text(7));
        folder.badFolders = splitNames(q.text(8));
        folder.badTracks = splitNames(q.text(9));
        if (!RecordedNames::isRelativePath(folder.path)) {
            folders.rejected << QStringLiteral("the catalogue's record of a folder (row %1 of %2) "
                                               "has the path \"%3\", which no folder can have; "
                                               "it was left out")
                                    .arg(folder.earlierRow)
                                    .arg(F::table, shownName(folder.path));
            folders.addUnfound(std::move(folder));
            continue;
        }
        // A sub-folder recorded under a name no folder can have would be entered by it: the folder
        // is listed again instead.
        const qsizetype recorded = folder.folders.size();
        QStringList bad;
        folder.folders.removeIf([&bad](const QString &name) {
            if (RecordedNames::isEntryName(name))
                return false;
            bad << shownName(name);
            return true;
        });
        // Rows are numbered from 1: one below is not told from no record, so it is not trusted.
        if (folder.earlierRow <= 0)
            folder.modified = 0;
        if (folder.folders.size() != recorded) {
            folder.modified = 0;
            bad.removeDuplicates();
            // In one pass: a name holding "%2" is not filled in.
            const QString which = folder.path.isEmpty()
                                      ? QStringLiteral("the mp3 folder")
                                      : QStringLiteral("the folder \"") + folder.path + u'"';
            folders.rejected << QStringLiteral("the catalogue's record of %1 (row %2 of %3) names "
                                               "a sub-folder \"%4\", which no folder can be "
                                               "called; the folder was listed again")
                                    .arg(which, QString::number(folder.earlierRow), F::table,
                                         bad.join(QStringLiteral("\", \"")));
        }
        folders.add(std::move(folder));
    }
    return folders;
}

// For the progress of a full build, which does not read the folders themselves; 0 when unknown.
int BuiltCatalogue::folderCount(const QString &cataloguePath)
{
    Database d;
    if (!isSqlite(cataloguePath) || openImmutable(cataloguePath, &d.db) != SQLITE_OK)
        return 0;
    // Rows are numbered as they are added, so the highest number is near enough and is found
    // without reading the table.
    Statement q(d.db,
                QStringLiteral("SELECT max(rowid) FROM %1").arg(CatalogueSchema::Folders::table));
    if (!q.stmt || sqlite3_step(q.stmt) != SQLITE_ROW)
        return 0;
    return int(std::clamp(sqlite3_column_int64(q.stmt, 0), qint64(0),
                          std::min(mostFolderRows(cataloguePath), qint64(INT_MAX))));
}

struct BuiltCatalogue::EarlierTracks::Reader
{
    Database d;
    std::optional<Statement> q;
};

BuiltCatalogue::EarlierTracks::EarlierTracks(const QString &cataloguePath)
    : m_cataloguePath(cataloguePath)
{
}

BuiltCatalogue::EarlierTracks::~EarlierTracks() = default;

QByteArray BuiltCatalogue::EarlierTracks::of(const WalkedFolder &folder)
{
    if (folder.earlierRow <= 0 || folder.trackCount == 0 || !folder.tracks.isEmpty())
        return folder.tracks;
    namespace F = CatalogueSchema::Folders;
    if (!m_reader) {
        m_reader = std::make_unique<Reader>();
        if (openImmutable(m_cataloguePath, &m_reader->d.db) == SQLITE_OK) {
            m_reader->q.emplace(
                m_reader->d.db,
                QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(F::tracks, F::table));
        }
    }
    if (!m_reader->q || !m_reader->q->stmt)
        return {};
    sqlite3_stmt *q = m_reader->q->stmt;
    sqlite3_bind_int64(q, 1, folder.earlierRow);
    QByteArray tracks;
    if (sqlite3_step(q) == SQLITE_ROW) {
        tracks = QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(q, 0)),
                            sqlite3_column_bytes(q, 0));
    }
    sqlite3_reset(q);
    return tracks;
}

bool BuiltCatalogue::keepsRows(const CatalogueScannedArtists &scanned)
{
    return std::any_of(scanned.artists.begin(), scanned.artists.end(),
                       [](const ArtistScan &a) { return a.earlierFirstRow > 0; });
}

// Where each artist's rows lie in the catalogue's Data, as its last build recorded.
QHash<QString, BuiltCatalogue::EarlierArtist> BuiltCatalogue::artists(const QString &cataloguePath)
{
    namespace R = CatalogueSchema::ArtistRows;
    QHash<QString, EarlierArtist> artists;
    Database d;
    if (openImmutable(cataloguePath, &d.db) != SQLITE_OK)
        return artists;
    Statement q(d.db, QStringLiteral("SELECT %1, %2, %3, %4 FROM %5")
                          .arg(R::artist, R::firstRow, R::songs, R::albums, R::table));
    while (q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW) {
        artists.insert(q.text(0), {sqlite3_column_int64(q.stmt, 1), sqlite3_column_int(q.stmt, 2),
                                   sqlite3_column_int(q.stmt, 3)});
    }
    return artists;
}

struct BuiltCatalogue::NewCatalogue::Tables
{
    QString path;
    Database d;
    std::optional<Statement> artist, data, total, folder, rows;
    bool ok = true;
    int writeback = -1; // the file again, to start the disk on what SQLite has written so far

    ~Tables()
    {
        if (writeback >= 0)
            ::close(writeback);
    }

    // The statements that add rows, once the tables are there and the transaction begun.
    bool prepare()
    {
        namespace A = CatalogueSchema::Artists;
        namespace T = CatalogueSchema::Totals;
        namespace D = CatalogueSchema::Files;
        namespace F = CatalogueSchema::Folders;
        namespace R = CatalogueSchema::ArtistRows;
        artist.emplace(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?,?,?)")
                                 .arg(A::table, A::artist, A::songs, A::albums));
        data.emplace(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?,?,?)")
                               .arg(D::table, D::name, D::path, D::artist));
        total.emplace(d.db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?,?,?)")
                                .arg(T::table, T::songs, T::albums, T::artists));
        folder.emplace(d.db,
                       QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, "
                                      "%10, %11) VALUES (?,?,?,?,?,?,?,?,?,?)")
                           .arg(F::table, F::path, F::modified, F::statusChanged, F::holdsLinks,
                                F::tracks, F::trackCount, F::unaddressable, F::folders)
                           .arg(F::badFolders, F::badTracks));
        rows.emplace(d.db, QStringLiteral("INSERT INTO %1 VALUES (?,?,?,?)").arg(R::table));
        return artist->stmt && data->stmt && total->stmt && folder->stmt && rows->stmt;
    }

    Error failure() const
    {
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, d.error())};
    }
};

BuiltCatalogue::NewCatalogue::NewCatalogue() : m(std::make_unique<Tables>()) {}

BuiltCatalogue::NewCatalogue::~NewCatalogue() = default;

Result<std::unique_ptr<BuiltCatalogue::NewCatalogue>>
BuiltCatalogue::NewCatalogue::open(const QString &path, const CatalogueScannedArtists *kept,
                                   const QString &cataloguePath)
{
    namespace A = CatalogueSchema::Artists;
    namespace T = CatalogueSchema::Totals;
    namespace D = CatalogueSchema::Files;
    namespace F = CatalogueSchema::Folders;
    namespace R = CatalogueSchema::ArtistRows;
    const QLatin1String id = CatalogueSchema::id;
    std::unique_ptr<NewCatalogue> made(new NewCatalogue);
    Tables &t = *made->m;
    t.path = path;
    // An artist whose folders did not change keeps its rows where they are: the new file starts as
    // a copy of the old one, and only what changed is written.
    if (kept) {
        if (auto copied = copyEarlier(*kept, path, cataloguePath); !copied)
            return copied.error();
    }
    // Written by one thread at a time (a walk hands its runs over one after another), so SQLite
    // need not lock around every call.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &t.d.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return Error{QStringLiteral("Cannot create %1: %2").arg(path, t.d.error())};
    // The file is made complete and synced by hand before it replaces anything, so SQLite's own
    // journal would only cost time. (A page cache holding the whole file was slower: its pages
    // cost more to allocate than the few written twice.)
    bool ok = t.d.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"));
    if (ok && !kept) {
        ok = t.d.exec(
            QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT NOT NULL, "
                           "%4 INTEGER NOT NULL, %5 INTEGER NOT NULL);")
                .arg(A::table, id, A::artist, A::songs, A::albums) +
            QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL, %3 INTEGER NOT NULL, "
                           "%4 INTEGER NOT NULL);")
                .arg(T::table, T::songs, T::albums, T::artists) +
            QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT NOT NULL, "
                           "%4 TEXT NOT NULL, %5 TEXT NOT NULL);")
                .arg(D::table, id, D::name, D::path, D::artist) +
            folderTable() +
            QStringLiteral("CREATE TABLE %1 (%2 TEXT NOT NULL, %3 INTEGER NOT NULL, %4 INTEGER NOT "
                           "NULL, %5 INTEGER NOT NULL);")
                .arg(R::table, R::artist, R::firstRow, R::songs, R::albums));
    }
    ok = ok && t.d.exec(QStringLiteral("BEGIN;"));
    if (ok && kept) {
        // Every table but Data is small and written anew; the rows of changed artists go.
        Statement drop(t.d.db,
                       QStringLiteral("DELETE FROM %1 WHERE %2 BETWEEN ? AND ?").arg(D::table, id));
        ok = drop.stmt != nullptr;
        for (const auto &stale : kept->staleRows) {
            if (!ok)
                break;
            drop.bind(1, stale.first);
            drop.bind(2, stale.first + stale.count - 1);
            ok = drop.insert();
            if (ok && sqlite3_changes(t.d.db) != stale.count) {
                return Error{QStringLiteral("The catalogue %1 does not hold the rows its last "
                                            "build recorded, so it cannot be updated; it has to "
                                            "be rebuilt from scratch.")
                                 .arg(cataloguePath),
                             Error::Kind::Inconsistent};
            }
        }
        ok = ok && t.d.exec(QStringLiteral("DELETE FROM %1; DELETE FROM %2; DELETE FROM %3;")
                                .arg(A::table, T::table, R::table));
        // A table of the earlier layout is made anew; the scan gave every folder its tracks.
        if (ok && kept->rewritesFolders)
            ok = t.d.exec(QStringLiteral("DROP TABLE %1;").arg(F::table) + folderTable());
        // Folders kept as they were keep their records; the others' go.
        Statement dropFolder(t.d.db,
                             QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(F::table));
        ok = ok && dropFolder.stmt;
        for (const qint64 row : kept->staleFolderRows) {
            if (!ok)
                break;
            dropFolder.bind(1, row);
            ok = dropFolder.insert();
        }
    }
    if (!ok || !t.prepare())
        return t.failure();
    return made;
}

bool BuiltCatalogue::NewCatalogue::addArtist(const CatalogueScannedArtists::Artist &scan)
{
    Tables &t = *m;
    if (!t.ok)
        return false;
    Statement &artist = *t.artist, &data = *t.data, &rows = *t.rows;
    const QByteArray name = scan.name.toUtf8();
    artist.bind(1, name);
    sqlite3_bind_int(artist.stmt, 2, scan.songs);
    sqlite3_bind_int(artist.stmt, 3, scan.albums);
    bool ok = artist.insert();
    // New rows take the IDs after the highest, one artist's after another's.
    qint64 firstRow = scan.earlierFirstRow;
    if (firstRow <= 0) {
        sqlite3_bind_text(data.stmt, 3, name.constData(), int(name.size()), SQLITE_STATIC);
        const char *const files = scan.files.constData();
        const qsizetype filesSize = scan.files.size();
        for (qsizetype at = 0; ok && at < filesSize;) {
            const char *const file = files + at;
            const auto size = qsizetype(std::strlen(file));
            at += size + 1;
            const QByteArrayView path(file, size);
            const qsizetype nameAt = path.lastIndexOf('\\') + 1;
            sqlite3_bind_text(data.stmt, 1, file + nameAt, int(size - nameAt), SQLITE_STATIC);
            sqlite3_bind_text(data.stmt, 2, file, int(size), SQLITE_STATIC);
            ok = data.insert();
            if (firstRow <= 0)
                firstRow = sqlite3_last_insert_rowid(t.d.db);
        }
        // The name is bound without a copy; the next artist binds its own.
        sqlite3_clear_bindings(data.stmt);
    }
    rows.bind(1, name);
    rows.bind(2, std::max<qint64>(firstRow, 0));
    sqlite3_bind_int(rows.stmt, 3, scan.songs);
    sqlite3_bind_int(rows.stmt, 4, scan.albums);
    t.ok = ok && rows.insert();
    return t.ok;
}

bool BuiltCatalogue::NewCatalogue::addFolder(const WalkedFolder &walked, const QByteArray &tracks)
{
    Tables &t = *m;
    if (!t.ok)
        return false;
    Statement &folder = *t.folder;
    folder.bind(1, walked.path);
    sqlite3_bind_int64(folder.stmt, 2, walked.modified);
    sqlite3_bind_int64(folder.stmt, 3, walked.statusChanged);
    sqlite3_bind_int(folder.stmt, 4, walked.holdsLinks ? 1 : 0);
    folder.bind(5, tracks);
    sqlite3_bind_int(folder.stmt, 6, walked.trackCount);
    sqlite3_bind_int(folder.stmt, 7, walked.backslashTracks ? 1 : 0);
    folder.bind(8, joinNames(walked.folders));
    folder.bind(9, joinNames(walked.badFolders));
    folder.bind(10, joinNames(walked.badTracks));
    t.ok = folder.insert();
    return t.ok;
}

void BuiltCatalogue::NewCatalogue::startWriteback()
{
    Tables &t = *m;
    if (t.writeback < 0)
        t.writeback = ::open(QFile::encodeName(t.path).constData(), O_RDONLY | O_CLOEXEC);
    if (t.writeback >= 0)
        ::sync_file_range(t.writeback, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<void> BuiltCatalogue::NewCatalogue::finish(const CatalogueBuildSummary &summary)
{
    Tables &t = *m;
    if (t.ok) {
        Statement &total = *t.total;
        sqlite3_bind_int(total.stmt, 1, summary.songs);
        sqlite3_bind_int(total.stmt, 2, summary.albums);
        sqlite3_bind_int(total.stmt, 3, summary.artists);
        t.ok = total.insert();
    }
    if (!t.ok || !t.d.exec(QStringLiteral("COMMIT;")))
        return t.failure();
    // Closed here, so that nothing holds the file when it is synced and renamed.
    if (t.writeback >= 0)
        ::close(std::exchange(t.writeback, -1));
    t.artist.reset();
    t.data.reset();
    t.total.reset();
    t.folder.reset();
    t.rows.reset();
    if (sqlite3_close(t.d.db) != SQLITE_OK)
        return t.failure();
    t.d.db = nullptr;
    return {};
}

Result<void> BuiltCatalogue::write(const QString &path, const CatalogueScannedArtists &scanned,
                                   const CatalogueBuildSummary &summary,
                                   const std::atomic<bool> *cancelled)
{
    const bool keepsRows = BuiltCatalogue::keepsRows(scanned);
    auto opened = NewCatalogue::open(path, keepsRows ? &scanned : nullptr, summary.cataloguePath);
    if (!opened)
        return opened.error();
    NewCatalogue &file = **opened;
    for (const CatalogueScannedArtists::Artist &artist : scanned.artists) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return Error{QString(), Error::Kind::Cancelled};
        if (!file.addArtist(artist))
            break;
    }
    for (const WalkedFolder &walked : scanned.folders) {
        if (keepsRows && !scanned.rewritesFolders && walked.earlierRow > 0)
            continue; // its record is still there
        if (!file.addFolder(walked, walked.tracks))
            break;
    }
    return file.finish(summary);
}
