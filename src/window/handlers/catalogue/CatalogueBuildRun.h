// CatalogueBuildRun: builds the library's catalogue off the event thread behind a progress dialog
// with Cancel, and asks the person before it replaces an Access catalogue or one that holds far
// more songs than the scan found. While another build holds the catalogue's lock it waits for it
// in the same dialog, after asking whether to take over a lock held on another computer.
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
    };
    Outcome outcome = Outcome::Built;
    CatalogueBuildSummary summary; // when built
};

namespace CatalogueBuildRun {

// Fails when the scan or the write failed, with the builder's message. `ask` unset declines.
// `full` reads every folder again; an update that finds the catalogue inconsistent offers that.
Result<CatalogueBuildEnd> run(QWidget *parent, const QString &libraryRoot,
                              const std::function<bool(const Question &)> &ask, bool full = false);

// Names the folders a build could not read (their rows from the last build were kept), or is
// empty when it read them all.
QString unreadableFoldersMessage(const CatalogueBuildSummary &summary);

} // namespace CatalogueBuildRun
