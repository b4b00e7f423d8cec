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
    LibraryWaits &waits = f.libraryWaits;
    if (task.waitFor(waits.late > 0 ? std::chrono::milliseconds(0) : waits.answerWithin)) {
        line.waiting = false;
        if (read.answered)
            read.answered();
        return true;
    }

    ++waits.late;
    if (read.dropWhenLate) {
        dropLibraryRead(line);
        auto *watcher = new QFutureWatcher<void>(f.c.window);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [&f, watcher] {
            watcher->deleteLater();
            --f.libraryWaits.late;
        });
        watcher->setFuture(task.future());
        return false;
    }
    Label &caption = *f.c.statusCaption;
    const QString captionBefore = caption.Caption();
    const QString reading = !read.waiting.isEmpty()
                                ? read.waiting
                                : QStringLiteral("Reading %1 from the library…").arg(read.what);
    const QString silent = QStringLiteral("The library is not answering: no answer for %1 s from "
                                          "%2. Skalvor goes on when it answers.")
                               .arg(waits.notAnsweringAfter.count() / 1000.0)
                               .arg(read.path);
    caption.setCaptionShortened(reading);

    auto *watcher = new QFutureWatcher<void>(f.c.window);
    auto *silence = new QTimer(watcher);
    silence->setSingleShot(true);
    QObject::connect(silence, &QTimer::timeout, watcher, [&f, &line, serial, silent] {
        if (line.latest != serial)
            return;
        f.c.statusCaption->setCaptionShortened(silent);
        QTextStream(stderr) << "skalvor: " << silent << Qt::endl;
    });
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [&f, &line, serial, watcher, captionBefore, reading, silent,
                      answered = std::move(read.answered)] {
                         watcher->deleteLater();
                         --f.libraryWaits.late;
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
    silence->start(waits.notAnsweringAfter);
    return false;
}

void dropLibraryRead(LibraryReadLine &line)
{
    ++line.latest;
    line.waiting = false;
}
