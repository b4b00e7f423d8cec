// skalvor-testfs: a pass-through FUSE mount of a folder for the tests and benchmarks, which can
// delay, hang, fail with EIO or look empty on command, and counts the requests it answers.
// Also its own client: --send SOCKET COMMAND.
#include "Control.h"
#include "Filesystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *usage =
    "usage: skalvor-testfs [-f] [-d] [--delay-ms N] [--attr-timeout S] [--control SOCKET]\n"
    "                      [--die-with-parent] SOURCE MOUNTPOINT\n"
    "       skalvor-testfs --send SOCKET COMMAND [ARGUMENTS...]\n";

// Enough threads that requests wait side by side, as on a share with many in flight.
constexpr unsigned maxThreads = 128;

Filesystem *mounted = nullptr;

void onSignal(int)
{
    if (mounted) {
        mounted->conditions.stop();
        fuse_session_exit(mounted->session);
    }
}

void catchSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    action.sa_handler = SIG_IGN; // a client that leaves early must not end the mount
    sigaction(SIGPIPE, &action, nullptr);
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "skalvor-testfs: %s\n", message.c_str());
    return 2;
}

std::string absolute(const std::string &path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::vector<char> here(4096);
    if (!getcwd(here.data(), here.size()))
        return path;
    return std::string(here.data()) + '/' + path;
}

struct Options
{
    bool foreground = false;
    bool debug = false;
    bool dieWithParent = false;
    int delayMs = 0;
    double attrTimeout = 1.0;
    std::string control;
    std::vector<std::string> paths;
};

bool parse(int argc, char **argv, Options &options, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        char *end = nullptr;
        if (argument == "-f") {
            options.foreground = true;
        } else if (argument == "--die-with-parent") {
            options.dieWithParent = true;
        } else if (argument == "-d") {
            options.debug = options.foreground = true;
        } else if (argument == "--delay-ms" && hasValue) {
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 3600000) {
                error = "--delay-ms takes a number of milliseconds";
                return false;
            }
            options.delayMs = static_cast<int>(value);
        } else if (argument == "--attr-timeout" && hasValue) {
            options.attrTimeout = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.attrTimeout >= 0)) {
                error = "--attr-timeout takes a number of seconds, 0 or more";
                return false;
            }
        } else if (argument == "--control" && hasValue) {
            options.control = absolute(argv[++i]);
        } else if (!argument.empty() && argument.front() == '-') {
            error = "unknown option " + argument;
            return false;
        } else {
            // Absolute, so that the unmount at the end finds it whatever the folder then.
            options.paths.push_back(absolute(argument));
        }
    }
    if (options.paths.size() != 2) {
        error = "give a SOURCE folder and a MOUNTPOINT";
        return false;
    }
    return true;
}

// Mounts, serves the control socket on LISTENER (if any) and runs the loop until unmounted or
// signalled.
int mountAndServe(const Options &options, Filesystem &fs, int listener)
{
    // As root, other users (the tests' unprivileged runs) may read it too; the kernel checks
    // their permissions against the modes passed through.
    std::string mountOptions = "fsname=skalvor-testfs,subtype=skalvor-testfs,default_permissions";
    if (geteuid() == 0)
        mountOptions += ",allow_other";
    std::vector<std::string> arguments = {"skalvor-testfs", "-o", mountOptions};
    if (options.debug)
        arguments.push_back("-d");
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());

    const fuse_lowlevel_ops ops = testfsOperations();
    fs.session = fuse_session_new(&args, &ops, sizeof ops, &fs);
    fuse_opt_free_args(&args);
    if (!fs.session)
        return fail("cannot start a FUSE session");
    if (fuse_session_mount(fs.session, options.paths[1].c_str()) != 0) {
        fuse_session_destroy(fs.session);
        return fail("cannot mount on " + options.paths[1]);
    }
    if (!passDeviceThroughInit(fs)) {
        fuse_session_unmount(fs.session);
        fuse_session_destroy(fs.session);
        return fail("cannot take over the FUSE device's traffic");
    }
    mounted = &fs;
    catchSignals();
    // A test killed outright (a timeout) still gets its mount released and unmounted.
    if (options.dieWithParent) {
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            onSignal(SIGTERM);
    }
    fuse_daemonize(options.foreground ? 1 : 0);
    if (listener >= 0) {
        // The control threads leave the signals to the main thread, which ends the loop.
        sigset_t signals, previous;
        sigemptyset(&signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, signal);
        pthread_sigmask(SIG_BLOCK, &signals, &previous);
        serveControl(listener, fs);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    fuse_loop_config *config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, maxThreads);
    fuse_loop_cfg_set_idle_threads(config, maxThreads);
    const int result = fuse_session_loop_mt(fs.session, config);
    fuse_loop_cfg_destroy(config);

    fs.conditions.stop();
    fuse_session_unmount(fs.session);
    mounted = nullptr;
    fuse_session_destroy(fs.session);
    return result == 0 ? 0 : 1;
}

int run(const Options &options)
{
    const int source = open(options.paths[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source < 0)
        return fail("cannot open the folder " + options.paths[0] + ": " + std::strerror(errno));
    Filesystem fs(source, options.attrTimeout, options.delayMs);
    fs.maxThreads = maxThreads;

    int listener = -1;
    std::string reason;
    if (!options.control.empty() && !listenForControl(options.control, listener, reason))
        return fail(reason);
    const int result = mountAndServe(options, fs, listener);
    if (!options.control.empty())
        ::unlink(options.control.c_str());
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--send") == 0) {
        if (argc < 4) {
            std::fputs(usage, stderr);
            return 2;
        }
        std::string command = argv[3];
        for (int i = 4; i < argc; ++i)
            command += std::string(" ") + argv[i];
        return sendControl(argv[2], command);
    }
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) {
        std::fprintf(stderr, "skalvor-testfs: %s\n%s", error.c_str(), usage);
        return 2;
    }
    return run(options);
}
