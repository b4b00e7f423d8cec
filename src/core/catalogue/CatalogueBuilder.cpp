#include "catalogue/CatalogueBuilder.h"

#include "files/UndecodableNames.h"
#include "library/LibraryLayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

struct ArtistScan
{
    QString name;
    int songs = 0;
    int albums = 0;
    QList<QPair<QString, QString>> files; // filnavn, Path
};

bool isTrack(const QString &name)
{
    return name.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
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

ArtistScan scanArtist(const QString &mp3Folder, const QString &artist, QStringList &warnings,
                      bool &anyUndecodable)
{
    ArtistScan scan{artist, 0, 0, {}};
    const QString artistFolder = mp3Folder + u'/' + artist;
    QSet<QString> albumFolders;
    QDirIterator it(artistFolder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QList<QPair<QString, QString>> found;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!isTrack(info.fileName()))
            continue;
        const QString relative = QDir(mp3Folder).relativeFilePath(info.filePath());
        if (relative.contains(u'\\')) {
            warnings << QStringLiteral("skipped %1: a name with \"\\\" cannot be addressed by the "
                                       "catalogue's paths")
                            .arg(info.filePath());
            continue;
        }
        QString path = relative;
        path.replace(u'/', u'\\');
        found.append({info.fileName(), path});
        const QString folder = info.absolutePath();
        if (folder != QFileInfo(artistFolder).absoluteFilePath())
            albumFolders.insert(folder);
    }
    warnUndecodable(artistFolder, warnings, anyUndecodable);
    QDirIterator folders(artistFolder, QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        warnUndecodable(folders.next(), warnings, anyUndecodable);
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        const int c = a.second.compare(b.second, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    scan.files = found;
    scan.songs = int(found.size());
    scan.albums = int(albumFolders.size());
    return scan;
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
                           const CatalogueBuildSummary &summary)
{
    Database d;
    if (sqlite3_open_v2(path.toUtf8().constData(), &d.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Error{QStringLiteral("Cannot create %1: %2").arg(path, d.error())};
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
    auto bindText = [](sqlite3_stmt *s, int i, const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    for (const ArtistScan &scan : artists) {
        if (!ok)
            break;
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
    if (ok) {
        sqlite3_bind_int(total, 1, summary.songs);
        sqlite3_bind_int(total, 2, summary.albums);
        sqlite3_bind_int(total, 3, summary.artists);
        ok = sqlite3_step(total) == SQLITE_DONE;
    }
    sqlite3_finalize(artist);
    sqlite3_finalize(data);
    sqlite3_finalize(total);
    if (!ok || !d.exec("COMMIT;"))
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, d.error())};
    return {};
}

bool isSqliteFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.read(16) == QByteArrayLiteral("SQLite format 3\0");
}

} // namespace

Result<CatalogueBuildSummary> CatalogueBuilder::build(const QString &libraryRoot,
                                                      const CatalogueBuildOptions &options)
{
    const QString root = QDir(libraryRoot).absolutePath();
    const QString mp3Folder = root + QLatin1Char('/') + LibraryLayout::musicFolderName();
    if (!QFileInfo(mp3Folder).isDir()) {
        return Error{QStringLiteral("The music folder %1 does not exist. The library root must "
                                    "hold a folder \"mp3\" with one folder per artist.")
                         .arg(mp3Folder)};
    }
    CatalogueBuildSummary summary;
    const QString databaseFolder = root + QLatin1Char('/') + LibraryLayout::catalogueFolderName();
    summary.cataloguePath = databaseFolder + QLatin1Char('/') + LibraryLayout::catalogueFileName();
    const bool exists = QFileInfo::exists(summary.cataloguePath);
    if (exists && !isSqliteFile(summary.cataloguePath) && !options.force) {
        return Error{QStringLiteral("%1 is not a catalogue this program made (an Access file?). "
                                    "It is left as it is; run again with --force to replace it "
                                    "and keep it as a backup.")
                         .arg(summary.cataloguePath)};
    }

    QStringList names = QDir(mp3Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<ArtistScan> artists;
    bool anyUndecodable = false;
    warnUndecodable(mp3Folder, summary.warnings, anyUndecodable);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).contains(u'\\')) {
            summary.warnings << QStringLiteral("skipped the artist folder %1: a name with \"\\\" "
                                               "cannot be addressed by the catalogue's paths")
                                    .arg(names.at(i));
            continue;
        }
        artists.push_back(scanArtist(mp3Folder, names.at(i), summary.warnings, anyUndecodable));
        summary.songs += artists.back().songs;
        summary.albums += artists.back().albums;
        if (options.progress)
            options.progress(int(i + 1), int(names.size()));
    }
    if (anyUndecodable)
        summary.warnings << UndecodableNames::renamingAdvice(mp3Folder);
    summary.artists = int(artists.size());

    if (!QDir().mkpath(databaseFolder))
        return Error{QStringLiteral("Cannot create the folder %1.").arg(databaseFolder)};
    const QString temporary = summary.cataloguePath + QStringLiteral(".new");
    QFile::remove(temporary);
    if (auto failed = writeDatabase(temporary, artists, summary); !failed.ok()) {
        QFile::remove(temporary);
        return failed.error();
    }
    if (exists && !isSqliteFile(summary.cataloguePath)) {
        summary.backupPath = summary.cataloguePath + QStringLiteral(".bak");
        QFile::remove(summary.backupPath);
        if (!QFile::copy(summary.cataloguePath, summary.backupPath)) {
            QFile::remove(temporary);
            return Error{QStringLiteral("Cannot keep a backup of %1 at %2; nothing was changed.")
                             .arg(summary.cataloguePath, summary.backupPath)};
        }
    }
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(summary.cataloguePath).constData()) != 0) {
        QFile::remove(temporary);
        return Error{QStringLiteral("Cannot replace %1; the old catalogue is unchanged.")
                         .arg(summary.cataloguePath)};
    }
    return summary;
}
