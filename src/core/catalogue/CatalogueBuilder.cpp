// CatalogueBuilder: the scan of the mp3 folder, the look at the catalogue it would replace, and
// the write that keeps the old catalogue as a backup before the new one takes its place.
#include "catalogue/CatalogueBuilder.h"

#include "catalogue/ArtistAssembly.h"
#include "catalogue/BuiltCatalogue.h"
#include "catalogue/CatalogueEngine.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/LibraryWalk.h"
#include "catalogue/WriteTrace.h"
#include "library/LibraryLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

using ArtistScan = CatalogueScannedArtists::Artist;
using BuiltCatalogue::EarlierArtist;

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

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Data (or, for a folder, its entries) on the disk before a rename makes it count. 0, or the
// error number of what failed.
int syncToDisk(const QString &path, int flags = O_RDONLY)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return synced;
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Each build writes files of its own, named after its host and process, so that two builds (one
// that lost its lock while it hung on a share, say) never write or remove each other's.
QString builderName()
{
    QString host = QSysInfo::machineHostName();
    for (QChar &c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'.')
            c = u'_';
    }
    return host + u'-' + QString::number(QCoreApplication::applicationPid());
}

QString temporaryFor(const QString &path)
{
    return path + u'.' + builderName() + QStringLiteral(".new");
}

// What builds of this host that are gone (crashed or killed) left. Only ever called under the
// lock; a file of another host is left alone, as its process cannot be seen from here, and so is
// the plain "database.mdb.new" of versions that took no lock.
void removeTemporariesOfGoneBuilds(const QString &databaseFolder)
{
    QString host = builderName();
    host.truncate(host.lastIndexOf(u'-') + 1); // "HOST-"
    const QString catalogue = LibraryLayout::catalogueFileName();
    const QStringList prefixes{catalogue + QStringLiteral(".bak.") + host, catalogue + u'.' + host};
    const QStringList names = QDir(databaseFolder)
                                  .entryList({catalogue + QStringLiteral(".*.new")},
                                             QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        for (const QString &prefix : prefixes) {
            if (!name.startsWith(prefix))
                continue;
            bool isNumber = false;
            const qint64 pid =
                QStringView(name).mid(prefix.size()).chopped(4).toLongLong(&isNumber);
            if (isNumber && pid > 0 && pid != QCoreApplication::applicationPid() &&
                pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) == -1 &&
                errno == ESRCH)
                QFile::remove(databaseFolder + u'/' + name);
            break;
        }
    }
}

// Releases a scan's lock when the write is done with it, whichever way it ends.
struct LockRelease
{
    const std::shared_ptr<CatalogueLock> &lock;
    ~LockRelease()
    {
        if (lock)
            lock->release();
    }
};

// The old catalogue becomes the backup without a moment when neither the old backup nor the new
// one exists: a second name for the file (or, where links are not supported, a copy) is renamed
// over the backup.
Result<void> keepBackup(const QString &catalogue, const QString &backup)
{
    const QString temporary = temporaryFor(backup);
    QFile::remove(temporary);
    bool kept = ::link(QFile::encodeName(catalogue).constData(),
                       QFile::encodeName(temporary).constData()) == 0;
    if (!kept)
        kept = QFile::copy(catalogue, temporary) && syncToDisk(temporary) == 0;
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
    if (!QFileInfo::exists(backup) || BuiltCatalogue::isSqlite(backup))
        return QString();
    QString aside = backup.chopped(4) + QStringLiteral(".windows.bak");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = backup.chopped(4) + QStringLiteral(".windows-%1.bak").arg(n);
    if (!renameOver(backup, aside)) {
        return Error{QStringLiteral("Cannot move the Windows catalogue kept at %1 to %2 (%3); "
                                    "nothing was changed. Check that the folder is writable.")
                         .arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(aside),
                              systemReason(errno))};
    }
    return aside;
}

// Counts an artist, made by an assembly, into the summary.
void countIn(CatalogueBuildSummary &summary, const ArtistScan &artist)
{
    summary.songs += artist.songs;
    summary.albums += artist.albums;
    ++summary.artists;
}

// Walks the library writing the whole catalogue to path as the folders come, one artist at a
// time: each folder's record, then its artist's rows once the artist is complete. The counts and
// warnings go into summary. The walk that is returned holds no folders, only those it could not
// read; a stopped one leaves the file unfinished.
Result<LibraryWalk> walkWriting(const QString &mp3Folder, const QString &path,
                                LibraryWalkOptions &walkOptions, CatalogueBuildSummary &summary)
{
    summary.artists = summary.songs = summary.albums = 0;
    summary.warnings.clear();
    QFile::remove(path);
    auto opened = BuiltCatalogue::NewCatalogue::open(path, nullptr, summary.cataloguePath);
    if (!opened)
        return opened.error();
    BuiltCatalogue::NewCatalogue &file = **opened;
    // Folders the walk could not read are what the earlier walk found in them, tracks and all.
    BuiltCatalogue::EarlierTracks earlierTracks(summary.cataloguePath);
    const QHash<QString, EarlierArtist> noneKept;
    bool failed = false;
    ArtistAssembly assembly(mp3Folder, noneKept, earlierTracks, summary.warnings,
                            [&](ArtistScan &&artist) {
                                countIn(summary, artist);
                                return file.addArtist(artist);
                            });
    // An artist's rows are made on the thread that read it, while others' are written.
    std::mutex madeMutex;
    QHash<QString, ArtistAssembly::Made> made;
    walkOptions.readied = [&](std::vector<WalkedFolder> &folders) {
        if (folders.empty() || folders.front().path.isEmpty() ||
            folders.front().path.contains(u'/') || !ArtistAssembly::tracksAtHand(folders))
            return;
        ArtistAssembly::Made artist = ArtistAssembly::make(mp3Folder, folders, nullptr, nullptr);
        std::lock_guard lock(madeMutex);
        made.insert(folders.front().path, std::move(artist));
    };
    std::vector<UnreadableFolder> unreadable;
    // About a megabyte of rows on the tree of the benchmarks.
    constexpr int writebackEvery = 100;
    int runsHandedOver = 0;
    walkOptions.handOver = [&](std::vector<WalkedFolder> &folders,
                               std::vector<UnreadableFolder> &missed) {
        std::optional<ArtistAssembly::Made> artist;
        if (!folders.empty()) {
            std::lock_guard lock(madeMutex);
            if (const auto at = made.find(folders.front().path); at != made.end()) {
                artist = std::move(*at);
                made.erase(at);
            }
        }
        for (WalkedFolder &folder : folders) {
            folder.tracks = earlierTracks.of(folder);
            if (!file.addFolder(folder, folder.tracks) || (!artist && !assembly.add(folder))) {
                failed = true;
                return false;
            }
        }
        if (artist && !assembly.add(folders, std::move(*artist))) {
            failed = true;
            return false;
        }
        if (++runsHandedOver % writebackEvery == 0)
            file.startWriteback();
        unreadable.insert(unreadable.end(), std::make_move_iterator(missed.begin()),
                          std::make_move_iterator(missed.end()));
        return true;
    };
    LibraryWalk walk = LibraryWalker::walk(mp3Folder, walkOptions);
    walkOptions.handOver = nullptr;
    walk.unreadable = std::move(unreadable);
    if (walk.stopped && !failed)
        return walk;
    // A row that could not be added stopped the walk or the last artist; finishing names why.
    failed = failed || !assembly.finish();
    if (auto finished = file.finish(summary); !finished || failed)
        return finished ? Error{QStringLiteral("Cannot write %1.").arg(path)} : finished.error();
    return walk;
}

// The artists of a walk that took over the earlier walk's unchanged folders: those with no folder
// changed keep their rows in the earlier catalogue, whose rows of the others go.
void assembleKeptAndChanged(const QString &mp3Folder, LibraryWalk &walk,
                            const EarlierFolders &earlier, CatalogueScannedArtists &scanned,
                            CatalogueBuildSummary &summary)
{
    // Rows are kept from the catalogue only where its folder table vouches for them.
    const QHash<QString, EarlierArtist> earlierArtists =
        BuiltCatalogue::artists(summary.cataloguePath);
    scanned.earlierCatalogue = summary.cataloguePath;
    BuiltCatalogue::EarlierTracks earlierTracks(summary.cataloguePath);
    ArtistAssembly assembly(mp3Folder, earlierArtists, earlierTracks, summary.warnings,
                            [&](ArtistScan &&artist) {
                                countIn(summary, artist);
                                scanned.artists.push_back(std::move(artist));
                                return true;
                            });
    for (const WalkedFolder &folder : walk.folders)
        assembly.add(folder);
    assembly.finish();
    QSet<qint64> keptRows;
    for (const ArtistScan &artist : scanned.artists) {
        if (artist.earlierFirstRow > 0)
            keptRows.insert(artist.earlierFirstRow);
    }
    for (const EarlierArtist &artist : std::as_const(earlierArtists)) {
        if (artist.firstRow > 0 && artist.songs > 0 && !keptRows.contains(artist.firstRow))
            scanned.staleRows.push_back({artist.firstRow, artist.songs});
    }
    // Folders that the earlier walk stands in for keep their records when the catalogue is
    // changed where it lies; a catalogue written whole, or a table of folders of the earlier
    // layout written anew, needs their tracks.
    scanned.rewritesFolders = BuiltCatalogue::keepsRows(scanned) && earlier.withoutChangeTimes;
    if (BuiltCatalogue::keepsRows(scanned) && !scanned.rewritesFolders) {
        QSet<qint64> keptFolders;
        for (const WalkedFolder &folder : walk.folders) {
            if (folder.earlierRow > 0)
                keptFolders.insert(folder.earlierRow);
        }
        for (const WalkedFolder &folder : earlier.folders) {
            if (!keptFolders.contains(folder.earlierRow))
                scanned.staleFolderRows.push_back(folder.earlierRow);
        }
    } else {
        for (WalkedFolder &folder : walk.folders)
            folder.tracks = earlierTracks.of(folder);
    }
    scanned.unchanged = BuiltCatalogue::keepsRows(scanned) && !scanned.rewritesFolders &&
                        scanned.staleRows.empty() && scanned.staleFolderRows.empty() &&
                        walk.unreadable.empty() &&
                        std::none_of(walk.folders.begin(), walk.folders.end(),
                                     [](const WalkedFolder &folder) { return folder.changed; });
    scanned.folders = std::move(walk.folders);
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
    // Taken before the catalogue is read: an update keeps rows of the very file it read.
    CatalogueLockWait wait;
    wait.whileHeld = options.whileLocked;
    wait.cancelled = options.cancelled;
    wait.takeOverFrom = options.takeOverFrom;
    auto taken = CatalogueLock::take(QFileInfo(summary.cataloguePath).path(), wait);
    if (!taken) {
        if (taken.error().kind == Error::Kind::Cancelled)
            return cancelledError(summary.cataloguePath);
        return taken.error();
    }
    result.lock = std::move(*taken);

    auto scanned = std::make_shared<CatalogueScannedArtists>();
    // Taken before anything is read from it: rows are kept only from the very file that was read.
    scanned->earlierIdentity = BuiltCatalogue::identityOf(summary.cataloguePath);
    LibraryWalkOptions walkOptions;
    // A full build needs the earlier folders only for those it cannot read; it walks again then.
    if (!options.full)
        walkOptions.earlier = BuiltCatalogue::folders(summary.cataloguePath);
    walkOptions.listAll = options.full;
    // With no earlier folders to vouch for them, no rows are kept: every artist's rows are written
    // to the new file as its folders are read, so that the scan holds one artist at a time
    // however large the library, and writing only puts the file in place.
    const bool writesAsItWalks = options.full || walkOptions.earlier.isEmpty();
    CatalogueBuildProgress progress;
    progress.expectedFolders =
        std::max<int>(0, (options.full ? BuiltCatalogue::folderCount(summary.cataloguePath)
                                       : int(walkOptions.earlier.size())) -
                             1);
    std::mutex progressMutex; // a large library is walked by two threads
    const CatalogueLock &ownLock = *result.lock;
    // A build whose lock another computer took over stops reading at once.
    const auto goOn = [&] { return !isCancelled(options.cancelled) && !ownLock.lost(); };
    walkOptions.visited = [&](const WalkedFolder &folder) {
        if (!options.progress) // nothing to show: the two threads need not meet
            return goOn();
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
        return goOn();
    };
    const QString temporary = temporaryFor(summary.cataloguePath);
    if (writesAsItWalks) {
        removeTemporariesOfGoneBuilds(QFileInfo(summary.cataloguePath).path());
        // Whatever ends the scan or the build, the file goes with the lock unless it was put in
        // place.
        result.lock->removeOnRelease(temporary);
    }
    const auto walkLibrary = [&]() -> Result<LibraryWalk> {
        if (!writesAsItWalks)
            return LibraryWalker::walk(mp3Folder, walkOptions);
        return walkWriting(mp3Folder, temporary, walkOptions, summary);
    };
    auto walked = walkLibrary();
    if (!walked)
        return walked.error();
    if (options.full && !walked->unreadable.empty() && !walked->stopped) {
        walkOptions.earlier = BuiltCatalogue::folders(summary.cataloguePath);
        if (!walkOptions.earlier.isEmpty()) {
            progress = {};
            walked = walkLibrary();
            if (!walked)
                return walked.error();
        }
    }
    LibraryWalk &walk = *walked;
    if (ownLock.lost()) {
        if (auto held = ownLock.confirm(); !held)
            return held.error();
    }
    if (walk.stopped || isCancelled(options.cancelled))
        return cancelledError(summary.cataloguePath);
    summary.foldersListed = walk.listed;

    if (writesAsItWalks) {
        scanned->written = temporary;
    } else {
        assembleKeptAndChanged(mp3Folder, walk, walkOptions.earlier, *scanned, summary);
    }
    summary.warnings << walkOptions.earlier.rejected;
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
    result.scanned = std::move(scanned);
    if (const auto &stale = result.lock->tookOverFrom()) {
        summary.warnings << QStringLiteral("took over the catalogue's lock from a build that had "
                                           "stopped refreshing it: %1")
                                .arg(stale->description());
    }

    if (QFileInfo::exists(summary.cataloguePath)) {
        result.replacesForeignCatalogue = !BuiltCatalogue::isSqlite(summary.cataloguePath);
        result.previousSongs = songsIn(summary.cataloguePath);
        result.muchEmptier = muchEmptierThan(mp3Folder, result);
    }
    if (isCancelled(options.cancelled))
        return cancelledError(summary.cataloguePath);
    return result;
}

Result<CatalogueBuildSummary> CatalogueBuilder::write(const CatalogueScan &scan,
                                                      const std::atomic<bool> *cancelled,
                                                      const std::function<bool()> &mayReplace)
{
    CatalogueBuildSummary summary = scan.summary;
    const QString &catalogue = summary.cataloguePath;
    if (!scan.scanned || catalogue.isEmpty())
        return Error{QStringLiteral("There is no scan of a music folder to write; scan it first.")};
    // Written or not, the scan is done with: the next build goes from a scan of its own.
    const LockRelease release{scan.lock};
    if (!scan.lock || !scan.lock->held()) {
        return Error{QStringLiteral("The scan of %1 was written or dropped already; scan the "
                                    "music folder again.")
                         .arg(QDir::toNativeSeparators(catalogue))};
    }
    // Nothing changed, and the catalogue is still the file that was read: it stays as it is,
    // spared a copy that a network share would make slowly.
    if (scan.scanned->unchanged && !isCancelled(cancelled) &&
        BuiltCatalogue::identityOf(catalogue) == scan.scanned->earlierIdentity)
        return summary;
    const QString databaseFolder = QFileInfo(catalogue).path();
    if (std::error_code failed; !std::filesystem::create_directories(
                                    QFile::encodeName(databaseFolder).toStdString(), failed) &&
                                failed) {
        return Error{QStringLiteral("Cannot create the folder %1 (%2).")
                         .arg(databaseFolder, QString::fromLocal8Bit(failed.message().c_str()))};
    }
    // A scan that wrote the catalogue as it walked left it complete; its lock kept it.
    const QString temporary =
        scan.scanned->written.isEmpty() ? temporaryFor(catalogue) : scan.scanned->written;
    if (scan.scanned->written.isEmpty()) {
        removeTemporariesOfGoneBuilds(databaseFolder);
        QFile::remove(temporary);
        if (auto failed = BuiltCatalogue::write(temporary, *scan.scanned, summary, cancelled);
            !failed.ok()) {
            QFile::remove(temporary);
            if (failed.error().kind == Error::Kind::Cancelled)
                return cancelledError(catalogue);
            return failed.error();
        }
    }
    if (const int failed = syncToDisk(temporary)) {
        QFile::remove(temporary);
        return Error{
            QStringLiteral("Cannot write %1 to the disk (%2); the old catalogue is unchanged.")
                .arg(temporary, systemReason(failed))};
    }
    // Another computer may have judged this build gone while the share or this computer was away.
    if (auto held = scan.lock->confirm(); !held) {
        QFile::remove(temporary);
        return held.error();
    }
    // The last point where a cancel leaves the catalogue as it was.
    if (isCancelled(cancelled) || (mayReplace && !mayReplace())) {
        QFile::remove(temporary);
        return cancelledError(catalogue);
    }
    WriteTrace::entering();
    const auto left = qScopeGuard([] { WriteTrace::leaving(); });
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
        const QString reason = systemReason(errno);
        QFile::remove(temporary);
        return Error{QStringLiteral("Cannot replace %1 (%2); the old catalogue is unchanged.")
                         .arg(catalogue, reason)};
    }
    scan.lock->removeOnRelease(QString()); // it is the catalogue now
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
