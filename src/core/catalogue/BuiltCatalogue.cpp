// BuiltCatalogue: writes the SQLite catalogue whole, and reads back the folders, artists and counts
// the last build recorded, so that the next scan lists only what changed.
#include "catalogue/BuiltCatalogue.h"

#include "catalogue/CatalogueSchema.h"

#include <QFile>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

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

} // namespace

bool BuiltCatalogue::isSqlite(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == CatalogueSchema::sqliteSignature;
}

// The folders the catalogue's last scan found; none (so a full scan) when it has no table of them
// (an older catalogue, or one from Windows) or one of another version.
QHash<QString, WalkedFolder> BuiltCatalogue::folders(const QString &cataloguePath)
{
    namespace F = CatalogueSchema::Folders;
    QHash<QString, WalkedFolder> folders;
    if (!isSqlite(cataloguePath))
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
int BuiltCatalogue::folderCount(const QString &cataloguePath)
{
    Database d;
    if (!isSqlite(cataloguePath) ||
        sqlite3_open_v2(QFile::encodeName(cataloguePath).constData(), &d.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return 0;
    Statement q(d.db,
                QStringLiteral("SELECT count(*) FROM %1").arg(CatalogueSchema::Folders::table));
    return q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW ? sqlite3_column_int(q.stmt, 0) : 0;
}

// Where each artist's rows start in the catalogue's Data: its rows follow each other in Artister
// order, as this program writes them.
QHash<QString, BuiltCatalogue::EarlierArtist> BuiltCatalogue::artists(const QString &cataloguePath)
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

Result<void> BuiltCatalogue::write(const QString &path, const CatalogueScannedArtists &scanned,
                                   const CatalogueBuildSummary &summary,
                                   const std::atomic<bool> *cancelled)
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
    // journal would only cost time. (A page cache holding the whole file was slower: its pages
    // cost more to allocate than the few written twice.)
    const bool schema = d.exec(
        QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA user_version=%1;")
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
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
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
        return Error{QString(), Error::Kind::Cancelled};
    if (!ok || !d.exec(QStringLiteral("COMMIT;")))
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, d.error())};
    return {};
}
