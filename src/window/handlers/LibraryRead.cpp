// LibraryRead: a LibraryTask waited for briefly, then watched with a QFutureWatcher; a single-shot
// timer changes the caption when the library stays silent.
#include "handlers/LibraryRead.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/Form.h"
#include "handlers/StatusCaption.h"
#include "library/LibraryTask.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

// The answer goes to whoever waits for the line, if anyone, or is handled as the read says.
void handAnswer(LibraryReadLine &line, quint64 serial, const std::function<void()> &answered)
{
    if (line.waiter.answered) {
        // Taken off the line before it is called, so that a waiter set during the call, as by a
        // run's next step, is not wiped afterwards.
        const LibraryReadWaiter waiter = std::exchange(line.waiter, {});
        waiter.answered(serial, answered);
        return;
    }
    if (answered)
        answered();
}

} // namespace

// Returns true when the answer came within the short wait and has been handled already. On false
// the window goes on, and the answer is handled later from the event loop, or not at all if the
// read is dropped or replaced.
bool readLibrary(Form &f, LibraryReadLine &line, LibraryRead read)
{
    // The new number makes an earlier read of this line outdated: its callbacks compare their
    // serial with the latest and leave the answer alone.
    const quint64 serial = ++line.latest;
    line.waiting = true;
    // The task may outlast this call, so it owns its work, hook and path instead of referring to
    // them.
    LibraryTask task = LibraryTask::start(
        [work = std::move(read.work), before = f.libraryWaits.beforeEachRead, path = read.path] {
            if (before)
                before(path);
            work();
        });
    if (read.meanwhile)
        read.meanwhile();
    LibraryWaits &waits = f.libraryWaits;
    // While an earlier read is still late, the window does not pause again: with one late read the
    // wait is 0 ms, and once that read finishes the full answerWithin applies again.
    if (task.waitFor(waits.late > 0 ? std::chrono::milliseconds(0) : waits.answerWithin)) {
        line.waiting = false;
        handAnswer(line, serial, read.answered);
        return true;
    }

    // Kept in a variable so that the finished handler takes off just what was added here.
    const int counted = read.lateMeansSlowLibrary ? 1 : 0;
    waits.late += counted;
    // The line is given up at once and the read's own answer handler never runs; the watcher stays
    // only to lower the late count when the work ends.
    if (read.dropWhenLate) {
        dropLibraryRead(line);
        auto *watcher = new QFutureWatcher<void>(f.c.window);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [&f, watcher, counted] {
            watcher->deleteLater();
            f.libraryWaits.late -= counted;
        });
        watcher->setFuture(task.future());
        return false;
    }
    Label &caption = *f.c.statusCaption;
    // Shared by the callbacks below: the delayed caption rewrites both values, and the later
    // handlers must see the new ones.
    auto captionBefore = std::make_shared<QString>(captionBeneathWaits(f));
    auto covered = std::make_shared<WaitingCaption>(waitShown(f));
    const QString reading = !read.waitingCaption.isEmpty()
                                ? read.waitingCaption
                                : QStringLiteral("Reading %1 from the library…").arg(read.what);
    // Short, so that the path's last folders fit the caption; the tooltip and stderr say more.
    const QString silentStart = QStringLiteral("Library not answering: ");
    const QString silent = silentStart + read.path;
    auto *watcher = new QFutureWatcher<void>(f.c.window);
    // With a delay, a read that answers soon enough never touches the caption. What lies beneath
    // is noted again when the timer fires, since the caption may have changed by then.
    if (read.captionAfter.count() > 0) {
        auto *later = new QTimer(watcher);
        later->setSingleShot(true);
        QObject::connect(later, &QTimer::timeout, watcher,
                         [&f, &line, serial, captionBefore, covered, reading] {
                             if (line.latest != serial)
                                 return;
                             *captionBefore = captionBeneathWaits(f);
                             *covered = waitShown(f);
                             f.c.statusCaption->setCaptionShortened(reading);
                             noteWaitingCaption(f, *captionBefore, &line, serial);
                         });
        later->start(read.captionAfter);
    } else {
        caption.setCaptionShortened(reading);
        noteWaitingCaption(f, *captionBefore, &line, serial);
    }
    auto *silence = new QTimer(watcher);
    silence->setSingleShot(true);
    QObject::connect(silence, &QTimer::timeout, watcher,
                     [&f, &line, serial, silentStart, path = read.path, captionBefore] {
                         // A read replaced or dropped meanwhile must not report silence over the
                         // newer one.
                         if (line.latest != serial)
                             return;
                         f.c.statusCaption->setCaptionEndingWith(silentStart, path);
                         noteWaitingCaption(f, *captionBefore, &line, serial);
                         f.c.announcement->say(silentStart + path);
                         QTextStream(stderr)
                             << "skalvor: the library is not answering: no answer for "
                             << f.libraryWaits.notAnsweringAfter.count() << " ms from " << path
                             << "; Skalvor goes on when it answers." << Qt::endl;
                         // Copied: it may end the wait, and the waiter with it.
                         if (const std::function<void()> whenSilent = line.waiter.silent)
                             EventBoundary::run(whenSilent);
                     });
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [&f, &line, serial, watcher, silence, captionBefore, covered, reading, silent,
                      counted, answered = std::move(read.answered)] {
                         watcher->deleteLater();
                         silence->stop();
                         // Comes before the serial check, because a replaced read was counted as
                         // late too; otherwise the count would stay up and later reads would get
                         // no waiting time.
                         f.libraryWaits.late -= counted;
                         if (line.latest != serial)
                             return; // a later read replaced this one
                         line.waiting = false;
                         // Put back what the caption said, unless something else was shown since.
                         Label &status = *f.c.statusCaption;
                         // The tooltip is compared because the visible caption may be shortened.
                         // If a delayed caption was never shown, neither text matches and nothing
                         // is put back.
                         const QString shown = status.widget()->toolTip();
                         if (shown == reading || shown == silent)
                             putBackCaption(f, *covered, *captionBefore);
                         EventBoundary::run(
                             [&line, serial, &answered] { handAnswer(line, serial, answered); });
                     });
    // Set after the connections, so that a task which has already finished still reaches the
    // handler.
    watcher->setFuture(task.future());
    // For other reads the timer is never started, so they are not reported as silent however long
    // they take.
    if (read.lateMeansSlowLibrary)
        silence->start(waits.notAnsweringAfter);
    return false;
}

// Gives up the line's current read without stopping its work. The raised number makes a late
// answer go unhandled, and a waiter is called at once with serial 0 and an empty handler; a
// BatchRun takes that as its read having been replaced and goes on.
void dropLibraryRead(LibraryReadLine &line)
{
    ++line.latest;
    line.waiting = false;
    // Nothing will answer: whoever waited goes on without the answer.
    handAnswer(line, 0, {});
}
