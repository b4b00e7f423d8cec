// CatalogueBuildRun: builds the library's catalogue on a library thread behind a progress dialog
// with Cancel, and asks the person before it replaces an Access catalogue or one that holds far
// more songs than the scan found. While another build holds the catalogue's lock it waits for it
// in the same dialog, after asking whether to take over a lock held on another computer. The
// event thread never waits for the build: its end is handed to a callback.
#pragma once

#include "catalogue/CatalogueBuilder.h"
#include "files/Result.h"

#include <QString>
#include <functional>

class QWidget;
struct Question;

struct CatalogueBuildEnd
{
    enum class Outcome {
        Built,
        Cancelled, // Cancel in the progress dialog: nothing was written
        Kept,      // the person chose to keep the catalogue as it is
        // Cancel came while the library did not answer, after the write had begun to put the
        // new catalogue in place, which a cancel cannot undo: it may yet be replaced.
        Unfinished,
    };
    Outcome outcome = Outcome::Built;
    CatalogueBuildSummary summary; // when built
    // Cancelled while the library did not answer: the build was left to end on its own, and
    // writes nothing when it does.
    bool abandoned = false;
};

namespace CatalogueBuildRun {

using Ended = std::function<void(Result<CatalogueBuildEnd> end)>;

// Starts the build and returns at once; `ended` is called once on the event thread, with the
// builder's message when the scan or the write failed. `ask` unset declines. `full` reads every
// folder again; an update that finds the catalogue inconsistent offers that. While it runs,
// input to `window` is held back; its dialog shows after a short moment. When `ended` was told
// Outcome::Unfinished, `lateEnded` (if set) is called once that write ends: Built, Cancelled (it
// stopped before replacing anything) or its failure.
void start(QWidget *window, const QString &libraryRoot,
           const std::function<bool(const Question &)> &ask, bool full, Ended ended,
           Ended lateEnded = {});

// For tests: runs on the library thread just before each write of a scan.
void setBeforeWrite(std::function<void()> hook);
// For tests: runs on the library thread once a write has passed its last cancel check, before
// the old catalogue is backed up and the new one renamed over it.
void setWhileReplacing(std::function<void()> hook);

// A Cancel ends the run within this long even when the library does not answer.
constexpr int cancelAnswerMs = 1000;

// What a finished build has to tell: names it skipped and why, folders it could not read (their
// rows from the last build were kept), a Windows catalogue moved aside. Empty when there is
// nothing.
QString warningsMessage(const CatalogueBuildSummary &summary);

} // namespace CatalogueBuildRun
