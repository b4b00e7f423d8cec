// Device: what passes between the test file system and the kernel besides the answers to
// requests: the INIT answer's flags, and the notices that drop what the kernel has cached.
#include "Filesystem.h"

#include <linux/fuse.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <thread>

namespace {

// The mount whose INIT answer is patched, and the number of its INIT request.
const Filesystem *owner = nullptr;
std::atomic<std::uint64_t> initUnique{0};

// Debian's libfuse (before 3.16) never tells the kernel of FUSE_PARALLEL_DIROPS, whatever init()
// asks for, so the kernel would take a folder's lock for every lookup and readdir in it. The
// device's traffic passes through here, and the flag is set in the answer to INIT.
ssize_t readDevice(int device, void *buffer, size_t length, void *)
{
    const ssize_t result = ::read(device, buffer, length);
    if (result >= static_cast<ssize_t>(sizeof(fuse_in_header))) {
        const auto *header = static_cast<const fuse_in_header *>(buffer);
        if (header->opcode == FUSE_INIT)
            initUnique = header->unique;
    }
    return result;
}

ssize_t writeDevice(int device, iovec *iov, int count, void *)
{
    if (count >= 2 && iov[0].iov_len >= sizeof(fuse_out_header) &&
        iov[1].iov_len >= offsetof(fuse_init_out, flags) + sizeof(uint32_t)) {
        const auto *header = static_cast<const fuse_out_header *>(iov[0].iov_base);
        if (header->error == 0 && header->unique == initUnique && initUnique != 0 && owner &&
            owner->parallelDirops) {
            auto *init = static_cast<fuse_init_out *>(iov[1].iov_base);
            init->flags |= FUSE_PARALLEL_DIROPS;
        }
    }
    return ::writev(device, iov, count);
}

} // namespace

bool passDeviceThroughInit(Filesystem &fs)
{
    static const fuse_custom_io io = {writeDevice, readDevice, nullptr, nullptr};
    owner = &fs;
    return fuse_session_custom_io(fs.session, &io, fuse_session_fd(fs.session)) == 0;
}

bool forgetCachedEntries(Filesystem &fs, const std::function<bool(const std::string &)> &test)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([session = fs.session, entries = fs.nodes.entriesWhere(test), done] {
        fuse_lowlevel_notify_inval_inode(session, FUSE_ROOT_ID, 0, 0);
        for (const auto &entry : entries) {
            fuse_lowlevel_notify_inval_entry(session, entry.parent, entry.name.c_str(),
                                             entry.name.size());
            fuse_lowlevel_notify_inval_inode(session, entry.ino, 0, 0);
        }
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}
