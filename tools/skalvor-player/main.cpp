// skalvor-player: takes the command lines Skalvor builds ("skalvor-player TRACK" plays now,
// "skalvor-player /ADD TRACK" appends) and hands the track to a Linux player as one argument,
// never through a shell.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Player
{
    const char *name;    // what SKALVOR_PLAYER names
    const char *program; // what is started
    std::vector<std::string> play;
    std::vector<std::string> add;
};

// Options as each player's own --help gives them, and tried: a file alone is opened and played,
// "-e" (--enqueue) adds it to the running player's playlist.
const Player players[] = {
    {"audacious", "audacious", {}, {"-e"}},
};

bool onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            end == start
                ? std::string(1, '.')
                : dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate;
        candidate.reserve(dir.size() + 1 + program.size());
        candidate.append(dir).append(1, '/').append(program);
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

int usage()
{
    std::cerr << "usage: skalvor-player TRACK         play TRACK now\n"
                 "       skalvor-player /ADD TRACK    append TRACK to the playlist\n"
                 "The player is $SKALVOR_PLAYER, else the first supported one found on PATH.\n"
                 "Supported: audacious.\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool add = false;
    if (!args.empty() && args.front() == "/ADD") {
        add = true;
        args.erase(args.begin());
    }
    if (args.size() != 1 || args.front().empty())
        return usage();
    // A track is never read as an option.
    const std::string track = (args.front()[0] == '-' ? "./" : "") + args.front();

    const Player *chosen = nullptr;
    const char *wanted = std::getenv("SKALVOR_PLAYER");
    if (wanted && *wanted) {
        for (const Player &p : players)
            if (std::string(wanted) == p.name)
                chosen = &p;
        if (!chosen) {
            std::cerr << "skalvor-player: SKALVOR_PLAYER names \"" << wanted
                      << "\", which is not supported; supported: audacious.\n";
            return 1;
        }
    } else {
        for (const Player &p : players) {
            if (onPath(p.program)) {
                chosen = &p;
                break;
            }
        }
    }
    if (!chosen) {
        std::cout << "skalvor-player: no player found; would have "
                  << (add ? "appended " : "played ") << track << "\n"
                  << "skalvor-player: install one, for example: sudo apt-get install audacious\n";
        return 0;
    }

    std::vector<std::string> command{chosen->program};
    const auto &options = add ? chosen->add : chosen->play;
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(track);
    std::vector<char *> argvOut;
    for (std::string &part : command)
        argvOut.push_back(part.data());
    argvOut.push_back(nullptr);
    execvp(argvOut[0], argvOut.data());
    std::cerr << "skalvor-player: cannot start " << chosen->program << ": " << std::strerror(errno)
              << "\n";
    return 1;
}
