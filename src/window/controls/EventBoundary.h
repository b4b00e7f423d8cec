// EventBoundary: where a user's action enters a handler. A handler that cannot do what was asked
// throws HandlerFailure; the boundary stops it there and hands the message to the window's sink.
#pragma once

#include "files/Result.h"

#include <QString>
#include <functional>

struct HandlerFailure
{
    enum class Weight { Warning, Notice };
    // Where a notice too long for the status caption is cut: in the middle keeps what failed and
    // why around a long path; at the end keeps a notice that begins with its reason.
    enum class Cut { InTheMiddle, AtTheEnd };
    QString message;
    Weight weight = Weight::Warning;
    Error::Kind kind = Error::Kind::Failed; // of the core failure behind it, if any
    Cut cut = Cut::InTheMiddle;
};

// Stops the running handler with a message for a dialog.
[[noreturn]] void failHandler(const QString &message);
// The same for a core operation's error, keeping its kind for handlers that decide by it.
[[noreturn]] void failHandler(const Error &error);
// Stops the running handler with a short note for the status caption.
[[noreturn]] void failWithNotice(const QString &message);
// Reports a short note for the status caption and lets the running handler go on: for what
// failed beside the action (a track's cover), not the action itself.
void notify(const QString &message, HandlerFailure::Cut cut = HandlerFailure::Cut::InTheMiddle);
// Stops the running handler when a core operation failed.
void require(const Result<void> &status);
template <typename T> T require(Result<T> result)
{
    if (!result)
        failHandler(result.error());
    return std::move(result.value());
}

namespace EventBoundary {

using Sink = std::function<void(const HandlerFailure &)>;
void setSink(Sink sink);

// Runs one user event's handler; a failure inside it ends the handler, not the program.
void run(const std::function<void()> &handler);

} // namespace EventBoundary
