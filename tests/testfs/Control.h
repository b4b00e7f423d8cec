// Control: the Unix stream socket through which a test changes a mounted test file system, one
// command a line, and the client end of it. A reply is its lines, then "ok" or "error: REASON".
#pragma once

#include "Filesystem.h"

#include <string>

// Listens on PATH (a stale socket there is replaced); false with a reason when it cannot.
bool listenForControl(const std::string &path, int &listener, std::string &reason);
// Serves commands on LISTENER, each connection on a thread of its own, until the process ends.
void serveControl(int listener, Filesystem &fs);
// Sends one command and prints its reply; the process's exit status.
int sendControl(const std::string &path, const std::string &command);
