// BatchRun: play whole folder or random play, from its click until its last command has been
// started. A run goes in steps, each taken once every track asked for before it has been handed to
// the player (PlayerQueue), so nothing on the event thread waits while the library makes a command
// line or the player takes a track. The run is marked as going all that time, so a second run's
// click is ignored, and it ends on every way out, failures included, telling the launcher the run
// is over.
#pragma once

#include <functional>
#include <memory>
#include <vector>

struct Form;

class BatchRun : public std::enable_shared_from_this<BatchRun>
{
  public:
    using Step = std::function<void(BatchRun &run)>;

    // Begins a run and takes its first step at once, unless a run is going: then nothing happens.
    // A failure in the first step stops the click's handler with it.
    static void start(Form &f, const Step &first);

    // Asks for the run's next step: the last thing a step does. A step that asks for none ends the
    // run; so does one that fails (its failure is shown as any handler's), and a track of the run
    // that failed to start (shown where it failed), before the next step is taken.
    void then(Step next);
    // Runs when the run ends, however it ends; the last registered first.
    void atEnd(std::function<void()> undo);

  private:
    explicit BatchRun(Form &f);
    void take(const Step &step);
    void end();

    Form &m_form;
    bool m_askedForNext = false;
    bool m_ended = false;
    int m_failedStartsBefore = 0;
    std::vector<std::function<void()>> m_undo;
};
