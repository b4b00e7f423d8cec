// CatalogueBuilder: scans a library's mp3 folder and writes an SQLite catalogue for it, keeping
// the catalogue it replaces. The scan and the write are separate so that a window can ask the
// person between the two; the catalogue's lock is held from the start of the scan until the scan
// is written or dropped, so that only one build at a time writes it. A catalogue it made remembers
// each folder's modification and change times by path, so the next scan lists only the folders
// that changed.
#pragma once

#include "catalogue/CatalogueBuildSummary.h"
#include "catalogue/CatalogueLock.h"
#include "files/Result.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct CatalogueBuildProgress
{
    int folders = 0;         // folders read so far (artist folders and their sub-folders)
    int files = 0;           // tracks found so far
    QString artist;          // the artist folder being read
    int expectedFolders = 0; // folders the catalogue it replaces knew of; 0 when unknown
};

struct CatalogueBuildOptions
{
    // Called after each folder, on one of the scanning threads, never on two at once; must be
    // cheap. May be empty.
    std::function<void(const CatalogueBuildProgress &)> progress;
    // Set from another thread to stop the scan; the scan then fails with Error::Kind::Cancelled.
    const std::atomic<bool> *cancelled = nullptr;
    // List every folder, even those unchanged since the catalogue was written.
    bool full = false;
    // While another build holds the catalogue's lock: called on the scanning thread with its
    // holder, about twice a second; true waits on. Unset: the scan fails at once with
    // Error::Kind::Locked, naming the holder.
    std::function<bool(const CatalogueLockHolder &)> whileLocked;
    // A holder, found by an earlier scan, whose lock the person chose to take over.
    std::optional<CatalogueLockHolder> takeOverFrom;
};

// The artists and files a scan found, as write() needs them; only the builder looks inside.
struct CatalogueScannedArtists;

// What a scan found, and what writing it would replace.
struct CatalogueScan
{
    CatalogueBuildSummary summary; // backupPath stays empty until written
    // The existing file is not one this program made (an Access file).
    bool replacesForeignCatalogue = false;
    // Songs in the catalogue it would replace; -1 when there is none or it cannot be read.
    int previousSongs = -1;
    // Set when the scan looks much emptier than the catalogue it would replace: it found no
    // artist folder (and the catalogue holds songs or cannot be read), or fewer than half the
    // previous songs. Names the folder that looked empty and says that a network share or a disk
    // may not be mounted.
    QString muchEmptier;
    // Shared, so that a scan is cheap to copy between threads.
    std::shared_ptr<const CatalogueScannedArtists> scanned;
    // The catalogue's lock, held until the scan is written or its last copy is dropped (which
    // removes the lock file and any file the scan wrote: drop it off the event thread, or release
    // it there).
    std::shared_ptr<CatalogueLock> lock;
};

namespace CatalogueBuilder {

// Takes the catalogue's lock, reads LIBRARY_ROOT/mp3/<artist>/... and looks at the catalogue
// LIBRARY_ROOT/MP3database/database.mdb that writing would replace, which stays as it is. A scan
// that keeps no rows of that catalogue (a full one, or one with nothing to go by) writes the new
// catalogue as it reads, one artist at a time, to a file of its own beside it that goes with the
// lock unless written; any other writes nothing but the lock file (and the folder MP3database,
// when missing). Fails with Error::Kind::Locked while another build holds the lock (see
// options.whileLocked).
Result<CatalogueScan> scan(const QString &libraryRoot, const CatalogueBuildOptions &options = {});

// Writes the scan to a new file beside the catalogue (or takes the one the scan wrote), keeps the
// previous catalogue (whatever it was) as database.mdb.bak, and renames the new file over the old
// one. Checks nothing about whether it should: callers decide from the scan. Releases the scan's
// lock, written or not, so a scan is written once. Fails with Error::Kind::Inconsistent when the
// catalogue does not hold what its last build recorded: only a full build can bring it up to date.
// `mayReplace`, when set, is asked on the writing thread after the last look at `cancelled`, right
// before the backup and rename, which nothing can stop once begun: false stops there, cancelled.
Result<CatalogueBuildSummary> write(const CatalogueScan &scan,
                                    const std::atomic<bool> *cancelled = nullptr,
                                    const std::function<bool()> &mayReplace = {});

// scan + write for callers that do not ask anyone: refuses (Error::Kind::Refused, catalogue
// untouched) when the scan replaces a foreign catalogue or is much emptier, unless force is true.
Result<CatalogueBuildSummary> build(const QString &libraryRoot, bool force,
                                    const CatalogueBuildOptions &options = {});

} // namespace CatalogueBuilder
