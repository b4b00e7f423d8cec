// PlayerLauncher: starts the external player with a command line. A single track is started
// without waiting; the tracks of a run (a whole folder, random play) are started in turn, each
// once the command before it has handed its track over, so that the player keeps their order.
#pragma once

#include "files/Result.h"
#include "player/CommandLine.h"

#include <QElapsedTimer>

class PlayerLauncher
{
  public:
    virtual ~PlayerLauncher() = default;
    // Fails with a message naming the command when the player cannot be started.
    virtual Result<void> start(const CommandLine &line) = 0;
    // The same within a run: first waits for the command started before it in the run.
    virtual Result<void> startInTurn(const CommandLine &line) = 0;
};

// Starts the program detached, with its arguments handed over as they are.
class ProcessPlayerLauncher : public PlayerLauncher
{
  public:
    // A command still running after this long has become the player itself (it will not exit
    // until the player does), so the run goes on without it.
    static constexpr int patienceMs = 2000;

    Result<void> start(const CommandLine &line) override;
    Result<void> startInTurn(const CommandLine &line) override;

  private:
    void waitForPrevious();

    qint64 m_previous = 0; // the process started last in turn, while it may still run
    QElapsedTimer m_previousStarted;
};
