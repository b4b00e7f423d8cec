#include "handlers/catalogue/CatalogueBuildRun.h"

#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "library/LibraryLayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// A short build shows no dialog at all; a longer one shows it from this moment on.
constexpr int showAfterMs = 300;
constexpr int refreshMs = 100;

// The scan thread leaves its latest progress here, or the build it waits for; the dialog reads
// them on its own clock, so a fast scan is never held up by drawing.
class ProgressBox
{
  public:
    void put(const CatalogueBuildProgress &progress)
    {
        std::lock_guard lock(m_mutex);
        m_latest = progress;
        m_waitingFor.reset();
    }
    CatalogueBuildProgress take() const
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    void putHolder(const CatalogueLockHolder &holder)
    {
        std::lock_guard lock(m_mutex);
        m_waitingFor = holder;
    }
    std::optional<CatalogueLockHolder> holder() const
    {
        std::lock_guard lock(m_mutex);
        return m_waitingFor;
    }

  private:
    mutable std::mutex m_mutex;
    CatalogueBuildProgress m_latest;
    std::optional<CatalogueLockHolder> m_waitingFor; // until the lock is taken
};

// Removing the lock file touches the library's disk, which may hang: a scan that is not written
// lets go of its lock on a thread of its own.
void releaseOffEventThread(const std::shared_ptr<CatalogueLock> &lock)
{
    if (lock)
        QThreadPool::globalInstance()->start([lock] { lock->release(); });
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

// Runs `work` on a thread of its own while the dialog stays alive and answers Cancel.
template <typename T>
T runOffEventThread(QProgressDialog &dialog, QElapsedTimer &shown,
                    const std::function<QString()> &text, std::function<T()> work)
{
    std::optional<T> result;
    bool finished = false;
    QThread *thread = QThread::create([&] { result.emplace(work()); });
    QObject::connect(thread, &QThread::finished, &dialog, [&] { finished = true; });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        dialog.setLabelText(text());
        if (!dialog.isVisible() && shown.elapsed() >= showAfterMs)
            dialog.show();
    });
    tick.start(refreshMs);
    thread->start();
    while (!finished) {
        // Until the modal dialog shows, a click must not reach the window behind it.
        QCoreApplication::processEvents(dialog.isVisible() ? QEventLoop::WaitForMoreEvents
                                                           : QEventLoop::ExcludeUserInputEvents |
                                                                 QEventLoop::WaitForMoreEvents);
    }
    thread->wait();
    delete thread;
    return std::move(*result);
}

} // namespace

Result<CatalogueBuildEnd> CatalogueBuildRun::run(QWidget *parent, const QString &libraryRoot,
                                                 const std::function<bool(const Question &)> &ask,
                                                 bool full)
{
    const QString musicFolder = LibraryPath::shown(LibraryLayout::musicFolder(libraryRoot));
    std::atomic<bool> cancelled{false};
    ProgressBox box;

    QProgressDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Building the catalogue"));
    dialog.setObjectName(QStringLiteral("catalogueProgress"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    dialog.setRange(0, 0);
    dialog.setMinimumWidth(480);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // The dialog shows itself only on our clock, never on QProgressDialog's own.
    dialog.setMinimumDuration(std::numeric_limits<int>::max());
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        cancelled = true;
        dialog.setLabelText(QStringLiteral("Cancelling…"));
    });
    QElapsedTimer shown;
    shown.start();

    // Another build on this host is waited for; one on another host is asked about first, as it
    // may be a computer that was switched off in the middle of it.
    bool waitForOtherHosts = false;
    CatalogueBuildOptions options;
    options.cancelled = &cancelled;
    options.progress = [&box](const CatalogueBuildProgress &p) { box.put(p); };
    options.whileLocked = [&box, &waitForOtherHosts](const CatalogueLockHolder &holder) {
        box.putHolder(holder);
        return holder.onThisHost || waitForOtherHosts;
    };
    const auto scanText = [&] {
        if (const auto holder = box.holder()) {
            return QStringLiteral("Waiting for %1's update to finish…\n\n%2")
                .arg(holder->host.isEmpty() ? QStringLiteral("another computer") : holder->host,
                     holder->description());
        }
        const CatalogueBuildProgress p = box.take();
        return QStringLiteral(
                   "Reading the music folder %1\n\n%2 folders, %3 tracks so far\nNow reading: %4")
            .arg(musicFolder, QString::number(p.folders), QString::number(p.files), p.artist);
    };
    for (;;) {
        options.full = full;
        box.put({}); // a holder seen now is one this scan waits for
        Result<CatalogueScan> scan = runOffEventThread<Result<CatalogueScan>>(
            dialog, shown, scanText, [&] { return CatalogueBuilder::scan(libraryRoot, options); });
        options.takeOverFrom.reset();
        if (!scan) {
            const Error &error = scan.error();
            if (error.kind == Error::Kind::Cancelled)
                return CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Cancelled, {}};
            const std::optional<CatalogueLockHolder> holder = box.holder();
            if (error.kind == Error::Kind::Locked && holder && !holder->onThisHost &&
                !waitForOtherHosts) {
                dialog.hide();
                if (ask && ask(takeOverQuestion(*holder)))
                    options.takeOverFrom = holder;
                else
                    waitForOtherHosts = true;
                continue;
            }
            return error;
        }

        const auto declined = [&](const QString &text, const QString &replace) {
            dialog.hide();
            const Question question{text, replace, QStringLiteral("Keep the catalogue"), false};
            if (ask && ask(question))
                return false;
            releaseOffEventThread(scan->lock);
            return true;
        };
        const QString keptAs = QStringLiteral(" The catalogue that is there now is kept as %1.bak.")
                                   .arg(LibraryLayout::catalogueFileName());
        if (scan->replacesForeignCatalogue &&
            declined(QStringLiteral("The catalogue %1 was not made by Skalvor (it may be an Access "
                                    "catalogue from Windows). Replace it with a catalogue of %2?")
                             .arg(LibraryPath::shown(scan->summary.cataloguePath), musicFolder) +
                         keptAs,
                     QStringLiteral("Replace it"))) {
            return CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Kept, {}};
        }
        if (!scan->muchEmptier.isEmpty() &&
            declined(scan->muchEmptier + QStringLiteral("\n\nReplace the catalogue anyway?") +
                         keptAs,
                     QStringLiteral("Replace anyway"))) {
            return CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Kept, {}};
        }

        const auto writeText = [&] {
            return QStringLiteral("Writing the catalogue %1")
                .arg(LibraryPath::shown(scan->summary.cataloguePath));
        };
        dialog.setLabelText(writeText());
        Result<CatalogueBuildSummary> written = runOffEventThread<Result<CatalogueBuildSummary>>(
            dialog, shown, writeText, [&] { return CatalogueBuilder::write(*scan, &cancelled); });
        if (written)
            return CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Built, *written};
        if (written.error().kind == Error::Kind::Cancelled)
            return CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Cancelled, {}};
        if (written.error().kind != Error::Kind::Inconsistent || full)
            return written.error();
        // Only a build that reads every folder again can bring such a catalogue up to date.
        dialog.hide();
        const Question rebuild{
            written.error().message +
                QStringLiteral("\n\nRebuild it from scratch now? Every folder of %1 is read "
                               "again, which takes longer than an update.")
                    .arg(musicFolder),
            QStringLiteral("Rebuild from scratch"), QStringLiteral("Keep the catalogue"), true};
        if (!ask || !ask(rebuild))
            return CatalogueBuildEnd{CatalogueBuildEnd::Outcome::Kept, {}};
        full = true;
    }
}

QString CatalogueBuildRun::unreadableFoldersMessage(const CatalogueBuildSummary &summary)
{
    const QStringList &folders = summary.unreadableFolders;
    if (folders.isEmpty())
        return {};
    constexpr int named = 10;
    QStringList shown;
    for (const QString &folder : folders.mid(0, named))
        shown << LibraryPath::shown(folder);
    if (folders.size() > named)
        shown << QStringLiteral("and %1 more").arg(folders.size() - named);
    return QStringLiteral("These folders could not be read, so the catalogue keeps what it held "
                          "of them from the last build:\n\n%1\n\nCheck that you may read them "
                          "and that a network share or disk holding them is mounted, then press "
                          "F5 again.")
        .arg(shown.join(u'\n'));
}
