// LibraryTask: a read of the library on a thread kept for such reads, so that the event thread
// never waits on a disk that may be a slow or hung network share. The event thread may wait a
// moment for the answer; past that it goes on and is told when the answer comes.
#pragma once

#include <QFuture>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class LibraryTask
{
  public:
    // Runs work on one of the library's threads. A thread stuck in a hung share is left to it:
    // nothing waits for it, not even the program's exit.
    static LibraryTask start(std::function<void()> work);
    // The same for work that says how far it is: each text it reports reaches a QFutureWatcher
    // of future() as progressTextChanged (Qt drops some when they come faster than it draws).
    using ProgressReport = std::function<void(const QString &text)>;
    static LibraryTask start(std::function<void(const ProgressReport &report)> work);
    // The same on a thread apart from those of start(), free even when all of those are taken:
    // for work that library work waits for, which must not queue behind it.
    static LibraryTask startAtOnce(std::function<void()> work);

    // True while any library read runs or waits for a thread, hung ones included.
    static bool anyUnfinished();

    // Waits up to `wait` for the work to finish; true when it has.
    bool waitFor(std::chrono::milliseconds wait) const;
    bool isFinished() const;
    // Finishes when the work has: for a QFutureWatcher or then().
    QFuture<void> future() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
    static LibraryTask start(std::function<void(const ProgressReport &report)> work, bool atOnce);
};
