// LibraryRead: a LibraryTask waited for briefly, then watched with a QFutureWatcher; a single-shot
// timer changes the caption when the library stays silent.
#include "handlers/LibraryRead.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/Form.h"
#include "library/LibraryTask.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

bool readLibrary(Form &f, LibraryReadLine &line, LibraryRead read)
{
    const quint64 serial = ++line.latest;
    line.waiting = true;
    LibraryTask task = LibraryTask::start(
        [work = std::move(read.work), before = f.libraryWaits.beforeEachRead, path = read.path] {
            if (before)
                before(path);
            work();
        });
    if (read.meanwhile)
        read.meanwhile();
    LibraryWaits &waits = f.libraryWaits;
    if (task.waitFor(waits.late > 0 ? std::chrono::milliseconds(0) : waits.answerWithin)) {
        line.waiting = false;
        if (read.answered)
            read.answered();
        return true;
    }

    const int counted = read.lateMeansSlowLibrary ? 1 : 0;
    waits.late += counted;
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
    const QString captionBefore = caption.Caption();
    const QString reading = !read.waitingCaption.isEmpty()
                                ? read.waitingCaption
                                : QStringLiteral("Reading %1 from the library…").arg(read.what);
    // Short, so that the path's last folders fit the caption; the tooltip and stderr say more.
    const QString silentStart = QStringLiteral("Library not answering: ");
    const QString silent = silentStart + read.path;
    caption.setCaptionShortened(reading);

    auto *watcher = new QFutureWatcher<void>(f.c.window);
    auto *silence = new QTimer(watcher);
    silence->setSingleShot(true);
    QObject::connect(
        silence, &QTimer::timeout, watcher, [&f, &line, serial, silentStart, path = read.path] {
            if (line.latest != serial)
                return;
            f.c.statusCaption->setCaptionEndingWith(silentStart, path);
            f.c.announcement->say(silentStart + path);
            QTextStream(stderr) << "skalvor: the library is not answering: no answer for "
                                << f.libraryWaits.notAnsweringAfter.count() << " ms from " << path
                                << "; Skalvor goes on when it answers." << Qt::endl;
        });
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [&f, &line, serial, watcher, silence, captionBefore, reading, silent, counted,
                      answered = std::move(read.answered)] {
                         watcher->deleteLater();
                         silence->stop();
                         f.libraryWaits.late -= counted;
                         if (line.latest != serial)
                             return; // a later read replaced this one
                         line.waiting = false;
                         // Put back what the caption said, unless something else was shown since.
                         Label &status = *f.c.statusCaption;
                         const QString shown = status.widget()->toolTip();
                         if (shown == reading || shown == silent)
                             status.setCaption(captionBefore);
                         EventBoundary::run(answered);
                     });
    watcher->setFuture(task.future());
    if (read.lateMeansSlowLibrary)
        silence->start(waits.notAnsweringAfter);
    return false;
}

void dropLibraryRead(LibraryReadLine &line)
{
    ++line.latest;
    line.waiting = false;
}
