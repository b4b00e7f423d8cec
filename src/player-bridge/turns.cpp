// turns.cpp: a queue of calls in a private folder: each call takes the next ticket under a lock
// and goes when no live call holds a lower one. A call that died leaves a stale entry, which the
// others remove.
#include "turns.h"

#include "reasons.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Longer than one call can take: a player's start plus its commands.
constexpr auto waitLimit = 120s;

// Without a runtime folder the user id keeps users apart: uid 1000 gets
// /tmp/skalvor-player-1000.turns.
std::string turnsFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/skalvor-player.turns";
    return "/tmp/skalvor-player-" + std::to_string(getuid()) + ".turns";
}

} // namespace

// Removing the entry is what lets the next call go, so the Turn must live until this call's work
// is done. entry_ is empty when no entry was made.
Turn::~Turn()
{
    if (!entry_.empty())
        unlink(entry_.c_str());
}

// Takes a ticket and leaves an entry file under the lock, then polls the folder until no live
// process holds a lower ticket.
std::string Turn::wait()
{
    const std::string folder = turnsFolder();
    struct stat info;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Reason::callQueueUnusable + ": cannot make " + folder + ": " + std::strerror(errno);
    // In /tmp someone else could have made it first.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return Reason::callQueueUnusable + ": " + folder + " is not a folder of this user";

    // The lock covers both the counter update and the making of the entry. If it were released
    // between them, a later ticket could scan the folder before this entry appeared and go first.
    const int counter = open((folder + "/counter").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (counter < 0 || flock(counter, LOCK_EX) != 0) {
        const std::string reason =
            Reason::callQueueUnusable + ": cannot lock " + folder + ": " + std::strerror(errno);
        if (counter >= 0)
            close(counter);
        return reason;
    }
    char text[32] = {};
    const ssize_t got = pread(counter, text, sizeof text - 1, 0);
    // A new, empty counter file reads as 0, so the first ticket is 1.
    const unsigned long long ticket = (got > 0 ? std::strtoull(text, nullptr, 10) : 0) + 1;
    const int length = std::snprintf(text, sizeof text, "%llu\n", ticket);
    const bool written =
        pwrite(counter, text, size_t(length), 0) == length && ftruncate(counter, length) == 0;
    char name[64];
    // Ticket 7 of process 4321 becomes 00000000000000000007.4321. Twenty digits hold the largest
    // 64-bit number, and the scan below reads the same form back.
    std::snprintf(name, sizeof name, "/%020llu.%d", ticket, int(getpid()));
    entry_ = folder + name;
    const int entry = written ? open(entry_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    close(counter); // also releases the lock
    if (entry < 0) {
        // Nothing was made, so the destructor must have nothing to remove.
        entry_.clear();
        return Reason::callQueueUnusable + ": cannot queue in " + folder + ": " +
               std::strerror(errno);
    }
    close(entry);

    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    while (true) {
        DIR *dir = opendir(folder.c_str());
        if (!dir)
            return Reason::callQueueUnusable + ": cannot read " + folder + ": " +
                   std::strerror(errno);
        int before = 0;
        while (const dirent *item = readdir(dir)) {
            unsigned long long theirs = 0;
            int pid = 0;
            // Skips ".", ".." and "counter", which do not parse, as well as this call's own entry
            // and later ones.
            if (std::sscanf(item->d_name, "%20llu.%d", &theirs, &pid) != 2 || theirs >= ticket)
                continue;
            // Signal 0 only asks whether the process exists. Just ESRCH proves it gone; a refusal
            // such as EPERM still counts as alive.
            if (kill(pid, 0) != 0 && errno == ESRCH)
                unlink((folder + "/" + item->d_name).c_str());
            else
                before = pid;
        }
        closedir(dir);
        // One live earlier call is enough to wait; before keeps the last one seen in this scan,
        // for the message.
        if (before == 0)
            return {};
        if (std::chrono::steady_clock::now() > deadline)
            return Reason::earlierCallStuck + ": skalvor-player process " + std::to_string(before) +
                   " began before this one and has not finished in " +
                   std::to_string(waitLimit / 1s) + " s";
        std::this_thread::sleep_for(50ms);
    }
}
