// FolderTimes: whether a folder's times, as a walk sees them, are the ones an earlier walk
// recorded, compared at the precision both sides keep. A share may give whole seconds (sshfs, SMB's
// older dialects, FAT) and no change time of its own (sshfs gives the modification time), while the
// library's own disk gives nanoseconds: the same folder must not look changed between them.
#pragma once

#include <QtGlobal>

namespace FolderTimes {

struct Times
{
    qint64 modified = 0;       // nanoseconds since 1970
    qint64 statusChanged = -1; // nanoseconds since 1970; -1 when not recorded
};

// Whole seconds when either side has no part below a second. The change time counts only when
// both sides have one of their own: one equal to its modification time (sshfs gives that, and on
// a disk it adds nothing) or a whole-second one equal to it on the recorded side is left out, and
// the modification time decides.
bool unchanged(const Times &recorded, const Times &seen);

// What a record found unchanged keeps: the finer of the two, so that the next walk on the finer
// file system compares exactly.
Times kept(const Times &recorded, const Times &seen);

} // namespace FolderTimes
