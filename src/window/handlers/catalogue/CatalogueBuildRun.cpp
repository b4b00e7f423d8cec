/*
 * Runs a catalogue build as a chain of library-thread steps, a scan and then a write, with the
 * decisions between them taken on the event thread. Each step leaves its result in Shared, and the
 * finished signal of its watcher leads to scanEnded or writeEnded, which ask, go on, start the
 * scan again or end the run. A cancel only sets a flag; if the step does not stop in time, the run
 * ends without it and the step finishes against Shared alone. The outcome goes through end, and
 * after an unfinished replacement once more through lateEnd.
 */
#include "handlers/catalogue/CatalogueBuildRun.h"

#include "controls/InputHold.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "handlers/catalogue/CatalogueProgressDialog.h"
#include "library/LibraryLayout.h"
#include "library/LibraryTask.h"

#include <QFutureWatcher>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// A short build shows no dialog at all; a longer one shows it from this moment on.
constexpr int showAfterMs = 300;
// The dialog's text is redrawn at most this often; a scan reports after every folder.
constexpr std::chrono::milliseconds reportEvery{100};

// The hook is copied into each write's task on the event thread, so the library thread never reads
// this static.
std::function<void()> &beforeWrite()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &whileReplacing()
{
    static std::function<void()> hook;
    return hook;
}

// What the library thread and the event thread both reach. An abandoned build keeps it alive
// until it ends on its own.
struct Shared
{
    // Set under `mutex` too, so that a cancel and the write passing its last check cannot cross.
    std::atomic<bool> cancelled{false};
    // Guards the four fields below. It is held only to read or store them, not across the scan or
    // the write, since the event thread locks it too and must not wait for the disk.
    std::mutex mutex;
    bool replacing = false;                        // the write has passed its last cancel check
    // Not cleared when the wait is over, so it only means something together with a Locked error.
    std::optional<CatalogueLockHolder> waitingFor; // the lock's holder, while it is waited for
    std::optional<Result<CatalogueScan>> scanned;
    std::optional<Result<CatalogueBuildSummary>> written;
};

// Removing the lock file touches the library's disk, which may hang.
void releaseOffEventThread(const std::shared_ptr<CatalogueLock> &lock)
{
    // The lambda holds its own share of the lock, which keeps it alive until the release has run.
    if (lock)
        LibraryTask::start([lock] { lock->release(); });
}

Question takeOverQuestion(const CatalogueLockHolder &holder)
{
    const QString host =
        holder.host.isEmpty() ? QStringLiteral("the computer that holds it") : holder.host;
    return Question{holder.description() +
                        QStringLiteral("\n\nIf %1 is still updating it, wait for it to finish. "
                                       "If that update has stopped (the computer was switched off "
                                       "or lost the library, or the program stopped there), take "
                                       "it over: this computer then updates the catalogue.")
                            .arg(host),
                    QStringLiteral("Take over"), QStringLiteral("Wait"), false};
}

QString waitingText(const CatalogueLockHolder &holder)
{
    // Both texts go in through one arg call: with chained calls, a "%2" inside the host name would
    // be taken for a placeholder.
    return QStringLiteral("Waiting for %1's update to finish…\n\n%2")
        .arg(holder.host.isEmpty() ? QStringLiteral("another computer") : holder.host,
             holder.description());
}

// One build, from its scan to its end; deletes itself once it has handed its end over.
class BuildRun : public QObject
{
  public:
    // Input to the window is held from here on, before any dialog shows, until end resets the
    // hold.
    BuildRun(QWidget *window, const QString &libraryRoot,
             const std::function<bool(const Question &)> &ask, bool full,
             CatalogueBuildRun::Ended ended, CatalogueBuildRun::Ended lateEnded)
        : m_libraryRoot(libraryRoot),
          m_musicFolder(LibraryPath::shown(LibraryLayout::musicFolder(libraryRoot))), m_ask(ask),
          m_full(full), m_ended(std::move(ended)), m_lateEnded(std::move(lateEnded)),
          m_dialog(new CatalogueProgressDialog(window)), m_hold(std::make_unique<InputHold>(window))
    {
        m_dialog->setCancelled([this] { cancel(); });
        m_showTimer.setSingleShot(true);
        m_showTimer.setInterval(showAfterMs);
        connect(&m_showTimer, &QTimer::timeout, this, [this] { showDialog(); });
        m_abandonTimer.setSingleShot(true);
        m_abandonTimer.setInterval(CatalogueBuildRun::cancelAnswerMs);
        connect(&m_abandonTimer, &QTimer::timeout, this, [this] { abandon(); });
    }

    ~BuildRun() override { delete m_dialog; }

    // Also the way back in after a lock question and for a rebuild from scratch; what differs
    // between the rounds is carried by m_full, m_takeOverFrom and m_waitForOtherHosts.
    void startScan()
    {
        m_dialog->setText(QStringLiteral("Reading the music folder %1").arg(m_musicFolder));
        CatalogueBuildOptions options;
        options.full = m_full;
        // Taken out as it is used, so consent to take over one holder's lock counts for this scan
        // only.
        options.takeOverFrom = std::exchange(m_takeOverFrom, std::nullopt);
        const bool waitForOtherHosts = m_waitForOtherHosts;
        const QString root = m_libraryRoot;
        const QString musicFolder = m_musicFolder;
        // The task captures copies and the shared state but not `this`, because it may still be
        // running after the run has been deleted.
        run(
            [shared = m_shared, options, waitForOtherHosts, root,
             musicFolder](const LibraryTask::ProgressReport &report) mutable {
                // Set one interval back so that the first report passes at once. With reports at
                // 0, 40 and 110 ms, the one at 40 is dropped and the one at 110 is shown.
                auto lastReport = std::chrono::steady_clock::now() - reportEvery;
                // Points into Shared, which the task's own pointer keeps alive for as long as the
                // scan runs.
                options.cancelled = &shared->cancelled;
                options.progress = [&](const CatalogueBuildProgress &p) {
                    const auto now = std::chrono::steady_clock::now();
                    if (now - lastReport < reportEvery)
                        return;
                    lastReport = now;
                    report(QStringLiteral("Reading the music folder %1\n\n%2 folders, %3 tracks so "
                                          "far\nNow reading: %4")
                               .arg(musicFolder, QString::number(p.folders),
                                    QString::number(p.files), p.artist));
                };
                options.whileLocked = [&](const CatalogueLockHolder &holder) {
                    {
                        std::lock_guard lock(shared->mutex);
                        shared->waitingFor = holder;
                    }
                    report(waitingText(holder));
                    // A lock held on this computer is waited for without a question. For another
                    // host's lock the answer is false until the person has chosen to wait;
                    // scanEnded then asks on the event thread, where a question can be shown.
                    return holder.onThisHost || waitForOtherHosts;
                };
                Result<CatalogueScan> scanned = CatalogueBuilder::scan(root, options);
                std::lock_guard lock(shared->mutex);
                shared->scanned.emplace(std::move(scanned));
            },
            [this] { scanEnded(); });
    }

  private:
    // Starts `work` on the library thread and has `then` run on the event thread when it is done.
    // The texts that `work` reports reach the dialog through the watcher, so `work` itself touches
    // no widget.
    void run(std::function<void(const LibraryTask::ProgressReport &)> work,
             std::function<void()> then)
    {
        // A watcher of its own per step: a late signal of the step before cannot reach the next.
        auto *watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::progressTextChanged, m_dialog,
                &CatalogueProgressDialog::setText);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, then] {
            watcher->deleteLater();
            // With both callbacks gone the run has ended and is about to be deleted, so the step's
            // result is left alone. After an Unfinished end m_lateEnded is still set, and the
            // write's end gets through.
            if (m_ended || m_lateEnded)
                then();
        });
        watcher->setFuture(LibraryTask::start(std::move(work)).future());
        // The delay starts anew for each step: a scan of 200 ms followed by a write of 200 ms
        // shows no dialog. Once it has been shown, later steps bring it back at once, also after a
        // question has hidden it.
        if (!m_dialogShown)
            m_showTimer.start();
        else
            showDialog();
    }

    void scanEnded()
    {
        Result<CatalogueScan> scan = takeScan();
        if (!scan) {
            const Error &error = scan.error();
            if (error.kind == Error::Kind::Cancelled)
                return end(CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Cancelled, {}});
            std::optional<CatalogueLockHolder> holder;
            {
                std::lock_guard lock(m_shared->mutex);
                holder = m_shared->waitingFor;
            }
            // Reached when whileLocked declined to wait for another host. Either answer leads to a
            // new scan: one that takes the lock over from this holder, or one that waits for it.
            if (error.kind == Error::Kind::Locked && holder && !holder->onThisHost &&
                !m_waitForOtherHosts) {
                if (ask(takeOverQuestion(*holder)))
                    m_takeOverFrom = holder;
                else
                    m_waitForOtherHosts = true;
                return startScan();
            }
            return end(error);
        }
        // The cancel may come just as the scan succeeds. The scan then holds the lock, so this
        // goes through declined, which releases it, and not straight to end.
        if (m_shared->cancelled)
            return declined(*scan, CatalogueBuildEnd::Outcome::Cancelled);

        const QString keptAs = QStringLiteral(" The catalogue that is there now is kept as %1.bak.")
                                   .arg(LibraryLayout::catalogueFileName());
        // This question and the next are independent and may both come up; a no to either keeps
        // the old catalogue and gives up the lock.
        if (scan->replacesForeignCatalogue &&
            !ask({QStringLiteral("The catalogue %1 was not made by Skalvor (it may be an Access "
                                 "catalogue from Windows). Replace it with a catalogue of %2?")
                          .arg(LibraryPath::shown(scan->summary.cataloguePath), m_musicFolder) +
                      keptAs,
                  QStringLiteral("Replace it"), QStringLiteral("Keep the catalogue"), false})) {
            return declined(*scan, CatalogueBuildEnd::Outcome::Kept);
        }
        if (!scan->muchEmptier.isEmpty() &&
            !ask({scan->muchEmptier + QStringLiteral("\n\nReplace the catalogue anyway?") + keptAs,
                  QStringLiteral("Replace anyway"), QStringLiteral("Keep the catalogue"), false})) {
            return declined(*scan, CatalogueBuildEnd::Outcome::Kept);
        }
        // The scan moves into the write's task together with its lock, so the lock stays held
        // between reading and writing.
        startWrite(std::move(*scan));
    }

    void startWrite(CatalogueScan scan)
    {
        m_dialog->setText(QStringLiteral("Writing the catalogue %1")
                              .arg(LibraryPath::shown(scan.summary.cataloguePath)));
        run(
            [shared = m_shared, scan = std::move(scan), hook = beforeWrite(),
             replacingHook = whileReplacing()](const LibraryTask::ProgressReport &) {
                if (hook)
                    hook();
                // Decides between a cancel and the replacement, under the mutex that cancel also
                // takes. If the cancel came first this returns false and the replacement is
                // refused; if this came first, `replacing` is set and abandon reports Unfinished.
                const auto mayReplace = [&shared, &replacingHook] {
                    {
                        std::lock_guard lock(shared->mutex);
                        if (shared->cancelled)
                            return false;
                        shared->replacing = true;
                    }
                    // Called outside the mutex: a hook that hangs would otherwise block cancel and
                    // abandon on the event thread.
                    if (replacingHook)
                        replacingHook();
                    return true;
                };
                Result<CatalogueBuildSummary> written =
                    CatalogueBuilder::write(scan, &shared->cancelled, mayReplace);
                std::lock_guard lock(shared->mutex);
                shared->written.emplace(std::move(written));
            },
            [this] { writeEnded(); });
    }

    void writeEnded()
    {
        std::optional<Result<CatalogueBuildSummary>> written;
        {
            std::lock_guard lock(m_shared->mutex);
            // Leaves the shared slot empty for the write of a possible rebuild.
            written.swap(m_shared->written);
        }
        // The window was already handed back by abandon, so nothing may be asked or restarted
        // here; only the late callback is told.
        if (!m_ended)
            return lateEnd(std::move(*written));
        if (*written)
            return end(CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Built, **written});
        const Error error = written->error();
        if (error.kind == Error::Kind::Cancelled)
            return end(CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Cancelled, {}});
        // The offer to rebuild is made only after an update. If a full build is inconsistent too,
        // that is the final error, which keeps this from going round in circles.
        if (error.kind != Error::Kind::Inconsistent || m_full)
            return end(error);
        // Only a build that reads every folder again can bring such a catalogue up to date.
        const Question rebuild{
            error.message +
                QStringLiteral("\n\nRebuild it from scratch now? Every folder of %1 is read "
                               "again, which takes longer than an update.")
                    .arg(m_musicFolder),
            QStringLiteral("Rebuild from scratch"), QStringLiteral("Keep the catalogue"), true};
        if (!ask(rebuild))
            return end(CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Kept, {}});
        // Stays set for the rest of the run, so a second Inconsistent result ends it.
        m_full = true;
        startScan();
    }

    Result<CatalogueScan> takeScan()
    {
        std::lock_guard lock(m_shared->mutex);
        Result<CatalogueScan> scan = std::move(*m_shared->scanned);
        m_shared->scanned.reset();
        return scan;
    }

    void declined(CatalogueScan &scan, CatalogueBuildEnd::Outcome outcome)
    {
        // The lock is taken out of the scan and released on the library thread; destroying the
        // scan here then has no lock left to deal with.
        releaseOffEventThread(std::exchange(scan.lock, nullptr));
        end(CatalogueBuildEnd{outcome, {}});
    }

    // The progress dialog is hidden while a question is up, and never shown over it.
    bool ask(const Question &question)
    {
        // Stopped as well as hidden, since a timer still running could bring the dialog up over
        // the question.
        m_showTimer.stop();
        m_dialog->hide();
        m_asking = true;
        // Without a callback the answer is no, which keeps the catalogue, or waits for another
        // host's lock.
        const bool accepted = m_ask && m_ask(question);
        m_asking = false;
        return accepted;
    }

    void showDialog()
    {
        // Also catches a timer signal that arrives after the run has ended.
        if (m_asking || !m_ended)
            return;
        m_dialogShown = true;
        m_dialog->show();
    }

    void cancel()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->cancelled = true;
        }
        // Normally the step sees the flag and ends through its own result, and end stops this
        // timer. It fires only when that takes longer than cancelAnswerMs.
        m_abandonTimer.start();
    }

    // The library did not answer the cancel in time: the window is handed back, and says
    // whether the catalogue may still be replaced.
    void abandon()
    {
        // The cancel flag was set before the timer started, so a false here is final: mayReplace
        // will refuse from now on, and Cancelled can be reported although the step is still
        // running.
        bool replacing = false;
        {
            std::lock_guard lock(m_shared->mutex);
            replacing = m_shared->replacing;
        }
        end(CatalogueBuildEnd{replacing ? CatalogueBuildEnd::Outcome::Unfinished
                                        : CatalogueBuildEnd::Outcome::Cancelled,
                              {},
                              true});
    }

    // The one way out to `ended`. Emptying m_ended first makes a second call return at once, for
    // instance when a step finishes after abandon.
    void end(Result<CatalogueBuildEnd> result)
    {
        if (!m_ended)
            return;
        CatalogueBuildRun::Ended ended = std::exchange(m_ended, nullptr);
        m_showTimer.stop();
        m_abandonTimer.stop();
        m_dialog->hide();
        // Released before the callback, which then finds the window taking input again.
        m_hold.reset();
        // A write that may still replace the catalogue is watched to its end, to tell how it went.
        if (!result || result->outcome != CatalogueBuildEnd::Outcome::Unfinished)
            m_lateEnded = nullptr;
        // An abandoned step's thread still holds `shared`; it ends there, lock and all.
        if (!m_lateEnded)
            deleteLater();
        // Called last, when the run's own state is settled. The object still exists here, as
        // deleteLater waits for the event loop.
        ended(std::move(result));
    }

    // Reached only from writeEnded after an Unfinished end; the check in run has made sure that
    // m_lateEnded is set.
    void lateEnd(Result<CatalogueBuildSummary> written)
    {
        CatalogueBuildRun::Ended lateEnded = std::exchange(m_lateEnded, nullptr);
        deleteLater();
        if (written)
            return lateEnded(CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Built, *written});
        if (written.error().kind == Error::Kind::Cancelled)
            return lateEnded(CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Cancelled, {}, true});
        lateEnded(written.error());
    }

    const QString m_libraryRoot;
    const QString m_musicFolder;
    const std::function<bool(const Question &)> m_ask;
    bool m_full;
    CatalogueBuildRun::Ended m_ended;     // empty once ended
    CatalogueBuildRun::Ended m_lateEnded; // kept past `m_ended` while the write may still replace
    CatalogueProgressDialog *m_dialog;
    std::unique_ptr<InputHold> m_hold;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QTimer m_showTimer;
    QTimer m_abandonTimer;
    bool m_asking = false;
    // Means that it has been shown once, not that it is visible now: ask hides it without clearing
    // this.
    bool m_dialogShown = false;
    // Another host's lock: asked about once, then waited for or taken over.
    bool m_waitForOtherHosts = false;
    std::optional<CatalogueLockHolder> m_takeOverFrom;
};

} // namespace

void CatalogueBuildRun::start(QWidget *window, const QString &libraryRoot,
                              const std::function<bool(const Question &)> &ask, bool full,
                              Ended ended, Ended lateEnded)
{
    (new BuildRun(window, libraryRoot, ask, full, std::move(ended), std::move(lateEnded)))
        ->startScan();
}

// Applies to writes started afterwards; one already under way keeps the hook it copied.
void CatalogueBuildRun::setBeforeWrite(std::function<void()> hook)
{
    beforeWrite() = std::move(hook);
}

void CatalogueBuildRun::setWhileReplacing(std::function<void()> hook)
{
    whileReplacing() = std::move(hook);
}

// Names the first 200 warnings and counts the rest: 203 warnings give 200 lines, then "and 3
// more", under a heading that says "203 things need". The advice on unreadable folders comes after
// the list.
QString CatalogueBuildRun::warningsMessage(const CatalogueBuildSummary &summary)
{
    const QStringList &warnings = summary.warnings;
    if (warnings.isEmpty())
        return {};
    // A few hundred lines still fit a box that scrolls; more only hide the advice after them.
    constexpr int named = 200;
    QStringList lines;
    for (const QString &warning : warnings.mid(0, named))
        lines << QStringLiteral("• ") + warning;
    if (warnings.size() > named)
        lines << QStringLiteral("• and %1 more").arg(warnings.size() - named);
    const QString needs = warnings.size() == 1
                              ? QStringLiteral("one thing needs")
                              : QStringLiteral("%1 things need").arg(warnings.size());
    // One arg call for all three, so a percent sign with a digit in a path or a warning stays as
    // it is.
    QString text = QStringLiteral("The catalogue %1 was written, but %2 a look:\n\n%3")
                       .arg(LibraryPath::shown(summary.cataloguePath), needs, lines.join(u'\n'));
    if (!summary.unreadableFolders.isEmpty())
        text += QStringLiteral("\n\nThe catalogue keeps what it held of the folders it could not "
                               "read. Check that you may read them and that a network share or "
                               "disk holding them is mounted, then press F5 again.");
    return text;
}
