// BuiltCatalogue: the builder's side of the SQLite catalogue file: writing one whole, and reading
// back what the last one recorded of its scan.
#pragma once

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/LibraryWalk.h"
#include "files/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <vector>

// What a scan found, as the catalogue will hold it.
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

namespace BuiltCatalogue {

bool isSqlite(const QString &path);

// The folders the catalogue's last scan found, by path; none when it has no table of them.
QHash<QString, WalkedFolder> folders(const QString &cataloguePath);

// How many folders that was; 0 when unknown.
int folderCount(const QString &cataloguePath);

struct EarlierArtist
{
    qint64 firstRow = 0; // its first row in Data
    int songs = 0;
    int albums = 0;
};

QHash<QString, EarlierArtist> artists(const QString &cataloguePath);

// Writes the scan to a new file at path; rows of unchanged artists are copied from
// scanned.earlierCatalogue. Fails with Error::Kind::Cancelled, with no message, when stopped.
Result<void> write(const QString &path, const CatalogueScannedArtists &scanned,
                   const CatalogueBuildSummary &summary, const std::atomic<bool> *cancelled);

} // namespace BuiltCatalogue
