// PlayerLauncher: starts the external player with a command line, without waiting for it.
#pragma once

#include "files/Result.h"
#include "playback/CommandLine.h"

class PlayerLauncher
{
  public:
    virtual ~PlayerLauncher() = default;
    // Fails with a message naming the command when the player cannot be started.
    virtual Status start(const CommandLine &line) = 0;
};

// Starts the program detached, with its arguments handed over as they are.
class ProcessPlayerLauncher : public PlayerLauncher
{
  public:
    Status start(const CommandLine &line) override;
};
