// handover.cpp: starts players and hands them tracks, by their commands, mpv's socket or (through
// mpris.cpp) MPRIS2. Every program is started with an argument vector (posix_spawnp), never
// through a shell, and every wait is bounded.
#include "handover.h"

#include "mpris.h"
#include "reasons.h"
#include "sessionbus.h"

#include <gio/gio.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A cold start of a desktop player on a busy machine takes several seconds.
constexpr auto startTimeout = 15s;
constexpr auto commandTimeout = 15s;

// The search goes on behind the inserted text, so a file named "{path}" is not replaced again and
// again. from must not be empty, since an empty string matches everywhere.
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Expander
{
    std::string path;
    std::string uri;

    Argv operator()(const Argv &argv) const
    {
        Argv out;
        for (const std::string &arg : argv) {
            // {path} goes last so that a file name containing "{uri}" stays as it is.
            std::string a = replaceAll(arg, "{mpv-socket}", mpvSocketPath());
            a = replaceAll(a, "{uid}", std::to_string(getuid()));
            // g_filename_to_uri() writes braces as %7B and %7D, so the URI inserted here cannot
            // hold a "{path}" for the next step to replace.
            a = replaceAll(a, "{uri}", uri);
            out.push_back(replaceAll(a, "{path}", path));
        }
        return out;
    }
};

// The pointers lead into argv's own strings, so argv has to live, unchanged, until the spawn call
// returns; the null pointer marks the end of the vector.
std::vector<char *> cArgv(Argv &argv)
{
    std::vector<char *> out;
    for (std::string &a : argv)
        out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

// Children get default signal handling and an empty mask whatever this process had.
void resetSignals(posix_spawnattr_t *attr, short extraFlags)
{
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attr, &all);
    posix_spawnattr_setsigmask(attr, &none);
    // This call replaces the whole set of flags, so a caller's own flags have to come in through
    // extraFlags and not by a separate call.
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extraFlags);
}

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "was killed by signal " + std::to_string(WTERMSIG(status));
}

// For "a\nb\n" end and begin are both 2, so "b" comes back. Text without a line break starts at 0,
// and nothing but white space gives an empty string.
std::string lastLine(const std::string &text)
{
    size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return {};
    size_t begin = text.find_last_of('\n', end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(begin, end - begin + 1);
}

// Runs a client command to completion; its output is kept for the reason when it fails.
// A command that runs but fails is taken to have refused the track.
std::string run(Argv argv)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return Reason::playerDidNotStart + ": cannot make a pipe for " + argv[0] + ": " +
               std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 1 and 2 do not inherit O_CLOEXEC, so the client keeps those while the pipe's
    // own two ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    resetSignals(&attr, 0);
    pid_t pid;
    std::vector<char *> args = cArgv(argv);
    const int err = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        return Reason::playerDidNotStart + ": " + argv[0] + " (" + std::strerror(err) + ")";
    }

    // Read until the client exits, not until the pipe closes: a client may leave a helper
    // process behind that keeps the pipe open.
    std::string output;
    int status = 0;
    bool exited = false;
    const auto deadline = Clock::now() + commandTimeout;
    while (!exited && Clock::now() < deadline) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            // Past 64 KiB the output is still read but dropped: a client writing into a full pipe
            // would block and never exit.
            if (n > 0 && output.size() < 65536)
                output.append(buffer, size_t(n));
        }
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    // What the client wrote just before it exited.
    for (pollfd fd{out[0], POLLIN, 0}; exited && poll(&fd, 1, 0) > 0;) {
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0 || output.size() >= 65536)
            break;
        output.append(buffer, size_t(n));
    }
    close(out[0]);
    if (!exited) {
        // SIGKILL cannot be caught or ignored, so the waitpid() after it can block until the
        // client is gone, and no zombie is left.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return Reason::playerNotAnswering + ": " + argv[0] + " did not finish within " +
               std::to_string(commandTimeout / 1s) + " s";
    }
    // An empty string means success, here and in the other functions that return a reason.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    const std::string said = lastLine(output);
    return Reason::playerRefusedTrack + ": " + argv[0] + " " + describeStatus(status) +
           (said.empty() ? "" : ": " + said);
}

// Starts the player in its own session with no terminal, so it outlives this process and never
// writes into Skalvor's output.
std::string startDetached(Argv argv, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The new session does not change the parent: the player stays a child of this process, so
    // handOver() can still follow it with waitpid().
    resetSignals(&attr, POSIX_SPAWN_SETSID);
    std::vector<char *> args = cArgv(argv);
    const int err = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? std::string()
                    : Reason::playerDidNotStart + ": " + argv[0] + " (" + std::strerror(err) + ")";
}

// Returns a connected descriptor, which the caller has to close, or -1.
int connectSocket(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL needs a place too: with the 108 bytes of Linux, 107 characters fit and
    // 108 are refused.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Only the bus probe is given error, so after the other two a false result always means that the
// player was not found running. Each kind of probe uses the first element of probeArgs, which
// therefore may not be empty.
bool isRunning(const Player &player, const Expander &expand, std::string *error)
{
    const Argv probe = expand(player.probeArgs);
    switch (player.probe) {
    case Probe::BusName:
        return busNameOwned(probe[0], error);
    case Probe::Command:
        // The exit status is the answer: 0 means running, while a failure, a timeout or a missing
        // program all count as not running.
        return run(probe).empty();
    case Probe::Socket: {
        // A socket file can outlast its player, so only a connection that succeeds counts; it is
        // closed again at once.
        const int fd = connectSocket(probe[0]);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    }
    }
    return false;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// One command on mpv's JSON IPC; mpv's answer carries our request_id among any events.
std::string mpvCommand(const Argv &command)
{
    const std::string socketPath = mpvSocketPath();
    const int fd = connectSocket(socketPath);
    if (fd < 0)
        return Reason::playerNotAnswering + ": cannot connect to mpv at " + socketPath + ": " +
               std::strerror(errno);
    std::string request = "{\"command\":[";
    for (size_t i = 0; i < command.size(); ++i)
        request += (i ? "," : "") + jsonString(command[i]);
    // mpv takes one command per line, so the newline completes the request. For loadfile and
    // /m/a.mp3 the line is {"command":["loadfile","/m/a.mp3"],"request_id":7301}.
    request += "],\"request_id\":7301}\n";
    std::string reason;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        reason = Reason::playerNotAnswering + ": cannot write to mpv: " + std::strerror(errno);
    std::string received;
    const auto deadline = Clock::now() + commandTimeout;
    while (reason.empty()) {
        const size_t idAt = received.find("\"request_id\":7301");
        // The answer is used only once its newline has come, since a read may end in the middle of
        // a line.
        const size_t lineEnd = idAt == std::string::npos ? idAt : received.find('\n', idAt);
        if (lineEnd != std::string::npos) {
            // Behind an event line {"event":"idle"}, whose newline is at index 16, lineStart is
            // 17. When the answer comes first, rfind() gives npos, and npos + 1 wraps to 0.
            const size_t lineStart = received.rfind('\n', idAt) + 1;
            const std::string line = received.substr(lineStart, lineEnd - lineStart);
            if (line.find("\"error\":\"success\"") == std::string::npos)
                reason = Reason::playerRefusedTrack + ": mpv refused " + command[0] + ": " + line;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew each round, so a stream of events cannot stretch the
        // wait beyond the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        char buffer[4096];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            reason = Reason::playerNotAnswering + ": mpv did not answer within " +
                     std::to_string(commandTimeout / 1s) + " s";
        else if ((n = read(fd, buffer, sizeof buffer)) <= 0)
            reason = Reason::playerNotAnswering + ": mpv closed the connection";
        else
            received.append(buffer, size_t(n));
    }
    close(fd);
    return reason;
}

} // namespace

bool onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (true) {
        const size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry, as in "/bin::/usr/bin" or after a trailing colon, means the current
        // directory.
        if (dir.empty())
            dir = ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// Both the {mpv-socket} of a player's commands and mpvCommand() take the path from here, so player
// and client meet at the same socket. A variable set to nothing counts as unset; the uid in the
// last form keeps users apart in the shared /tmp.
std::string mpvSocketPath()
{
    if (const char *chosen = std::getenv("SKALVOR_MPV_SOCKET"); chosen && *chosen)
        return chosen;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/skalvor-mpv.socket";
    return "/tmp/skalvor-mpv-" + std::to_string(getuid()) + ".socket";
}

// Hands over one track, first starting the player if it is not running and has a start command.
// Returns an empty string on success, otherwise the reason. A relative path fails at once, because
// no URI can be made of it.
std::string handOver(const Player &player, const std::string &absolutePath, bool append)
{
    GError *gerror = nullptr;
    gchar *uri = g_filename_to_uri(absolutePath.c_str(), nullptr, &gerror);
    if (!uri) {
        const std::string reason = Reason::trackNotReadable + ": " + gerror->message;
        g_error_free(gerror);
        return reason;
    }
    const Expander expand{absolutePath, uri};
    g_free(uri);

    std::string error;
    if (!isRunning(player, expand, &error)) {
        // An error means that the probe itself failed, which says nothing about the player, so
        // none is started.
        if (!error.empty())
            return because(Reason::playerNotReachable, error);
        if (player.via == Via::Mpris)
            return Reason::playerNotRunning + ": no player holds " + player.probeArgs[0] +
                   " on the session bus; start that player first";
        if (player.start.empty())
            return Reason::playerNotRunning + ": " + player.name;
        pid_t pid;
        if (std::string reason = startDetached(expand(player.start), &pid); !reason.empty())
            return reason;
        const auto deadline = Clock::now() + startTimeout;
        bool ready = false;
        while (!ready && Clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            // A program that forks a daemon exits 0 at once; any other exit means it gave up.
            int status = 0;
            // Once an exit with 0 has been collected, later calls return -1 and not pid, so the
            // loop goes on probing for the daemon.
            if (waitpid(pid, &status, WNOHANG) == pid &&
                !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                return Reason::playerDidNotStart + ": " + player.start[0] + " " +
                       describeStatus(status) + " while starting";
            ready = isRunning(player, expand, &error);
            if (!error.empty())
                return because(Reason::playerNotReachable, error);
        }
        if (!ready)
            return Reason::playerNotAnswering + ": " + player.name +
                   " was started but was not ready within " + std::to_string(startTimeout / 1s) +
                   " s";
    }

    if (player.via == Via::Mpris)
        return append ? mprisAppend(player.probeArgs[0], absolutePath, expand.uri)
                      : mprisPlayNow(player.probeArgs[0], absolutePath, expand.uri);
    // The steps run in order and stop at the first failure; what the earlier steps did is not
    // undone.
    for (const Argv &step : append ? player.append : player.play) {
        const std::string reason =
            player.via == Via::MpvIpc ? mpvCommand(expand(step)) : run(expand(step));
        if (!reason.empty())
            return reason;
    }
    // An appended track has to wait for its place in the list, so the skip is made only when
    // playing now.
    if (!append && !player.stepToTrackBus.empty())
        return mprisSkipTo(player.stepToTrackBus, absolutePath);
    return {};
}
