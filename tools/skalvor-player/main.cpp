// skalvor-player: takes the command lines Skalvor builds ("skalvor-player TRACK" plays now,
// "skalvor-player /ADD TRACK" appends), picks a player and hands it the track; "--list" shows
// which players are known and found.
#include "handover.h"
#include "players.h"
#include "turns.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The names come in the order of players(), which is also the order in which choose() tries them.
std::string knownNames()
{
    std::string names;
    for (const Player &p : players())
        names += (names.empty() ? "" : ", ") + p.name;
    return names;
}

int usage(std::ostream &stream, int status)
{
    stream << "usage: skalvor-player TRACK         play TRACK now\n"
              "       skalvor-player /ADD TRACK    append TRACK to the playlist\n"
              "       skalvor-player --list        show the players known and found\n"
              "The player is $SKALVOR_PLAYER, else the first of these found on PATH:\n  "
           << knownNames() << "\nSee skalvor-player(1).\n";
    return status;
}

// The player to use, or null with the reason in *why.
const Player *choose(std::string *why)
{
    const char *wanted = std::getenv("SKALVOR_PLAYER");
    // A variable that is set but empty counts as not set, and the search over PATH takes over.
    if (wanted && *wanted) {
        for (const Player &p : players())
            if (p.name == wanted) {
                if (!onPath(p.program))
                    *why = "SKALVOR_PLAYER names " + p.name + ", but " + p.program +
                           " is not installed (Debian package: " + p.package + ")";
                // An empty *why is the sign of success here, so callers must pass in an empty
                // string; leftover text would turn an installed player into null. A player asked
                // for by name but not installed is not replaced by another.
                return why->empty() ? &p : nullptr;
            }
        *why = std::string("SKALVOR_PLAYER names \"") + wanted +
               "\", which is not one of: " + knownNames();
        return nullptr;
    }
    // The first one found wins, so the order of players() is the order of preference.
    for (const Player &p : players())
        if (onPath(p.program))
            return &p;
    *why = "no supported player found (see skalvor-player --list)";
    return nullptr;
}

// Returns 0 only when a player would be used, so a script can test for one by the exit status. The
// line "will use" comes from choose() itself and so agrees with what playing a track would pick.
int list()
{
    for (const Player &p : players()) {
        const bool found = onPath(p.program);
        std::cout << std::left << std::setw(12) << p.name << (found ? "found    " : "not found")
                  << "  (Debian: " << p.package << ")\n";
    }
    std::string why;
    const Player *chosen = choose(&why);
    if (!chosen) {
        std::cout << "will use: none: " << why << "\n";
        return 1;
    }
    std::cout << "will use: " << chosen->name << "\n";
    return 0;
}

// The track must not be empty, since front() is undefined on an empty string; main checks that
// first. An empty result means the current folder could not be read.
std::string absolute(const std::string &track)
{
    if (track.front() == '/')
        return track;
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
        // ERANGE means only that the buffer is too small, so it is doubled, 4096 to 8192 and so
        // on. For other errors main reads the cause from errno.
        if (errno != ERANGE)
            return {};
        cwd.resize(cwd.size() * 2);
    }
    std::string dir = cwd.data();
    // Only the root folder ends in a slash: "/" gives "/a.mp3", while "/music" gives
    // "/music/a.mp3".
    return dir + (dir.back() == '/' ? "" : "/") + track;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args.front() == "--list")
        return list();
    if (args.size() == 1 && args.front() == "--help")
        return usage(std::cout, 0);
    bool append = false;
    if (!args.empty() && args.front() == "/ADD") {
        append = true;
        args.erase(args.begin());
    }
    // "/ADD" on its own leaves no arguments and ends here as well.
    if (args.size() != 1 || args.front().empty())
        return usage(std::cerr, 2);

    const std::string track = absolute(args.front());
    // Carries the state of the steps below: while it is empty nothing has failed, and once it has
    // text the remaining steps are skipped.
    std::string reason;
    if (track.empty())
        reason = std::string("cannot tell the current folder: ") + std::strerror(errno);
    else if (access(track.c_str(), R_OK) != 0)
        reason = track + ": " + std::strerror(errno);
    const Player *chosen = reason.empty() ? choose(&reason) : nullptr;
    // Declared at this level so that it lives until main returns, and thus beyond the hand-over.
    Turn turn;
    if (chosen)
        reason = turn.wait();
    if (chosen && reason.empty())
        reason = handOver(*chosen, track, append);
    if (!reason.empty()) {
        // Shows the track as it was typed, not the absolute path.
        std::cerr << "skalvor-player: " << (append ? "cannot append " : "cannot play ")
                  << args.front() << ": " << reason << "\n";
        return 1;
    }
    return 0;
}
