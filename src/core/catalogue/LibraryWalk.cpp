// LibraryWalk: openat/getdents64 from folder to folder, each sub-folder opened relative to its
// parent; getdents64 itself, as fdopendir would ask twice more what the folder is. The entry type
// spares a stat per file; only links and file systems that give no type are asked with fstatat.
// Artists are read by several threads, more of them on a file system that is slow to answer.
#include "catalogue/LibraryWalk.h"

#include "catalogue/FolderTimes.h"

#include <QFile>
#include <QUtf8StringView>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Below this many artists a second thread costs more than it saves.
constexpr qsizetype parallelFrom = 64;

// Threads reading artists at once on a file system slow to answer (a share): each waits for its
// own round trip, so a round trip is paid once per batch. Beyond this a share gains little.
constexpr int mostThreads = 64;

// Artists read ahead of the one next handed over, when the walk hands its folders over: enough to
// keep a share's many threads busy past a large artist, few enough that what waits stays small.
constexpr qsizetype handOverAhead = 512;

// A thread that waited in the system for most folders of an artist, at least this long for each,
// is on a file system slow to answer; a local disk in the page cache answers in a few
// microseconds and keeps the thread running.
constexpr qint64 slowFolderNs = 100'000;

// Folders changed this recently may change again within the same tick of the file system's clock
// without their time moving, so they are listed again next time.
constexpr qint64 settleNs = 2'000'000'000;

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool isGone(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Names are checked as bytes: a track's name is only decoded if its artist's rows are rebuilt.
bool isUtf8(const char *raw, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(raw[i]) >= 0x80)
            return QUtf8StringView(raw, qsizetype(length)).isValidUtf8();
    }
    return true;
}

bool endsWithMp3(const char *raw, size_t length)
{
    return length >= 4 && raw[length - 4] == '.' && (raw[length - 3] | 0x20) == 'm' &&
           (raw[length - 2] | 0x20) == 'p' && raw[length - 1] == '3';
}

qint64 monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nanoseconds(now);
}

// Times this thread gave up the processor to wait (for the disk, the network or a lock).
long waitsOfThisThread()
{
    rusage usage{};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// What every thread of one walk shares.
struct WalkSettings
{
    WalkSettings(const QString &mp3Folder, LibraryWalkOptions &walkOptions)
        : root(mp3Folder), options(walkOptions)
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        settledBefore = nanoseconds(now) - settleNs;
        user = ::geteuid();
        groups.resize(size_t(std::max(0, ::getgroups(0, nullptr))));
        groups.resize(size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
        groups.push_back(::getegid());
    }

    const QString root;
    LibraryWalkOptions &options;
    qint64 settledBefore = 0;
    uid_t user = 0;
    std::vector<gid_t> groups;
    std::atomic<bool> stopped{false};
    // The file system is slow to answer (or taken to be, with threads chosen): an unchanged
    // folder's sub-folders are reached through its name, sparing a share the round trips of
    // opening and closing it. A local disk resolves the longer names more slowly than it opens the
    // folder.
    std::atomic<bool> slow{false};
};

// The threads reading artists: more join while the file system is slow to answer.
struct ArtistCrew
{
    // Where an artist's folders lie in the walk of the thread that took it.
    struct Found
    {
        size_t walk = 0;
        size_t folders = 0, foldersEnd = 0;
        size_t unreadable = 0, unreadableEnd = 0;
        bool gone = false;
    };
    std::vector<Found> artists;         // one per artist, each written by the thread that took it
    std::atomic<qsizetype> taken{0};    // artists taken, from either end
    qsizetype fromFront = 0;            // taken by the calling thread, from the front
    std::atomic<qsizetype> fromBack{0}; // taken by the others, from the back
    std::vector<LibraryWalk> walks;     // each thread's, once it is done
    std::mutex mutex;                   // over walks and threads
    std::vector<std::thread> threads;
    bool closed = false;            // the artists are all taken: no thread is added
    std::atomic<bool> grown{false}; // no thread is watching for slowness any more
    std::function<void()> onSlow;

    // When the walk hands its folders over, every thread takes artists from the front, and
    // whichever finishes the one next due hands it over, with those after it that are done.
    std::atomic<qsizetype> nextToTake{0};
    std::mutex handOverMutex;                     // over the rest
    std::vector<std::optional<LibraryWalk>> done; // artist i in slot i % handOverAhead
    // A thread waits for room for artist i on slot i's own: one hand-over frees one slot, and
    // wakes only the thread that waits for it.
    std::unique_ptr<std::condition_variable[]> room;
    qsizetype handedOver = 0;
    bool handing = false;
};

class Walker
{
  public:
    explicit Walker(WalkSettings &settings) : m_settings(settings), m_options(settings.options) {}

    LibraryWalk run()
    {
        if (!m_options.handOver)
            m_walk.folders.reserve(size_t(m_options.earlier.size()) + 16);
        visit(AT_FDCWD, QFile::encodeName(m_settings.root), QString(), 0);
        handOverRead();
        m_walk.stopped = m_settings.stopped.load();
        return std::move(m_walk);
    }

  private:
    // What this walker read since it last handed over, when the walk hands its folders over.
    void handOverRead()
    {
        if (!m_options.handOver || (m_walk.folders.empty() && m_walk.unreadable.empty()))
            return;
        if (m_options.readied && !m_settings.stopped.load())
            m_options.readied(m_walk.folders);
        if (!m_settings.stopped.load() && !m_options.handOver(m_walk.folders, m_walk.unreadable))
            m_settings.stopped = true;
        m_walk.folders.clear();
        m_walk.unreadable.clear();
    }

    // Blocks while the artist is too far ahead of the one next handed over; false once stopped.
    bool roomFor(ArtistCrew &crew, qsizetype artist)
    {
        std::unique_lock lock(crew.handOverMutex);
        crew.room[size_t(artist % handOverAhead)].wait(lock, [&] {
            return artist < crew.handedOver + handOverAhead || m_settings.stopped.load();
        });
        return !m_settings.stopped.load();
    }

    // Leaves the artist's folders to be handed over in order, and hands over, unless another
    // thread is at it, every artist whose turn has come.
    void handOverInOrder(ArtistCrew &crew, qsizetype artist, LibraryWalk &read)
    {
        if (m_options.readied && !m_settings.stopped.load())
            m_options.readied(read.folders);
        std::unique_lock lock(crew.handOverMutex);
        std::optional<LibraryWalk> &slot = crew.done[size_t(artist % handOverAhead)];
        slot.emplace();
        slot->folders = std::move(read.folders);
        slot->unreadable = std::move(read.unreadable);
        read.folders.clear();
        read.unreadable.clear();
        if (!crew.handing) {
            crew.handing = true;
            for (;;) {
                std::optional<LibraryWalk> &next =
                    crew.done[size_t(crew.handedOver % handOverAhead)];
                if (!next || m_settings.stopped.load())
                    break;
                LibraryWalk due = std::move(*next);
                next.reset();
                lock.unlock();
                if (!m_options.handOver(due.folders, due.unreadable))
                    m_settings.stopped = true;
                lock.lock();
                crew.room[size_t(crew.handedOver % handOverAhead)].notify_all();
                ++crew.handedOver;
            }
            crew.handing = false;
        }
        if (m_settings.stopped.load()) {
            for (qsizetype at = 0; at < handOverAhead; ++at)
                crew.room[size_t(at)].notify_all();
        }
    }

    // False when the sub-folder is gone. It is reached from fd through within, which is empty
    // when fd is its parent's own.
    bool visitSub(int fd, const QByteArray &within, const QString &sub, const QString &path,
                  int depth)
    {
        // Artist folders with "\\" in their name are left out by the catalogue, with a warning.
        if (depth == 0 && sub.contains(u'\\'))
            return true;
        const QByteArray name = QFile::encodeName(sub);
        return visit(fd, within.isEmpty() ? name : within + name,
                     path.isEmpty() ? sub : path + u'/' + sub, depth + 1);
    }

    // Artists are taken one at a time by several threads. The calling thread takes them from the
    // front and writes their folders straight into this walk; the others take them from the
    // back, each into a walk of its own, joined in the catalogue's order at the end. Two threads
    // to begin with, as a local disk gains nothing from more; while the file system keeps them
    // waiting (a share, a disk not yet read into memory), up to mostThreads, so that many
    // requests are in flight at once.
    void visitArtists(int fd, const QStringList &artists, size_t index)
    {
        const qsizetype count = artists.size();
        const bool inOrder = bool(m_options.handOver);
        ArtistCrew crew;
        if (inOrder) {
            crew.done.resize(size_t(handOverAhead));
            crew.room = std::make_unique<std::condition_variable[]>(size_t(handOverAhead));
        } else
            crew.artists.resize(static_cast<size_t>(count));
        const int chosen = m_options.threads;
        const int mostWhenSlow =
            int(std::min<qsizetype>(mostThreads, std::max<qsizetype>(2, count / 8)));
        auto addThreads = [&](int upTo) {
            std::lock_guard lock(crew.mutex);
            // The calling thread works too.
            while (!crew.closed && int(crew.threads.size()) + 1 < upTo) {
                // The first takes about half the artists: its room is made once.
                const size_t room = crew.threads.empty() && !inOrder
                                        ? size_t(m_options.earlier.size()) / 2 + 16
                                        : 0;
                try {
                    crew.threads.emplace_back([&, room] {
                        Walker walker(m_settings);
                        walker.m_walk.folders.reserve(room);
                        work(fd, artists, crew, walker, false);
                    });
                } catch (const std::system_error &) {
                    break; // as many as the system gives
                }
            }
        };
        crew.onSlow = [&] {
            m_settings.slow = true;
            if (!crew.grown.exchange(true))
                addThreads(mostWhenSlow);
        };
        if (chosen > 0) {
            crew.grown = true;
            m_settings.slow = true;
        }
        addThreads(chosen > 0 ? chosen : 2);
        work(fd, artists, crew, *this, true);
        {
            std::lock_guard lock(crew.mutex);
            crew.closed = true;
        }
        for (std::thread &thread : crew.threads)
            thread.join();
        for (qsizetype i = count - crew.fromBack.load(); i < count; ++i) {
            const ArtistCrew::Found &found = crew.artists[size_t(i)];
            LibraryWalk &from = crew.walks[found.walk];
            m_walk.folders.insert(m_walk.folders.end(),
                                  std::make_move_iterator(from.folders.begin() + found.folders),
                                  std::make_move_iterator(from.folders.begin() + found.foldersEnd));
            m_walk.unreadable.insert(m_walk.unreadable.end(),
                                     from.unreadable.begin() + found.unreadable,
                                     from.unreadable.begin() + found.unreadableEnd);
        }
        for (const LibraryWalk &walk : crew.walks)
            m_walk.listed += walk.listed;
        for (const ArtistCrew::Found &found : crew.artists) {
            if (found.gone)
                m_walk.folders[index].changed = true; // (never when handed over: none are found)
        }
    }

    // One thread's share of visitArtists: the next artist not taken, until none is left.
    void work(int fd, const QStringList &artists, ArtistCrew &crew, Walker &walker, bool front)
    {
        const qsizetype count = artists.size();
        const bool inOrder = bool(m_options.handOver);
        std::vector<qsizetype> taken;
        for (;;) {
            qsizetype i = 0;
            if (inOrder) {
                i = crew.nextToTake.fetch_add(1, std::memory_order_relaxed);
                if (i >= count || !roomFor(crew, i))
                    break;
            } else {
                if (crew.taken.fetch_add(1, std::memory_order_relaxed) >= count ||
                    m_settings.stopped.load(std::memory_order_relaxed))
                    break;
                i = front ? crew.fromFront++ : count - 1 - crew.fromBack.fetch_add(1);
            }
            // Only the artist's own reading counts: not the wait for room, nor the hand-over.
            const bool watch = !crew.grown.load(std::memory_order_relaxed);
            const qint64 startedAt = watch ? monotonicNow() : 0;
            const long waitsBefore = watch ? waitsOfThisThread() : 0;
            const size_t foldersBefore = walker.m_walk.folders.size();
            const size_t unreadableBefore = walker.m_walk.unreadable.size();
            const bool gone = !walker.visitSub(fd, {}, artists.at(i), QString(), 0);
            const auto folders =
                qint64(std::max<size_t>(1, walker.m_walk.folders.size() - foldersBefore));
            const bool slow = watch && (waitsOfThisThread() - waitsBefore) * 2 >= folders &&
                              monotonicNow() - startedAt >= folders * slowFolderNs;
            if (inOrder) {
                walker.handOverInOrder(crew, i, walker.m_walk);
            } else {
                ArtistCrew::Found &found = crew.artists[size_t(i)];
                found.folders = foldersBefore;
                found.unreadable = unreadableBefore;
                found.gone = gone;
                found.foldersEnd = walker.m_walk.folders.size();
                found.unreadableEnd = walker.m_walk.unreadable.size();
                taken.push_back(i);
            }
            if (slow)
                crew.onSlow();
        }
        if (front)
            return;
        std::lock_guard lock(crew.mutex);
        const size_t place = crew.walks.size();
        crew.walks.push_back(std::move(walker.m_walk));
        for (const qsizetype i : taken)
            crew.artists[size_t(i)].walk = place;
    }

    // A folder is visited once a walk: its earlier record is moved, not copied, into this walk.
    // It keeps the finer of its times and those seen, and gets a change time if it had none.
    static WalkedFolder takeOver(WalkedFolder &earlier, const struct stat &info)
    {
        WalkedFolder taken = std::move(earlier);
        taken.changed = false;
        const FolderTimes::Times times =
            FolderTimes::kept({taken.modified, taken.statusChanged}, timesOf(info));
        taken.modified = times.modified;
        taken.statusChanged = times.statusChanged;
        return taken;
    }

    static FolderTimes::Times timesOf(const struct stat &info)
    {
        return {nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    }

    // By its times only: the device and inode numbers change with the mount (another path to a
    // share, a disk plugged in again, FUSE and NFS numbering per mount) while the folder does not.
    static bool isUnchanged(const WalkedFolder &earlier, const struct stat &info)
    {
        return FolderTimes::unchanged({earlier.modified, earlier.statusChanged}, timesOf(info));
    }

    // From the permission bits, which is all a folder left unopened can tell. A folder that
    // looks readable but is not (an access list) keeps its earlier entries all the same.
    bool looksReadable(const struct stat &info) const
    {
        if (m_settings.user == 0)
            return true;
        mode_t needed = S_IROTH | S_IXOTH;
        if (info.st_uid == m_settings.user)
            needed = S_IRUSR | S_IXUSR;
        else if (std::find(m_settings.groups.begin(), m_settings.groups.end(), info.st_gid) !=
                 m_settings.groups.end())
            needed = S_IRGRP | S_IXGRP;
        return (info.st_mode & needed) == needed;
    }

    // False when the folder is gone.
    bool visit(int parentFd, const QByteArray &name, const QString &path, int depth)
    {
        if (m_settings.stopped.load(std::memory_order_relaxed))
            return true;
        // Links to folders below an artist are not entered: one could lead back up and count
        // songs twice. The mp3 folder and artist folders may be links.
        const bool follow = depth < 2;
        WalkedFolder *const earlier = m_options.earlier.find(path);
        const bool known =
            !m_options.listAll && earlier && earlier->modified != 0 && !earlier->holdsLinks;
        struct stat info;
        // An unchanged folder without sub-folders (most are albums) needs only its time: one call.
        // On a slow file system so does one with sub-folders, reached through its name. (The mp3
        // folder is opened all the same, as its artists' threads start from it.)
        if (known && depth > 0 &&
            (earlier->folders.isEmpty() || m_settings.slow.load(std::memory_order_relaxed))) {
            if (::fstatat(parentFd, name.constData(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) !=
                0) {
                if (isGone(errno))
                    return false;
                keepEarlier(path, errno);
                return true;
            }
            if (!S_ISDIR(info.st_mode))
                return false;
            if (isUnchanged(*earlier, info) && looksReadable(info)) {
                const size_t index = m_walk.folders.size();
                m_walk.folders.push_back(takeOver(*earlier, info));
                if (m_options.visited && !m_options.visited(m_walk.folders.back()))
                    m_settings.stopped = true;
                const QStringList subs = m_walk.folders.back().folders;
                const QByteArray within = name + '/';
                for (const QString &sub : subs) {
                    if (!visitSub(parentFd, within, sub, path, depth))
                        m_walk.folders[index].changed = true;
                }
                return true;
            }
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
        const int fd = ::openat(parentFd, name.constData(), flags);
        if (fd < 0) {
            if (isGone(errno))
                return false;
            keepEarlier(path, errno);
            return true;
        }
        if (::fstat(fd, &info) != 0) {
            keepEarlier(path, errno);
            ::close(fd);
            return true;
        }
        WalkedFolder folder;
        const qint64 modified = nanoseconds(info.st_mtim);
        if (known && isUnchanged(*earlier, info)) {
            folder = takeOver(*earlier, info);
        } else {
            folder.path = path;
            // Settled by the modification time alone: a time set back is an old time, and an
            // entry added after that moves it away from the one recorded.
            folder.modified = modified < m_settings.settledBefore ? modified : 0;
            folder.statusChanged = nanoseconds(info.st_ctim);
            folder.changed = true;
            if (const int error = list(fd, depth, folder); error != 0) {
                keepEarlier(path, error);
                ::close(fd);
                return true;
            }
            ++m_walk.listed;
        }
        const size_t index = m_walk.folders.size();
        m_walk.folders.push_back(folder);
        if (m_options.visited && !m_options.visited(folder))
            m_settings.stopped = true;
        // Handed over, the mp3 folder's record goes before its artists'; nothing marks it after.
        const bool handsOverArtists = depth == 0 && m_options.handOver;
        if (handsOverArtists)
            handOverRead();
        const int subFd = fd;
        const int threads = m_options.threads;
        if (depth == 0 && threads != 1 &&
            folder.folders.size() >= (threads > 1 ? qsizetype(2) : parallelFrom)) {
            visitArtists(subFd, folder.folders, index);
        } else {
            for (const QString &sub : std::as_const(folder.folders)) {
                const bool gone = !visitSub(subFd, {}, sub, path, depth);
                if (handsOverArtists)
                    handOverRead();
                else if (gone)
                    m_walk.folders[index].changed = true;
            }
        }
        ::close(fd);
        return true;
    }

    // 0 or the error that stopped the listing.
    static int list(int fd, int depth, WalkedFolder &folder)
    {
        alignas(dirent64) char entries[32768];
        for (;;) {
            const ssize_t read = ::getdents64(fd, entries, sizeof entries);
            if (read == 0)
                break;
            if (read < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            for (ssize_t at = 0; at < read;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                at += entry->d_reclen;
                const char *raw = entry->d_name;
                if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                    continue;
                const size_t length = std::strlen(raw);
                struct stat info;
                if (!isUtf8(raw, length)) {
                    // Shown so that the person can rename it; nothing can reach it by that name.
                    const QString shown = QString::fromUtf8(raw, qsizetype(length));
                    if (::fstatat(fd, raw, &info, 0) == 0) {
                        if (S_ISDIR(info.st_mode))
                            folder.badFolders.append(shown);
                        else if (S_ISREG(info.st_mode) && endsWithMp3(raw, length))
                            folder.badTracks.append(shown);
                    }
                    continue;
                }
                if (raw[0] == '.')
                    continue; // hidden
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    if (::fstatat(fd, raw, &info, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    type = S_ISDIR(info.st_mode)   ? DT_DIR
                           : S_ISREG(info.st_mode) ? DT_REG
                           : S_ISLNK(info.st_mode) ? DT_LNK
                                                   : DT_UNKNOWN;
                }
                if (type == DT_LNK) {
                    folder.holdsLinks = true;
                    // A link counts as what it leads to; a broken one as nothing.
                    if (::fstatat(fd, raw, &info, 0) != 0)
                        continue;
                    if (S_ISDIR(info.st_mode))
                        type = depth == 0 ? DT_DIR : DT_UNKNOWN;
                    else
                        type = S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
                }
                if (type == DT_DIR) {
                    folder.folders.append(QString::fromUtf8(raw, qsizetype(length)));
                } else if (type == DT_REG && endsWithMp3(raw, length)) {
                    if (folder.trackCount++ > 0)
                        folder.tracks += '/';
                    folder.tracks += raw;
                    folder.backslashTracks = folder.backslashTracks || std::strchr(raw, '\\');
                }
            }
        }
        std::sort(folder.folders.begin(), folder.folders.end(), LibraryWalker::comesBefore);
        return 0;
    }

    // What the earlier walk found in the folder and below stands in for it.
    void keepEarlier(const QString &path, int error)
    {
        const WalkedFolder *const earlier = m_options.earlier.find(path);
        const bool kept = earlier != nullptr;
        m_walk.unreadable.push_back(
            {path.isEmpty() ? m_settings.root : m_settings.root + u'/' + path,
             QString::fromLocal8Bit(std::strerror(error)), kept});
        if (kept)
            keepSubtree(*earlier);
    }

    void keepSubtree(const WalkedFolder &folder)
    {
        m_walk.folders.push_back(folder);
        if (m_options.visited && !m_options.visited(folder))
            m_settings.stopped = true;
        for (const QString &sub : folder.folders) {
            if (m_settings.stopped.load(std::memory_order_relaxed))
                return;
            const WalkedFolder *const below =
                m_options.earlier.find(folder.path.isEmpty() ? sub : folder.path + u'/' + sub);
            if (below)
                keepSubtree(*below);
        }
    }

    WalkSettings &m_settings;
    LibraryWalkOptions &m_options;
    LibraryWalk m_walk;
};

} // namespace

bool LibraryWalker::comesBefore(const QString &a, const QString &b)
{
    // Sorting a large library compares millions of paths; while both are ASCII, folding is
    // lowering, which needs no Unicode tables. It gives the order QString::compare gives.
    const qsizetype common = std::min(a.size(), b.size());
    const QChar *x = a.constData(), *y = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t p = x[i].unicode(), q = y[i].unicode();
        if (p >= 0x80 || q >= 0x80) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        }
        if (p == q)
            continue;
        const char16_t lp = p >= u'A' && p <= u'Z' ? p + 32 : p;
        const char16_t lq = q >= u'A' && q <= u'Z' ? q + 32 : q;
        if (lp != lq)
            return lp < lq;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

LibraryWalk LibraryWalker::walk(const QString &mp3Folder, LibraryWalkOptions &options)
{
    WalkSettings settings(mp3Folder, options);
    return Walker(settings).run();
}
