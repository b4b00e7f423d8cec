// Control: the commands of the control socket and the --send client.
#include "Control.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

// Must hold no newline, because answer() puts it inside the error line and sendControl() judges a
// reply by its last line alone.
constexpr const char *help =
    "commands: delay MS | hang | release | eio [PREFIX] | ok | empty | "
    "full | counts | reset-counts | wait-in-flight N [SECONDS [KIND]] | caps";

// Done, but a request that hangs in a folder keeps the kernel's cache of it until released.
constexpr const char *cachedNote = "cache: still dropping the kernel's cached entries\nok\n";

// Takes the whole word or nothing: "12" passes, while "12x", "-1", an empty word and a value too
// big for long are refused. NUMBER may be overwritten even when the result is false, so use it
// only after true.
bool toNumber(const std::string &text, long &number)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number fail.
    errno = 0;
    number = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && number >= 0;
}

// Brings a prefix to the form Nodes gives its paths, with no slash at either end: "/a/b/" becomes
// "a/b", and "/" becomes "", which covers everything.
std::string trimmedPrefix(std::string prefix)
{
    while (!prefix.empty() && prefix.front() == '/')
        prefix.erase(0, 1);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

// The reply to one command line, ending in "ok" or "error: ...".
std::string answer(const std::string &line, Filesystem &fs)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    // The line is kept twice: REST whole, for a prefix with spaces in it, and split into words
    // below for the other commands. REST stays empty when nothing follows the command, which is
    // what most branches check.
    std::getline(words >> std::ws, rest);
    std::istringstream arguments(rest);
    std::string first, second, third;
    arguments >> first >> second >> third;
    long number = 0;

    if (command == "delay" && toNumber(first, number) && second.empty()) {
        fs.conditions.setDelay(static_cast<int>(number));
    } else if (command == "hang" && rest.empty()) {
        fs.conditions.hang();
    } else if (command == "release" && rest.empty()) {
        fs.conditions.release();
    } else if (command == "eio") {
        // The rest of the line, spaces and all: folder names hold them.
        const std::string prefix = trimmedPrefix(rest);
        // The condition is set before the cache is dropped. The other way round, the kernel could
        // ask in between and cache an answer given under the old condition.
        fs.conditions.failWithEio(prefix);
        if (!forgetCachedEntries(
                fs, [prefix](const std::string &path) { return isAtOrUnder(path, prefix); }))
            return cachedNote;
    } else if (command == "ok" && rest.empty()) {
        fs.conditions.stopFailing();
    } else if (command == "empty" && rest.empty()) {
        fs.conditions.setEmpty(true);
        // Every entry passes, so names the kernel already knows are looked up again.
        if (!forgetCachedEntries(fs, [](const std::string &) { return true; }))
            return cachedNote;
    } else if (command == "full" && rest.empty()) {
        fs.conditions.setEmpty(false);
        // No entry passes, so only the notice for the root's inode goes out, which
        // forgetCachedEntries() sends whatever the test says.
        if (!forgetCachedEntries(fs, [](const std::string &) { return false; }))
            return cachedNote;
    } else if (command == "counts" && rest.empty()) {
        return fs.conditions.counts() + "ok\n";
    } else if (command == "reset-counts" && rest.empty()) {
        fs.conditions.resetCounts();
    } else if (command == "wait-in-flight" && toNumber(first, number)) {
        // Stays at 30 when no seconds are given. "wait-in-flight 3 10 read" waits up to 10 seconds
        // for three reads; a kind can only follow the seconds.
        long seconds = 30;
        const auto kind = Conditions::kindNamed(third);
        if ((!second.empty() && !toNumber(second, seconds)) || (!third.empty() && !kind))
            return "error: wait-in-flight takes a count, seconds and a kind of request\n";
        int reached = 0;
        const std::string what = third.empty() ? "requests" : third + " requests";
        // Blocks only this connection's thread, so another connection can still send "release" or
        // change the conditions meanwhile.
        if (!fs.conditions.waitForInFlight(static_cast<int>(number), kind,
                                           std::chrono::seconds(seconds), reached))
            return "error: only " + std::to_string(reached) + " " + what + " in flight after " +
                   std::to_string(seconds) + " s, not " + std::to_string(number) + "\n";
        return "in-flight " + std::to_string(reached) + "\nok\n";
    } else if (command == "caps" && rest.empty()) {
        return std::string("parallel-dirops ") + (fs.parallelDirops ? "yes" : "no") +
               "\nasync-read " + (fs.asyncRead ? "yes" : "no") + "\nmax-threads " +
               std::to_string(fs.maxThreads) + "\nok\n";
    } else {
        return "error: cannot do \"" + line + "\"; " + help + "\n";
    }
    return "ok\n";
}

// A stream socket may take only part of the text, so the loop goes on from what was written. False
// leaves errno from the failed write, which sendControl() prints.
bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Owns CONNECTION and closes it on both ways out. Commands on one connection run strictly in turn,
// each reply being written before the next line is looked at. Text without a final newline when
// the client stops sending is dropped.
void serveConnection(int connection, Filesystem &fs)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(connection, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(length));
        size_t end;
        // One read may bring several commands or a piece of one: after "hang\nrel" the first is
        // answered, and "rel" waits in PENDING for the rest of its line.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!writeAll(connection, answer(line, fs)))
                return (void)close(connection);
        }
    }
    close(connection);
}

// PATH must be shorter than sun_path, as the copy includes the final NUL; both callers check the
// length first.
sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace

bool listenForControl(const std::string &path, int &listener, std::string &reason)
{
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        reason = "the control socket's path is too long for a Unix socket: " + path;
        return false;
    }
    struct stat existing
    {
    };
    // lstat looks at the path itself, so a symbolic link there counts as something other than a
    // socket and is left alone.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            reason = "something other than a socket is at " + path;
            return false;
        }
        ::unlink(path.c_str()); // left by a mount that ended without cleaning up
    }
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        reason = "cannot listen on " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Returns at once. The detached threads keep a reference to FS, so it must outlive them.
void serveControl(int listener, Filesystem &fs)
{
    std::thread([listener, &fs] {
        for (;;) {
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                // An interrupted call or a client that gave up early does not end the service;
                // other errors end the accepting thread.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            // std::thread copies its arguments, and a Filesystem cannot be copied, hence std::ref.
            std::thread(serveConnection, connection, std::ref(fs)).detach();
        }
    }).detach();
}

// Gives 0 when the reply ends in "ok", 1 when it ends in an error line, and 2 when the command
// could not be sent or no complete reply came.
int sendControl(const std::string &path, const std::string &command)
{
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        std::fprintf(stderr, "skalvor-testfs: the socket path is too long: %s\n", path.c_str());
        return 2;
    }
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (connection < 0 ||
        connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "skalvor-testfs: cannot reach the control socket %s: %s\n",
                     path.c_str(), std::strerror(errno));
        return 2;
    }
    if (!writeAll(connection, command + "\n")) {
        std::fprintf(stderr, "skalvor-testfs: cannot send to %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 2;
    }
    // Ending the sending side lets serveConnection() read end of file after the command and close,
    // which in turn ends the loop below. Without it both ends would wait for each other.
    shutdown(connection, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(connection, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(length));
    }
    close(connection);
    // Finds the newline before the last line by starting just ahead of the final one. For
    // "in-flight 2\nok\n", 15 bytes long, the search goes back from 13, finds 11 and leaves
    // "ok\n". A bare "ok\n" has no earlier newline and is taken whole.
    const size_t lastLine = reply.rfind('\n', reply.size() >= 2 ? reply.size() - 2 : 0);
    const std::string last = reply.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    if (last == "ok\n") {
        std::fputs(reply.c_str(), stdout);
        return 0;
    }
    if (last.rfind("error: ", 0) == 0) {
        // The lines before the error still go to stdout; only the error itself goes to stderr.
        std::fputs(reply.substr(0, reply.size() - last.size()).c_str(), stdout);
        std::fprintf(stderr, "skalvor-testfs: %s", last.c_str());
        return 1;
    }
    std::fprintf(stderr, "skalvor-testfs: no complete reply from %s\n", path.c_str());
    return 2;
}
