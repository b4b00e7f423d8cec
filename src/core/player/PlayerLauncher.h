// PlayerLauncher: starts the external player with a command line. A single track is started
// without waiting; the tracks of a run (a whole folder, random play) are started in turn, each
// once the command before it has handed its track over, so that the player keeps their order.
// Nothing waits for that turn, nor for a command to start (the player's file may be on a share
// that does not answer): the launcher says when either has come. A command that ends in failure
// is reported with what it said.
#pragma once

#include "files/Result.h"
#include "player/CommandLine.h"

#include <QString>
#include <functional>
#include <memory>

// Finds the file of the program a player command names and checks that it can be run. It asks
// the file system, so it is called on a library thread.
Result<QString> locatePlayer(const QString &program);

class PlayerLauncher
{
  public:
    virtual ~PlayerLauncher() = default;
    // Fails with a message naming the command when the player cannot be started; a command whose
    // start is not yet settled (see startSettled) may still fail to start.
    virtual Result<void> start(const CommandLine &line) = 0;
    // The same within a run, once its turn has come (see turnHasCome): fails with the notice of
    // the command started before it in the run (kind CommandFailed) instead when that one ended
    // in failure. It does not wait: started before its turn, it goes ahead of its turn.
    virtual Result<void> startInTurn(const CommandLine &line) = 0;
    // Within a run: whether the next command may start, because the command the run started last
    // has ended, or has become the player.
    virtual bool turnHasCome() const = 0;
    // Runs `next` on the event thread, after this call has returned, once the turn has come.
    virtual void whenTurnComes(std::function<void()> next) = 0;
    // The run is over: a failure of its last command is reported like a single track's.
    virtual void endRun() {}
    // Whether the command started last has started, or has failed to.
    virtual bool startSettled() const = 0;
    // Runs `then` on the event thread, after this call has returned, once the command started
    // last has started (with success) or failed to (with why, naming the command).
    virtual void whenStartSettles(std::function<void(const Result<void> &)> then) = 0;
};

// Starts the program in a session of its own, with its arguments handed over as they are, and
// keeps the end of what it writes to stderr until it exits. Closing Skalvor leaves a running
// player alone.
class ProcessPlayerLauncher : public PlayerLauncher
{
  public:
    // A command still running after this long has become the player itself (it will not exit
    // until the player does), so the run goes on without it.
    static constexpr int patienceMs = 2000;
    // A command not started after this long has failed to start (QProcess's own wait): its
    // file is on a share that does not answer. It is killed.
    static constexpr int startLimitMs = 30000;

    // Receives the notice of a command that ended in failure: the last line it wrote to stderr,
    // or how it ended when it wrote nothing.
    using FailureNotice = std::function<void(const QString &notice)>;

    // patience and startLimit: patienceMs and startLimitMs, unless a test needs others.
    explicit ProcessPlayerLauncher(int patience = patienceMs, int startLimit = startLimitMs);
    // Commands still running go on; their failures are no longer reported.
    ~ProcessPlayerLauncher() override;
    ProcessPlayerLauncher(const ProcessPlayerLauncher &) = delete;
    ProcessPlayerLauncher &operator=(const ProcessPlayerLauncher &) = delete;

    // Called on the event thread for each failure that no startInTurn() returns.
    void setFailureNotice(FailureNotice notice);

    Result<void> start(const CommandLine &line) override;
    Result<void> startInTurn(const CommandLine &line) override;
    bool turnHasCome() const override;
    void whenTurnComes(std::function<void()> next) override;
    void endRun() override;
    bool startSettled() const override;
    void whenStartSettles(std::function<void(const Result<void> &)> then) override;

  private:
    struct Shared; // what the launcher and the commands it started both reach
    struct Start;  // a command's start, until it has settled

    Result<void> launch(const CommandLine &line, bool inTurn);

    std::shared_ptr<Shared> m_shared;
};
