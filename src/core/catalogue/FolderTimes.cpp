// FolderTimes: the comparison, and which of two equal times a record keeps.
#include "catalogue/FolderTimes.h"

namespace {

constexpr qint64 second = 1'000'000'000;

bool isWholeSecond(qint64 time)
{
    return time % second == 0;
}

// Towards the past, as the system truncates: -0.5 s is in the second before 0.
qint64 secondOf(qint64 time)
{
    return time / second - (time % second < 0 ? 1 : 0);
}

bool sameTime(qint64 recorded, qint64 seen)
{
    if (isWholeSecond(recorded) || isWholeSecond(seen))
        return secondOf(recorded) == secondOf(seen);
    return recorded == seen;
}

// A whole-second time gives way to one with its part below a second.
qint64 finer(qint64 recorded, qint64 seen)
{
    return isWholeSecond(recorded) && !isWholeSecond(seen) ? seen : recorded;
}

// The change time adds nothing when it is the modification time (a file system that gives none
// of its own reports that), or may be only that, recorded in whole seconds.
bool hasOwnChangeTime(const FolderTimes::Times &times)
{
    return times.statusChanged >= 0 && times.statusChanged != times.modified;
}

bool recordedOwnChangeTime(const FolderTimes::Times &recorded)
{
    return hasOwnChangeTime(recorded) &&
           !(isWholeSecond(recorded.statusChanged) &&
             secondOf(recorded.statusChanged) == secondOf(recorded.modified));
}

} // namespace

bool FolderTimes::unchanged(const Times &recorded, const Times &seen)
{
    if (!sameTime(recorded.modified, seen.modified))
        return false;
    if (recorded.statusChanged < 0 || !hasOwnChangeTime(seen) || !recordedOwnChangeTime(recorded))
        return true;
    return sameTime(recorded.statusChanged, seen.statusChanged);
}

FolderTimes::Times FolderTimes::kept(const Times &recorded, const Times &seen)
{
    Times times{finer(recorded.modified, seen.modified), recorded.statusChanged};
    if (recorded.statusChanged < 0 || (hasOwnChangeTime(seen) && !recordedOwnChangeTime(recorded)))
        times.statusChanged = seen.statusChanged;
    else if (hasOwnChangeTime(seen))
        times.statusChanged = finer(recorded.statusChanged, seen.statusChanged);
    return times;
}
