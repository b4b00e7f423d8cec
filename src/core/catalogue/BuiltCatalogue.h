// BuiltCatalogue: the builder's side of the SQLite catalogue file: writing one whole, or a copy of
// the last one changed where its folders changed, and reading back what the last one recorded of
// its scan.
#pragma once

#include "catalogue/CatalogueBuildSummary.h"
#include "catalogue/LibraryWalk.h"
#include "files/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

// A file as the system knows it: a file replaced or written since has another identity.
struct FileIdentity
{
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since 1970
    bool operator==(const FileIdentity &) const = default;
};

// What a scan found, as the catalogue will hold it.
struct CatalogueScannedArtists
{
    struct Artist
    {
        QString name;
        int songs = 0;
        int albums = 0;
        // Each file's Path in UTF-8, in order, each ended by a zero byte (one buffer an artist,
        // not an allocation a file); its filnavn is what follows the last "\\".
        QByteArray files;
        // When nothing changed in its folders: its first row in the replaced catalogue's Data,
        // whose rows it keeps instead of files.
        qint64 earlierFirstRow = 0;
    };
    struct RowRange
    {
        qint64 first = 0;
        qint64 count = 0;
    };
    std::vector<Artist> artists;
    std::vector<WalkedFolder> folders; // for the next scan
    // The catalogue whose unchanged rows are kept, as it was when its tables were read, and the
    // rows of it that go (artists changed or gone).
    QString earlierCatalogue;
    FileIdentity earlierIdentity;
    std::vector<RowRange> staleRows;
    std::vector<qint64> staleFolderRows; // records of folders listed anew or gone
    // The replaced catalogue's table of folders has the layout without change times: it is made
    // anew, and every folder carries its tracks.
    bool rewritesFolders = false;
    // No folder changed since the replaced catalogue was written: writing would make the same file.
    bool unchanged = false;
    // The scan wrote the whole catalogue to this file as it read the folders (artists and folders
    // are then left empty): writing only puts it in place. The scan's lock removes it unless so.
    QString written;
};

namespace BuiltCatalogue {

bool isSqlite(const QString &path);

// Which file is at path and how it stands; all zero when there is none.
FileIdentity identityOf(const QString &path);

// The folders the catalogue's last scan found, by path; none when it has no table of them.
EarlierFolders folders(const QString &cataloguePath);

// How many folders that was; 0 when unknown.
int folderCount(const QString &cataloguePath);

struct EarlierArtist
{
    qint64 firstRow = 0; // its first row in Data; 0 when it has none
    int songs = 0;
    int albums = 0;
};

QHash<QString, EarlierArtist> artists(const QString &cataloguePath);

// The tracks of folders that an earlier walk stands in for, read from its catalogue when asked.
class EarlierTracks
{
  public:
    explicit EarlierTracks(const QString &cataloguePath);
    ~EarlierTracks();
    // The folder's own tracks when it was listed; otherwise those its record holds.
    QByteArray of(const WalkedFolder &folder);

  private:
    struct Reader;
    QString m_cataloguePath;
    std::unique_ptr<Reader> m_reader;
};

// Whether writing keeps rows of the replaced catalogue (so starts from a copy of it).
bool keepsRows(const CatalogueScannedArtists &scanned);

// A new catalogue file being written: each artist and folder added in the catalogue's order, then
// the totals. Adding stops at the first failure, which finish() reports.
class NewCatalogue
{
  public:
    // Makes the file at path with empty tables or, given the scan whose unchanged artists keep
    // their rows, as a copy of its earlier catalogue without the rows that go.
    static Result<std::unique_ptr<NewCatalogue>>
    open(const QString &path, const CatalogueScannedArtists *kept, const QString &cataloguePath);
    ~NewCatalogue();
    bool addArtist(const CatalogueScannedArtists::Artist &artist);
    bool addFolder(const WalkedFolder &folder, const QByteArray &tracks);
    // Starts the disk on what is written so far, without waiting: the sync that makes the file
    // safe to put in place then has less left to wait for.
    void startWriteback();
    // Adds the totals and closes the file, complete but not yet synced.
    Result<void> finish(const CatalogueBuildSummary &summary);

  private:
    NewCatalogue();
    struct Tables;
    std::unique_ptr<Tables> m;
};

// Writes the scan to a new file at path. When rows of unchanged artists are to be kept, the file
// starts as a copy of scanned.earlierCatalogue, which must still be the file that was read. Fails
// with Error::Kind::Cancelled, with no message, when stopped.
Result<void> write(const QString &path, const CatalogueScannedArtists &scanned,
                   const CatalogueBuildSummary &summary, const std::atomic<bool> *cancelled);

} // namespace BuiltCatalogue
