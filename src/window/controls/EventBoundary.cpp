/*
 * Handlers fail by throwing a HandlerFailure, which EventBoundary::run catches, writes to stderr
 * and passes to the sink if one is set. notify reports through the same two channels without
 * throwing, so its caller carries on.
 */
#include "controls/EventBoundary.h"

#include <QTextStream>

namespace {
EventBoundary::Sink &sink()
{
    static EventBoundary::Sink s;
    return s;
}
} // namespace

void failHandler(const QString &message)
{
    throw HandlerFailure{message, HandlerFailure::Weight::Warning};
}

void failHandler(const Error &error)
{
    throw HandlerFailure{error.message, HandlerFailure::Weight::Warning, error.kind};
}

void failWithNotice(const QString &message)
{
    throw HandlerFailure{message, HandlerFailure::Weight::Notice};
}

void notify(const QString &message, HandlerFailure::Cut cut)
{
    QTextStream(stderr) << "skalvor: " << message << Qt::endl;
    if (sink())
        sink()(HandlerFailure{message, HandlerFailure::Weight::Notice, Error::Kind::Failed, cut});
}

// Returns only on success; otherwise the caller's remaining steps are skipped.
void require(const Result<void> &status)
{
    if (!status)
        failHandler(status.error());
}

void EventBoundary::setSink(Sink s)
{
    sink() = std::move(s);
}

void EventBoundary::run(const std::function<void()> &handler)
{
    if (!handler)
        return;
    // Only HandlerFailure stops here; other exceptions pass through to the caller.
    try {
        handler();
    } catch (const HandlerFailure &failure) {
        QTextStream(stderr) << "skalvor: " << failure.message << Qt::endl;
        if (sink())
            sink()(failure);
    }
}
