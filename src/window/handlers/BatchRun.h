// BatchRun: play whole folder or random play, from its click until its last command has been
// started. A run goes in steps, each taken once every track asked for before it has been handed to
// the player (PlayerQueue), so nothing on the event thread waits while the library makes a command
// line or the player takes a track. The run is marked as going all that time, so a second run's
// click is ignored, and it ends on every way out, failures included, telling the launcher the run
// is over. A run that needs a listing waits for it as long as the library answers; meanwhile the
// person can stop it with Escape or its button.
#pragma once

#include "handlers/WindowModes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct Form;
struct LibraryReadLine;

class BatchRun : public std::enable_shared_from_this<BatchRun>
{
  public:
    using Step = std::function<void(BatchRun &run)>;
    // A step taken once a read has answered, handed that read's own handling of its answer when
    // it is the read the run waited for (the step runs it, and decides about its failures), or
    // an empty one when another read replaced it (whose answer was handled as its own).
    using Resume = std::function<void(BatchRun &run, const std::function<void()> &answered)>;

    // Begins a run and takes its first step at once. While a run is going nothing happens, unless
    // it is this button's run waiting for a listing: then it stops. A failure in the first step
    // stops the click's handler with it.
    static void start(Form &f, RunKind kind, const Step &first);

    // Asks for the run's next step: the last thing a step does. A step that asks for none ends the
    // run; so does one that fails (its failure is shown as any handler's), and a track of the run
    // that failed to start (shown where it failed), before the next step is taken.
    void then(Step next);
    // Asks for the run's next step once the latest read of `line` (a listing of `path`) has
    // answered, for as long as the library answers: the run stops, saying so, when that read
    // stays unanswered past the not-answering limit, or when the person stops it meanwhile.
    void waitFor(LibraryReadLine &line, const QString &path, Resume resume);
    // Runs when the run ends, however it ends; the last registered first.
    void atEnd(std::function<void()> undo);

  private:
    BatchRun(Form &f, RunKind kind);
    void take(const Step &step);
    // Takes a step outside the player queue's turns, holding the tracks it asks for until it
    // returns, as a step taken in turn does.
    void resume(const Step &step);
    void stopWaiting(const QString &notice);
    void end();

    Form &m_form;
    RunKind m_kind;
    LibraryReadLine *m_waitingOn = nullptr;
    bool m_askedForNext = false;
    bool m_ended = false;
    int m_failedStartsBefore = 0;
    std::vector<std::function<void()>> m_undo;
};
