// Operations: each FUSE request done on SOURCE with the *at calls, after the conditions let it
// through. Answers carry this mount's own inode numbers.
#include "Filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The cast is unchecked: the session's user data must be a Filesystem that lives as long as
// requests come in.
Filesystem &filesystem(fuse_req_t req)
{
    return *static_cast<Filesystem *>(fuse_req_userdata(req));
}

// The *at calls refuse an empty path, so SOURCE itself is named ".". The result may point into
// PATH, which must outlive its use.
const char *at(const std::string &path)
{
    return path.empty() ? "." : path.c_str();
}

// Only for files, where open() and create() store a descriptor in fh. For folders the same field
// holds a pointer to a Listing.
int fd(const fuse_file_info *fi)
{
    return static_cast<int>(fi->fh);
}

// The path of INO (or of NAME in it) once the conditions let the request through; otherwise the
// error is answered and there is none.
std::optional<std::string> admit(fuse_req_t req, const Conditions::Request &request, fuse_ino_t ino,
                                 const char *name = nullptr)
{
    auto &fs = filesystem(req);
    // Handlers build their Request first, so the path is worked out after any hang or delay and
    // follows a rename made in the meantime.
    auto path = name ? fs.nodes.childPath(ino, name) : fs.nodes.path(ino);
    if (!path) {
        fuse_reply_err(req, ENOENT);
        return std::nullopt;
    }
    if (const int error = request.failure(*path)) {
        fuse_reply_err(req, error);
        return std::nullopt;
    }
    return path;
}

// Uses the open descriptor when there is one, otherwise the path without following a final link,
// so a symbolic link is described itself.
void replyAttr(fuse_req_t req, fuse_ino_t ino, const std::string &path,
               const fuse_file_info *fi = nullptr)
{
    auto &fs = filesystem(req);
    struct stat st
    {
    };
    const int result =
        fi ? fstat(fd(fi), &st) : fstatat(fs.source, at(path), &st, AT_SYMLINK_NOFOLLOW);
    if (result != 0)
        return (void)fuse_reply_err(req, errno);
    // SOURCE's own inode number must not reach the kernel, which knows the file by the number from
    // Nodes.
    st.st_ino = ino;
    fuse_reply_attr(req, &st, fs.attrTimeout);
}

// Fills the entry of NAME in PARENT, now on disk at PATH; the kernel holds one lookup more.
int fillEntry(Filesystem &fs, fuse_ino_t parent, const char *name, const std::string &path,
              fuse_entry_param &entry)
{
    entry = {};
    if (fstatat(fs.source, at(path), &entry.attr, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Comes after the stat has succeeded, so that a failure leaves no lookup behind that the
    // kernel would never forget. From here on the caller must take the lookup back if its reply
    // does not arrive.
    entry.ino = fs.nodes.remember(parent, name);
    entry.attr.st_ino = entry.ino;
    entry.attr_timeout = fs.attrTimeout;
    entry.entry_timeout = fs.attrTimeout;
    return 0;
}

void replyEntry(fuse_req_t req, fuse_ino_t parent, const char *name, const std::string &path)
{
    fuse_entry_param entry;
    if (const int error = fillEntry(filesystem(req), parent, name, path, entry))
        return (void)fuse_reply_err(req, error);
    // If the reply did not reach the kernel, it holds no lookup and will send no forget, so the
    // count is taken back here.
    if (fuse_reply_entry(req, &entry) != 0)
        filesystem(req).nodes.forget(entry.ino, 1);
}

// A folder's entries read at opendir, served by offset.
struct Listing
{
    // The inode number is the one from SOURCE, as read from the folder, and not one from Nodes:
    // listing a folder remembers nothing.
    struct Entry
    {
        std::string name;
        ino_t ino;
        unsigned char type;
    };
    // The index of an entry serves as its readdir offset, so the order must not change while the
    // folder is open.
    std::vector<Entry> entries;
};

void init(void *userdata, fuse_conn_info *conn)
{
    auto &fs = *static_cast<Filesystem *>(userdata);
    // Without it the kernel takes the folder's lock for each lookup and readdir, one at a time.
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    if (conn->capable & FUSE_CAP_ASYNC_READ)
        conn->want |= FUSE_CAP_ASYNC_READ;
    // Readahead and other background requests may also wait in numbers.
    conn->max_background = 128;
    conn->congestion_threshold = 96;
    // libfuse calls init before it writes the INIT answer, so writeDevice() already finds
    // parallelDirops set when it decides whether to add the flag.
    fs.parallelDirops = (conn->want & FUSE_CAP_PARALLEL_DIROPS) != 0;
    fs.asyncRead = (conn->want & FUSE_CAP_ASYNC_READ) != 0;
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    // Lives until the function returns, so the request stays in flight until after its reply. The
    // other handlers that build a Request rely on the same.
    const Conditions::Request request(filesystem(req).conditions, Kind::lookup);
    if (const auto path = admit(req, request, parent, name))
        replyEntry(req, parent, name, *path);
}

// Has no reply for a test to hold back, so it is counted without a Request and a hang cannot stop
// it. fuse_reply_none only ends the request inside libfuse.
void forget(fuse_req_t req, fuse_ino_t ino, uint64_t lookups)
{
    auto &fs = filesystem(req);
    fs.conditions.count(Kind::forget);
    fs.nodes.forget(ino, lookups);
    fuse_reply_none(req);
}

// Each forget in the batch counts as a request of its own: one batch of three adds 3 to the count.
void forgetMulti(fuse_req_t req, size_t count, fuse_forget_data *forgets)
{
    auto &fs = filesystem(req);
    for (size_t i = 0; i < count; ++i) {
        fs.conditions.count(Kind::forget);
        fs.nodes.forget(forgets[i].ino, forgets[i].nlookup);
    }
    fuse_reply_none(req);
}

void getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::getattr);
    if (const auto path = admit(req, request, ino))
        replyAttr(req, ino, *path, fi);
}

// Applies just the attributes named in TOSET and returns the first errno, or 0. Changes made
// before a failure stay in place.
int applyAttr(Filesystem &fs, const std::string &path, const struct stat &attr, int toSet,
              const fuse_file_info *fi)
{
    if (toSet & FUSE_SET_ATTR_MODE) {
        if ((fi ? fchmod(fd(fi), attr.st_mode) : fchmodat(fs.source, at(path), attr.st_mode, 0)) !=
            0)
            return errno;
    }
    if (toSet & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID)) {
        // An id of -1 tells fchownat to leave that one as it is, so a change of group alone keeps
        // the owner.
        const uid_t uid = (toSet & FUSE_SET_ATTR_UID) ? attr.st_uid : static_cast<uid_t>(-1);
        const gid_t gid = (toSet & FUSE_SET_ATTR_GID) ? attr.st_gid : static_cast<gid_t>(-1);
        if (fchownat(fs.source, at(path), uid, gid, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
    }
    if (toSet & FUSE_SET_ATTR_SIZE) {
        // Without a handle the file is opened just for this, and closed again below; a descriptor
        // from FI belongs to the open file and stays open.
        const int file = fi ? fd(fi) : openat(fs.source, at(path), O_WRONLY);
        if (file < 0)
            return errno;
        const int result = ftruncate(file, attr.st_size);
        // Saved at once, because close may overwrite errno.
        const int error = errno;
        if (!fi)
            close(file);
        if (result != 0)
            return error;
    }
    // Comes after the size, since truncating sets the modification time itself and would undo a
    // time asked for in the same request.
    if (toSet & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME)) {
        // Both times start as "leave alone". With only the MTIME bit set, times[0] keeps
        // UTIME_OMIT and the access time does not change. A NOW bit wins over the time in ATTR.
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (toSet & FUSE_SET_ATTR_ATIME_NOW)
            times[0].tv_nsec = UTIME_NOW;
        else if (toSet & FUSE_SET_ATTR_ATIME)
            times[0] = attr.st_atim;
        if (toSet & FUSE_SET_ATTR_MTIME_NOW)
            times[1].tv_nsec = UTIME_NOW;
        else if (toSet & FUSE_SET_ATTR_MTIME)
            times[1] = attr.st_mtim;
        if ((fi ? futimens(fd(fi), times)
                : utimensat(fs.source, at(path), times, AT_SYMLINK_NOFOLLOW)) != 0)
            return errno;
    }
    return 0;
}

void setattr(fuse_req_t req, fuse_ino_t ino, struct stat *attr, int toSet, fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::setattr);
    const auto path = admit(req, request, ino);
    if (!path)
        return;
    if (const int error = applyAttr(filesystem(req), *path, *attr, toSet, fi))
        return (void)fuse_reply_err(req, error);
    // Reads the attributes afresh, so the kernel gets what SOURCE really holds after the change.
    replyAttr(req, ino, *path, fi);
}

void readlink(fuse_req_t req, fuse_ino_t ino)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::readlink);
    const auto path = admit(req, request, ino);
    if (!path)
        return;
    // readlinkat does not end the text with a NUL; the extra byte leaves room for it even when the
    // target fills PATH_MAX.
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(filesystem(req).source, at(*path), target, PATH_MAX);
    if (length < 0)
        return (void)fuse_reply_err(req, errno);
    target[length] = '\0';
    fuse_reply_readlink(req, target);
}

void mknod(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode, dev_t rdev)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::mknod);
    const auto path = admit(req, request, parent, name);
    if (!path)
        return;
    if (mknodat(filesystem(req).source, at(*path), mode, rdev) != 0)
        return (void)fuse_reply_err(req, errno);
    // The new node is on disk by now, so this stats it, gives it a number and counts the first
    // lookup. mkdir, symlink and link end the same way.
    replyEntry(req, parent, name, *path);
}

void mkdir(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::mkdir);
    const auto path = admit(req, request, parent, name);
    if (!path)
        return;
    if (mkdirat(filesystem(req).source, at(*path), mode) != 0)
        return (void)fuse_reply_err(req, errno);
    replyEntry(req, parent, name, *path);
}

void symlink(fuse_req_t req, const char *target, fuse_ino_t parent, const char *name)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::symlink);
    const auto path = admit(req, request, parent, name);
    if (!path)
        return;
    if (symlinkat(target, filesystem(req).source, at(*path)) != 0)
        return (void)fuse_reply_err(req, errno);
    replyEntry(req, parent, name, *path);
}

void link(fuse_req_t req, fuse_ino_t ino, fuse_ino_t newParent, const char *newName)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::link);
    const auto path = admit(req, request, ino);
    // Both paths must pass the conditions, so a failing prefix over either end fails the link. The
    // second is tried only if the first passed: admit() has already answered otherwise, and a
    // request may be answered only once.
    const auto newPath = path ? admit(req, request, newParent, newName) : std::nullopt;
    if (!newPath)
        return;
    // Without AT_SYMLINK_FOLLOW a symbolic link is linked itself and not its target.
    if (linkat(fs.source, at(*path), fs.source, at(*newPath), 0) != 0)
        return (void)fuse_reply_err(req, errno);
    replyEntry(req, newParent, newName, *newPath);
}

// Shared by unlink and rmdir. KIND decides both what is counted and whether unlinkat removes a
// folder or a file.
void removeEntry(fuse_req_t req, fuse_ino_t parent, const char *name, Kind kind)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, kind);
    const auto path = admit(req, request, parent, name);
    if (!path)
        return;
    if (unlinkat(fs.source, at(*path), kind == Kind::rmdir ? AT_REMOVEDIR : 0) != 0)
        return (void)fuse_reply_err(req, errno);
    // Done once the name is gone from disk but before the reply, so that a later lookup of a new
    // file with this name gets a new number.
    fs.nodes.removed(parent, name);
    // Error 0 is how libfuse reports success for requests that return no data.
    fuse_reply_err(req, 0);
}

void unlink(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    removeEntry(req, parent, name, Kind::unlink);
}

void rmdir(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    removeEntry(req, parent, name, Kind::rmdir);
}

void rename(fuse_req_t req, fuse_ino_t parent, const char *name, fuse_ino_t newParent,
            const char *newName, unsigned int flags)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::rename);
    const auto path = admit(req, request, parent, name);
    // As in link(), the second path is tried only when the first was let through, so the request
    // gets one answer.
    const auto newPath = path ? admit(req, request, newParent, newName) : std::nullopt;
    if (!newPath)
        return;
    if (renameat2(fs.source, at(*path), fs.source, at(*newPath), flags) != 0)
        return (void)fuse_reply_err(req, errno);
    // Follows the rename on disk, so a failed one leaves the paths as they were, and comes before
    // the reply, so later requests find the new path.
    fs.nodes.moved(parent, name, newParent, newName);
    fuse_reply_err(req, 0);
}

void open(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::open);
    const auto path = admit(req, request, ino);
    if (!path)
        return;
    const int file = openat(fs.source, at(*path), fi->flags & ~O_NOFOLLOW);
    if (file < 0)
        return (void)fuse_reply_err(req, errno);
    // read, write, flush, fsync and release get the descriptor back through fh. It belongs to the
    // open file until release() closes it.
    fi->fh = static_cast<uint64_t>(file);
    // If the open did not reach the kernel, no release will come, so the descriptor is closed
    // here.
    if (fuse_reply_open(req, fi) != 0)
        close(file);
}

void create(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode, fuse_file_info *fi)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::create);
    const auto path = admit(req, request, parent, name);
    if (!path)
        return;
    // O_CREAT is added whatever the flags say. Without O_EXCL among them, a file that is already
    // there is opened.
    const int file = openat(fs.source, at(*path), (fi->flags | O_CREAT) & ~O_NOFOLLOW, mode);
    if (file < 0)
        return (void)fuse_reply_err(req, errno);
    fuse_entry_param entry;
    // The file exists by now, but the kernel has no handle to it yet, so the descriptor must be
    // closed before the error is answered.
    if (const int error = fillEntry(fs, parent, name, *path, entry)) {
        close(file);
        return (void)fuse_reply_err(req, error);
    }
    fi->fh = static_cast<uint64_t>(file);
    // A lost reply leaves two things to undo: the descriptor and the lookup that fillEntry()
    // counted.
    if (fuse_reply_create(req, &entry, fi) != 0) {
        close(file);
        fs.nodes.forget(entry.ino, 1);
    }
}

void read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::read);
    // The path only decides whether the request fails; the data comes through the descriptor from
    // open() or create().
    if (!admit(req, request, ino))
        return;
    std::vector<char> buffer(size);
    const ssize_t length = pread(fd(fi), buffer.data(), size, offset);
    if (length < 0)
        return (void)fuse_reply_err(req, errno);
    // Answers only what was read: with 4096 bytes asked for and 100 left in the file, the reply
    // holds 100, and at the end of the file none.
    fuse_reply_buf(req, buffer.data(), static_cast<size_t>(length));
}

void write(fuse_req_t req, fuse_ino_t ino, const char *data, size_t size, off_t offset,
           fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::write);
    if (!admit(req, request, ino))
        return;
    const ssize_t length = pwrite(fd(fi), data, size, offset);
    if (length < 0)
        return (void)fuse_reply_err(req, errno);
    // A short write is reported as such, with the number of bytes that SOURCE took.
    fuse_reply_write(req, static_cast<size_t>(length));
}

void flush(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::flush);
    if (!admit(req, request, ino))
        return;
    // Closing a duplicate reports the errors a close of the file would, and keeps it open.
    fuse_reply_err(req, close(dup(fd(fi))) == 0 ? 0 : errno);
}

void release(fuse_req_t req, fuse_ino_t, fuse_file_info *fi)
{
    // Always closed, whatever the conditions, or the file would stay open for good.
    const Conditions::Request request(filesystem(req).conditions, Kind::release);
    // Comes after the Request has waited, so a hang also delays the close. FI's descriptor must
    // not be used after this.
    close(fd(fi));
    fuse_reply_err(req, 0);
}

void fsync(fuse_req_t req, fuse_ino_t ino, int dataOnly, fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::fsync);
    if (!admit(req, request, ino))
        return;
    // The :: is needed, because a plain fsync would mean the handler of that name here.
    fuse_reply_err(req, (dataOnly ? fdatasync(fd(fi)) : ::fsync(fd(fi))) == 0 ? 0 : errno);
}

// Reads the whole folder once and keeps it as a Listing, so the offsets of later readdir calls
// stay steady while the folder changes on disk.
void opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::opendir);
    const auto path = admit(req, request, ino);
    if (!path)
        return;
    const int folder = openat(fs.source, at(*path), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return (void)fuse_reply_err(req, errno);
    DIR *stream = fdopendir(folder);
    if (!stream) {
        const int error = errno;
        // A failed fdopendir leaves the descriptor with us. After success it belongs to the
        // stream, and closedir closes it.
        close(folder);
        return (void)fuse_reply_err(req, error);
    }
    auto listing = std::make_unique<Listing>();
    // Only the root can look empty; folders under it are listed in full even then.
    const bool looksEmpty = path->empty() && fs.conditions.empty();
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to start at 0.
    errno = 0;
    // With a stream as its argument this finds the C library's readdir, not the handler of the
    // same name below.
    while (const dirent *entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (!looksEmpty || name == "." || name == "..")
            listing->entries.push_back({name, entry->d_ino, entry->d_type});
    }
    const int error = errno;
    closedir(stream);
    if (error != 0)
        return (void)fuse_reply_err(req, error);
    fi->fh = reinterpret_cast<uint64_t>(listing.get());
    // Once the reply has gone out, the listing belongs to the open folder and releasedir() deletes
    // it. Otherwise the unique_ptr frees it here.
    if (fuse_reply_open(req, fi) == 0)
        listing.release();
}

void readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info *fi)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::readdir);
    const auto path = admit(req, request, ino);
    if (!path)
        return;
    const auto &listing = *reinterpret_cast<const Listing *>(fi->fh);
    // Asked again here, because the root may have been opened before it was told to look empty.
    const bool looksEmpty = path->empty() && fs.conditions.empty();
    std::vector<char> buffer(size);
    size_t used = 0;
    // The offset is the index of the first entry to send, 0 for a fresh listing. At or past the
    // end the loop does nothing.
    for (size_t i = static_cast<size_t>(offset); i < listing.entries.size(); ++i) {
        const auto &entry = listing.entries[i];
        // Skipped entries keep their index, so offsets still fit if the condition changes between
        // two calls.
        if (looksEmpty && entry.name != "." && entry.name != "..")
            continue;
        struct stat st
        {
        };
        st.st_ino = entry.ino;
        // The kernel takes only the type from the mode here, so the entry's type is shifted into
        // the place the mode keeps it.
        st.st_mode = static_cast<mode_t>(DTTOIF(entry.type));
        // Each entry carries the offset at which to go on after it: entry 0 carries 1, so a call
        // with offset 1 starts at entry 1.
        const size_t needed = fuse_add_direntry(req, buffer.data() + used, size - used,
                                                entry.name.c_str(), &st, static_cast<off_t>(i + 1));
        // fuse_add_direntry gives the size needed even when it does not fit, and then adds
        // nothing. This entry comes first in the next call.
        if (needed > size - used)
            break;
        used += needed;
    }
    // An empty reply tells the kernel that the folder has ended.
    fuse_reply_buf(req, buffer.data(), used);
}

void releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info *fi)
{
    const Conditions::Request request(filesystem(req).conditions, Kind::releasedir);
    // Frees what opendir() handed over, whatever error the conditions ask for, as the kernel sends
    // nothing more for this handle.
    delete reinterpret_cast<Listing *>(fi->fh);
    fuse_reply_err(req, 0);
}

void statfs(fuse_req_t req, fuse_ino_t ino)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::statfs);
    if (!admit(req, request, ino))
        return;
    struct statvfs st
    {
    };
    // Describes the file system that SOURCE itself is on; INO only decides whether the request is
    // let through.
    if (fstatvfs(fs.source, &st) != 0)
        return (void)fuse_reply_err(req, errno);
    fuse_reply_statfs(req, &st);
}

void access(fuse_req_t req, fuse_ino_t ino, int mask)
{
    auto &fs = filesystem(req);
    const Conditions::Request request(fs.conditions, Kind::access);
    const auto path = admit(req, request, ino);
    if (!path)
        return;
    fuse_reply_err(req, faccessat(fs.source, at(*path), mask, 0) == 0 ? 0 : errno);
}

} // namespace

// The table starts zeroed, so operations not set here stay null and libfuse treats them as not
// offered. A new handler has no effect until it is entered here, and needs a Kind to be counted.
fuse_lowlevel_ops testfsOperations()
{
    fuse_lowlevel_ops ops{};
    ops.init = init;
    ops.lookup = lookup;
    ops.forget = forget;
    ops.forget_multi = forgetMulti;
    ops.getattr = getattr;
    ops.setattr = setattr;
    ops.readlink = readlink;
    ops.mknod = mknod;
    ops.mkdir = mkdir;
    ops.symlink = symlink;
    ops.link = link;
    ops.unlink = unlink;
    ops.rmdir = rmdir;
    ops.rename = rename;
    ops.open = open;
    ops.create = create;
    ops.read = read;
    ops.write = write;
    ops.flush = flush;
    ops.release = release;
    ops.fsync = fsync;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    ops.statfs = statfs;
    ops.access = access;
    return ops;
}
