// LibraryWalk: openat/fdopendir/readdir from folder to folder, each sub-folder opened relative to
// its parent. readdir's entry type spares a stat per file; only links and file systems that give
// no type are asked with fstatat.
#include "catalogue/LibraryWalk.h"

#include <QFile>
#include <QUtf8StringView>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Below this many artists a second thread costs more than it saves.
constexpr qsizetype parallelFrom = 64;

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

class Walker
{
  public:
    Walker(const QString &mp3Folder, LibraryWalkOptions &options)
        : m_root(mp3Folder), m_options(options)
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        m_settledBefore = nanoseconds(now) - settleNs;
        m_user = ::geteuid();
        m_groups.resize(size_t(std::max(0, ::getgroups(0, nullptr))));
        m_groups.resize(size_t(std::max(0, ::getgroups(int(m_groups.size()), m_groups.data()))));
        m_groups.push_back(::getegid());
    }

    LibraryWalk run()
    {
        m_walk.folders.reserve(size_t(m_options.earlier.size()) + 16);
        visit(AT_FDCWD, QFile::encodeName(m_root), QString(), 0);
        return std::move(m_walk);
    }

  private:
    // False when the sub-folder is gone.
    bool visitSub(int fd, const QString &sub, const QString &path, int depth)
    {
        // Artist folders with "\\" in their name are left out by the catalogue, with a warning.
        if (depth == 0 && sub.contains(u'\\'))
            return true;
        return visit(fd, QFile::encodeName(sub), path.isEmpty() ? sub : path + u'/' + sub,
                     depth + 1);
    }

    // The second half of the artists on a thread of its own, its folders appended after the first
    // half's so that the order stays the catalogue's.
    void visitArtists(int fd, const QStringList &artists, size_t index)
    {
        const qsizetype half = artists.size() / 2;
        Walker second(m_root, m_options);
        second.m_settledBefore = m_settledBefore;
        second.m_walk.folders.reserve(size_t(m_options.earlier.size()) / 2 + 16);
        std::atomic<bool> secondSawGone{false};
        std::thread thread([&] {
            for (qsizetype i = half; i < artists.size(); ++i) {
                if (!second.visitSub(fd, artists.at(i), QString(), 0))
                    secondSawGone = true;
            }
        });
        for (qsizetype i = 0; i < half; ++i) {
            if (!visitSub(fd, artists.at(i), QString(), 0))
                m_walk.folders[index].changed = true;
        }
        thread.join();
        LibraryWalk &other = second.m_walk;
        m_walk.folders.insert(m_walk.folders.end(), std::make_move_iterator(other.folders.begin()),
                              std::make_move_iterator(other.folders.end()));
        m_walk.unreadable.insert(m_walk.unreadable.end(), other.unreadable.begin(),
                                 other.unreadable.end());
        m_walk.listed += other.listed;
        m_walk.stopped = m_walk.stopped || other.stopped;
        if (secondSawGone)
            m_walk.folders[index].changed = true;
    }

    // A folder is visited once a walk: its earlier record is moved, not copied, into this walk.
    // A record without a change time gets the one seen.
    static WalkedFolder takeOver(WalkedFolder &earlier, const struct stat &info)
    {
        WalkedFolder taken = std::move(earlier);
        taken.changed = false;
        taken.statusChanged = nanoseconds(info.st_ctim);
        return taken;
    }

    // By its times only: the device and inode numbers change with the mount (another path to a
    // share, a disk plugged in again, FUSE and NFS numbering per mount) while the folder does not.
    static bool isUnchanged(const WalkedFolder &earlier, const struct stat &info)
    {
        return earlier.modified == nanoseconds(info.st_mtim) &&
               (earlier.statusChanged < 0 || earlier.statusChanged == nanoseconds(info.st_ctim));
    }

    // From the permission bits, which is all a folder left unopened can tell. A folder that
    // looks readable but is not (an access list) keeps its earlier entries all the same.
    bool looksReadable(const struct stat &info) const
    {
        if (m_user == 0)
            return true;
        mode_t needed = S_IROTH | S_IXOTH;
        if (info.st_uid == m_user)
            needed = S_IRUSR | S_IXUSR;
        else if (std::find(m_groups.begin(), m_groups.end(), info.st_gid) != m_groups.end())
            needed = S_IRGRP | S_IXGRP;
        return (info.st_mode & needed) == needed;
    }

    // False when the folder is gone.
    bool visit(int parentFd, const QByteArray &name, const QString &path, int depth)
    {
        if (m_walk.stopped)
            return true;
        // Links to folders below an artist are not entered: one could lead back up and count
        // songs twice. The mp3 folder and artist folders may be links.
        const bool follow = depth < 2;
        WalkedFolder *const earlier = m_options.earlier.find(path);
        const bool known =
            !m_options.listAll && earlier && earlier->modified != 0 && !earlier->holdsLinks;
        struct stat info;
        // An unchanged folder without sub-folders (most are albums) needs only its time: one call.
        if (known && earlier->folders.isEmpty()) {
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
                m_walk.folders.push_back(takeOver(*earlier, info));
                if (m_options.visited && !m_options.visited(m_walk.folders.back()))
                    m_walk.stopped = true;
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
        DIR *dir = nullptr;
        const qint64 modified = nanoseconds(info.st_mtim);
        if (known && isUnchanged(*earlier, info)) {
            folder = takeOver(*earlier, info);
        } else {
            dir = ::fdopendir(fd);
            if (!dir) {
                keepEarlier(path, errno);
                ::close(fd);
                return true;
            }
            folder.path = path;
            // Settled by the modification time alone: a time set back is an old time, and an
            // entry added after that moves it away from the one recorded.
            folder.modified = modified < m_settledBefore ? modified : 0;
            folder.statusChanged = nanoseconds(info.st_ctim);
            folder.changed = true;
            if (const int error = list(dir, depth, folder); error != 0) {
                keepEarlier(path, error);
                ::closedir(dir);
                return true;
            }
            ++m_walk.listed;
        }
        const size_t index = m_walk.folders.size();
        m_walk.folders.push_back(folder);
        if (m_options.visited && !m_options.visited(folder))
            m_walk.stopped = true;
        const int subFd = dir ? ::dirfd(dir) : fd;
        if (depth == 0 && folder.folders.size() >= parallelFrom) {
            visitArtists(subFd, folder.folders, index);
        } else {
            for (const QString &sub : std::as_const(folder.folders)) {
                if (!visitSub(subFd, sub, path, depth))
                    m_walk.folders[index].changed = true;
            }
        }
        if (dir)
            ::closedir(dir);
        else
            ::close(fd);
        return true;
    }

    // 0 or the error that stopped the listing.
    static int list(DIR *dir, int depth, WalkedFolder &folder)
    {
        const int fd = ::dirfd(dir);
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry)
                break;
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
        if (errno != 0)
            return errno;
        std::sort(folder.folders.begin(), folder.folders.end(), LibraryWalker::comesBefore);
        return 0;
    }

    // What the earlier walk found in the folder and below stands in for it.
    void keepEarlier(const QString &path, int error)
    {
        const WalkedFolder *const earlier = m_options.earlier.find(path);
        const bool kept = earlier != nullptr;
        m_walk.unreadable.push_back({path.isEmpty() ? m_root : m_root + u'/' + path,
                                     QString::fromLocal8Bit(std::strerror(error)), kept});
        if (kept)
            keepSubtree(*earlier);
    }

    void keepSubtree(const WalkedFolder &folder)
    {
        m_walk.folders.push_back(folder);
        if (m_options.visited && !m_options.visited(folder))
            m_walk.stopped = true;
        for (const QString &sub : folder.folders) {
            if (m_walk.stopped)
                return;
            const WalkedFolder *const below =
                m_options.earlier.find(folder.path.isEmpty() ? sub : folder.path + u'/' + sub);
            if (below)
                keepSubtree(*below);
        }
    }

    const QString m_root;
    LibraryWalkOptions &m_options;
    qint64 m_settledBefore = 0;
    uid_t m_user = 0;
    std::vector<gid_t> m_groups;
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
    return Walker(mp3Folder, options).run();
}
