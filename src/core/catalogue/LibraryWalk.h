// LibraryWalk: reads the folder tree under a library's mp3 folder with as few system calls as the
// platform allows, and lists again only the folders that changed since an earlier walk. A folder
// that cannot be read keeps what the earlier walk found in it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One folder as a walk found it. It is known again by its path alone, so that the library reached
// through another mount, or a disk plugged in again, is not new. Its entries change its
// modification and change times; a folder whose two times are both as recorded needs no new
// listing. Either time moving, backwards too (rsync -a and cp -a put the modification time back,
// and the change time moves then), lists it again.
struct WalkedFolder
{
    QString path;        // relative to the mp3 folder, "/" between names; empty for the mp3 folder
    qint64 modified = 0; // nanoseconds since 1970; 0 when it must be listed again next time
    // The change time (st_ctim), in nanoseconds since 1970; -1 when an earlier walk did not record
    // it, and the modification time alone decides.
    qint64 statusChanged = 0;
    // It held a link: what a link leads to may appear or go (a disk mounted later) without the
    // folder's times moving, so it is listed every time.
    bool holdsLinks = false;
    // The names of the tracks directly in it, as listed, in UTF-8 with "/" between them: most
    // folders are never looked into again, so their names are not decoded. A folder that an
    // earlier walk stands in for has them only once asked for (see earlierRow).
    QByteArray tracks;
    int trackCount = 0;
    bool backslashTracks = false; // a track's name holds "\", which the catalogue cannot address
    // Where the earlier walk's record of this folder lies, when it stands in for a listing.
    qint64 earlierRow = 0;
    QStringList folders;    // the sub-folders to enter, in catalogue order
    QStringList badFolders; // sub-folder names that are not valid UTF-8, shown with U+FFFD
    QStringList badTracks;  // track names that are not valid UTF-8, shown with U+FFFD
    // Set by a walk when what it found here may differ from the earlier walk (listed anew, or a
    // sub-folder it named is gone).
    bool changed = false;
};

// What an earlier walk found, found by path through a small table.
struct EarlierFolders
{
    std::vector<WalkedFolder> folders;
    QHash<QString, qsizetype> byPath;
    // Recorded without change times: each record is written anew with the times seen next.
    bool withoutChangeTimes = false;
    // Records holding a name no folder can have, each said in a sentence: they are listed again,
    // or, when their own path is such a name, never found.
    QStringList rejected;

    bool isEmpty() const { return folders.empty(); }
    qsizetype size() const { return qsizetype(folders.size()); }
    void add(WalkedFolder &&folder)
    {
        byPath.emplace(folder.path, qsizetype(folders.size()));
        folders.push_back(std::move(folder));
    }
    // A record no path of the walk leads to: its row goes with the next update.
    void addUnfound(WalkedFolder &&folder) { folders.push_back(std::move(folder)); }
    // Null when the earlier walk did not find it. Safe from two threads: the lookup only reads.
    WalkedFolder *find(const QString &path)
    {
        const auto at = byPath.constFind(path);
        return at == byPath.constEnd() ? nullptr : &folders[size_t(*at)];
    }
};

struct UnreadableFolder
{
    QString path;      // absolute
    QString reason;    // the system's words
    bool kept = false; // what the earlier walk found in it stands in
};

struct LibraryWalkOptions
{
    // Folders missing here are listed. The walk moves out the entries it takes over unchanged
    // (their earlierRow stays).
    EarlierFolders earlier;
    // List every folder, as if there were no earlier walk (which still stands in for unreadable
    // folders).
    bool listAll = false;
    // Threads reading artists at once: 0 lets the walk choose (one for a small library, two for
    // a large one, and more while the file system is slow to answer, as a share is); 1 reads
    // everything on the calling thread; more, that many from the start, as on a slow one.
    int threads = 0;
    // Called after each folder, from several threads at once in a large library; returning false
    // stops the walk.
    std::function<bool(const WalkedFolder &)> visited;
    // Set, the walk keeps no folders: it hands them over in the walk's order as soon as they and
    // all before them are read, a run at a time (the mp3 folder's own, then each artist's), with
    // the folders of that run that could not be read. One call at a time, from any of the walk's
    // threads; the walk's own folders and unreadable stay empty. Returning false stops the walk.
    std::function<bool(std::vector<WalkedFolder> &, std::vector<UnreadableFolder> &)> handOver;
    // Set with handOver: called with each run's folders on the thread that read them, before the
    // run waits for its turn, from several threads at once. Work on a run that needs no order
    // goes here, spread over the walk's threads instead of holding up the hand-over.
    std::function<void(std::vector<WalkedFolder> &)> readied;
};

struct LibraryWalk
{
    std::vector<WalkedFolder> folders; // the mp3 folder first, then depth first in catalogue order
    std::vector<UnreadableFolder> unreadable;
    int listed = 0; // folders whose entries were read
    bool stopped = false;
};

namespace LibraryWalker {

// The order of artists, and of names within an artist: case-insensitive, ties by case.
bool comesBefore(const QString &a, const QString &b);

// Walks mp3Folder, which must exist.
LibraryWalk walk(const QString &mp3Folder, LibraryWalkOptions &options);

} // namespace LibraryWalker
