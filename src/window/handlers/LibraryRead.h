// LibraryRead: how a handler reads the library (a folder, a cover) without the event thread waiting
// on it. The window waits a moment for the answer, so that on a local disk everything happens in
// the order it always did; past that it goes on, says in the status caption what it is waiting
// for, and finishes the handler's work when the answer comes, unless a later read replaced it.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

struct Form;

struct LibraryWaits
{
    // How long the event thread waits before it goes on without the answer.
    std::chrono::milliseconds answerWithin{50};
    // When the caption stops saying "Reading" and says the library is not answering.
    std::chrono::milliseconds notAnsweringAfter{2000};
    // How long a run (play whole folder, random play) waits for a listing before the caption says
    // so: a share that answers in a moment would flicker it at every pick.
    std::chrono::milliseconds runCaptionAfter{300};
    // Reads past answerWithin and not yet answered. While there are any, the library is slow or
    // gone, and the next reads are not waited for at all.
    int late = 0;
    // Runs on the library thread before each read, given its path: tests stand a slow or hung
    // share in with it.
    std::function<void(const QString &)> beforeEachRead;
};

// Someone waiting for the answer of a line's latest read (a run waiting for a listing), told once.
struct LibraryReadWaiter
{
    // Runs in place of the answer's own handling, which it is handed to run (its failures are then
    // the waiter's to handle); `serial` names the read that answered.
    std::function<void(quint64 serial, const std::function<void()> &answered)> answered;
    // The latest read has stayed unanswered past the not-answering limit.
    std::function<void()> silent;
};

// One kind of read of which only the latest counts, such as the track list's folder.
struct LibraryReadLine
{
    quint64 latest = 0;
    // The latest read has not been answered yet.
    bool waiting = false;
    LibraryReadWaiter waiter;
};

// The words a wait put in the status caption (as shown, and whole), the caption under all waits
// then showing, and the read it waits for, if any.
struct WaitingCaption
{
    QString shown;
    QString whole;
    QString beneath;
    const LibraryReadLine *line = nullptr;
    quint64 serial = 0;

    bool stillWaiting() const { return line && line->waiting && line->latest == serial; }
};

struct LibraryRead
{
    LibraryRead(QString whatIsRead, QString nativePath, std::function<void()> onLibraryThread,
                std::function<void()> whenAnswered = {})
        : what(std::move(whatIsRead)), path(std::move(nativePath)),
          work(std::move(onLibraryThread)), answered(std::move(whenAnswered))
    {
    }

    QString what;                   // for the caption: "Reading <what> from the library…"
    QString path;                   // native, named when the library does not answer
    std::function<void()> work;     // on a library thread; keeps its answer for `answered`
    std::function<void()> answered; // on the event thread; may stop with a handler failure
    // The caption while it is waited for, when not "Reading <what> from the library…".
    QString waitingCaption;
    // Shows the waiting caption only once the read has been waited for this long.
    std::chrono::milliseconds captionAfter{0};
    // Runs on the event thread once the read has started, before it is waited for: work that
    // takes about as long as the read, done at the same time.
    std::function<void()> meanwhile;
    // Given up, silently, when not answered at once: for a read that only freshens what the
    // window already has.
    bool dropWhenLate = false;
    // False for a read that may take long with the library answering all along (a search
    // waiting for the catalogue's names): its lateness tells nothing of the library, so the
    // caption never calls the library silent for it, and the reads after it are still waited for.
    bool lateMeansSlowLibrary = true;
};

// Starts the read. True when it was answered at once and `answered` has run before this returns.
bool readLibrary(Form &f, LibraryReadLine &line, LibraryRead read);

// Drops the line's read that is still waiting: its answer will be ignored.
void dropLibraryRead(LibraryReadLine &line);
