// handover.h: getting one track to a player: finding it, starting it when it is not running,
// and running its commands or talking to its socket.
#pragma once

#include "players.h"

#include <string>

bool onPath(const std::string &program);

// Where the mpv entry's IPC socket lives ($SKALVOR_MPV_SOCKET overrides).
std::string mpvSocketPath();

// An empty string on success, else a one-line reason that begins with what went wrong
// (reasons.h).
std::string handOver(const Player &player, const std::string &absolutePath, bool append);
