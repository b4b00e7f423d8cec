// skalvor-player: takes the command lines Skalvor builds ("skalvor-player TRACK" plays now,
// "skalvor-player /ADD TRACK" appends), picks a player and hands it the track; "--list" shows
// which players are known and found, and the MPRIS2 players running.
#include "handover.h"
#include "mpris.h"
#include "players.h"
#include "reasons.h"
#include "turns.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Joins the names in table order, which is the order of preference, with the separator left out
// only while the string is still empty.
std::string knownNames()
{
    std::string names;
    for (const Player &p : players())
        names += (names.empty() ? "" : ", ") + p.name;
    return names;
}

// Hands status back unchanged, so main can print the help and set its exit code in one return: 0
// on stdout for --help, 2 on stderr for wrong arguments.
int usage(std::ostream &stream, int status)
{
    stream << "usage: skalvor-player TRACK         play TRACK now\n"
              "       skalvor-player /ADD TRACK    append TRACK to the playlist\n"
              "       skalvor-player --list        show the players known and found\n"
              "The player is $SKALVOR_PLAYER, else the first of these found on PATH:\n  "
           << knownNames()
           << "\nelse the first MPRIS2 player running. SKALVOR_PLAYER=mpris:NAME uses the\n"
              "running player that owns org.mpris.MediaPlayer2.NAME on the session bus.\n"
              "See skalvor-player(1).\n";
    return status;
}

// The player to use, or none with the reason in *why.
std::optional<Player> choose(std::string *why)
{
    // Unset and empty count the same: both go on to the search by preference below.
    const std::string wanted = std::getenv("SKALVOR_PLAYER") ? std::getenv("SKALVOR_PLAYER") : "";
    if (wanted.starts_with("mpris:")) {
        const std::string name = wanted.substr(6);
        // A bare prefix is refused along with an empty name, since both would leave nothing after
        // org.mpris.MediaPlayer2.
        if (name.empty() || name == mprisPrefix) {
            *why = Reason::playerNameMissing +
                   ": SKALVOR_PLAYER=mpris: needs a name, as in mpris:vlc for "
                   "org.mpris.MediaPlayer2.vlc (see skalvor-player --list)";
            return std::nullopt;
        }
        // The short and the full form end up alike: mpris:vlc and mpris:org.mpris.MediaPlayer2.vlc
        // both give org.mpris.MediaPlayer2.vlc. mprisPlayer cuts the prefix off by length, so it
        // has to be there. Whether that player is running is not checked here.
        return mprisPlayer(name.starts_with(mprisPrefix) ? name : mprisPrefix + name);
    }
    // A player named outright is used or reported; there is no falling back to another one.
    if (!wanted.empty()) {
        for (const Player &p : players())
            if (p.name == wanted) {
                if (!onPath(p.program)) {
                    // A space in the package field means several packages, as in "mpd mpc", and
                    // turns the message into "Debian packages".
                    const bool packages = p.package.find(' ') != std::string::npos;
                    *why = Reason::playerNotInstalled + ": " + p.name + " (Debian package" +
                           (packages ? "s " : " ") + p.package + "); SKALVOR_PLAYER names it" +
                           (p.program == p.name ? "" : ", and " + p.program + " is not on PATH");
                    return std::nullopt;
                }
                return p;
            }
        *why = Reason::playerUnknown + ": SKALVOR_PLAYER names \"" + wanted +
               "\", which is not one of: " + knownNames() + ", nor mpris:NAME";
        return std::nullopt;
    }
    // An installed player from the table wins even when an MPRIS2 player outside it is already
    // running.
    for (const Player &p : players())
        if (onPath(p.program))
            return p;
    std::string busError;
    const std::vector<std::string> running = runningMprisPlayers(&busError);
    if (!running.empty())
        return mprisPlayer(running.front());
    *why = Reason::noPlayerFound + ": none of the supported players is installed and no MPRIS2 " +
           "player is running (see skalvor-player --list)";
    return std::nullopt;
}

// Ends by asking choose() itself, so the last line names the player a track would go to now.
// Returns 1 when there is none, so scripts can test for it.
int list()
{
    // Name, state, notes: the table's players, then the MPRIS2 players running.
    std::vector<std::array<std::string, 3>> rows;
    for (const Player &p : players())
        rows.push_back(
            {p.name, onPath(p.program) ? "found" : "not found", "(Debian: " + p.package + ")"});
    std::string busError;
    for (const std::string &busName : runningMprisPlayers(&busError)) {
        const bool canAppend = mprisHasTrackList(busName, &busError);
        rows.push_back({mprisPlayer(busName).name, "running",
                        "(MPRIS2 " + busName +
                            "; append: " + (canAppend ? "yes" : "no, it has no track list") + ")"});
        // Drops an error from asking this one player about its track list. What is left after the
        // loop can then only come from listing the bus names.
        busError.clear();
    }
    // The name column fits the longest name plus two spaces: 12 for "strawberry" if nothing is
    // longer. The state column's 11 does the same for "not found".
    size_t width = 0;
    for (const auto &row : rows)
        width = std::max(width, row[0].size());
    for (const auto &row : rows)
        std::cout << std::left << std::setw(int(width) + 2) << row[0] << std::setw(11) << row[1]
                  << row[2] << "\n";
    if (!busError.empty())
        std::cout << "MPRIS2 players not listed: " << busError << "\n";
    std::string why;
    const std::optional<Player> chosen = choose(&why);
    if (!chosen) {
        std::cout << "will use: none: " << why << "\n";
        return 1;
    }
    std::cout << "will use: " << chosen->name << "\n";
    return 0;
}

// Needs a non-empty track, which main checks first. In /music, a.ogg becomes /music/a.ogg; "." and
// ".." parts stay as they are. An empty result means the current folder could not be read.
std::string absolute(const std::string &track)
{
    if (track.front() == '/')
        return track;
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
        // Only a buffer that is too small is worth another try, at twice the size: 4096, then
        // 8192.
        if (errno != ERANGE)
            return {};
        cwd.resize(cwd.size() * 2);
    }
    std::string dir = cwd.data();
    // In the root folder dir already ends in a slash, and a second one would give //a.ogg.
    return dir + (dir.back() == '/' ? "" : "/") + track;
}

} // namespace

// Each step runs only if the ones before left reason empty, so the first failure is the one
// reported. Exits with 0 once the track is handed over, 1 on failure and 2 on wrong usage.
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
    // Checked after /ADD is taken off, so /ADD alone also ends in the usage text.
    if (args.size() != 1 || args.front().empty())
        return usage(std::cerr, 2);

    const std::string track = absolute(args.front());
    std::string reason;
    if (track.empty())
        reason = Reason::trackNotReadable + ": " + args.front() +
                 " (the current folder cannot be told: " + std::strerror(errno) + ")";
    else if (access(track.c_str(), R_OK) != 0)
        reason = errno == ENOENT
                     ? Reason::trackNotFound + ": " + track
                     : Reason::trackNotReadable + ": " + track + " (" + std::strerror(errno) + ")";
    // Has to be noted before choose(), wait() or handOver() can fill reason: only the track errors
    // above already contain the track, and the message below adds it to the others.
    const bool trackNamed = !reason.empty();
    const std::optional<Player> chosen = reason.empty() ? choose(&reason) : std::nullopt;
    // Declared at this level so that it outlives the handOver call; inside the if below it would
    // be destroyed before the track is handed over.
    Turn turn;
    if (chosen)
        reason = turn.wait();
    if (chosen && reason.empty())
        reason = handOver(*chosen, track, append);
    if (!reason.empty()) {
        // One line, the reason first: Skalvor shows the last line a player command writes.
        std::cerr << reason;
        if (!trackNamed)
            std::cerr << (append ? ". Not appended: " : ". Not played: ") << track;
        std::cerr << "\n";
        return 1;
    }
    return 0;
}
