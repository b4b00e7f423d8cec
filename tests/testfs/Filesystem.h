// Filesystem: the state of one mount that every request handler and the control socket share.
#pragma once

#include "Conditions.h"
#include "Nodes.h"

#include <atomic>
#include <functional>
#include <string>

struct Filesystem
{
    Filesystem(int sourceFd, double attrSeconds, int delayMs)
        : source(sourceFd), attrTimeout(attrSeconds), conditions(delayMs)
    {
    }

    int source; // the SOURCE folder; every path is opened relative to it
    double attrTimeout;
    Conditions conditions;
    Nodes nodes;
    fuse_session *session = nullptr;
    // What the kernel granted at start-up, for the "caps" command.
    std::atomic<bool> parallelDirops{false};
    std::atomic<bool> asyncRead{false};
    unsigned maxThreads = 0;
};

// The low-level operations: a pass-through of SOURCE under the conditions.
fuse_lowlevel_ops testfsOperations();

// Puts the session's device traffic through the test file system (after mounting), so that
// parallel directory operations reach the kernel with this libfuse too.
bool passDeviceThroughInit(Filesystem &fs);

// Makes the kernel ask again about the entries whose path passes the test, so that a change of
// conditions shows at once and not after the attribute timeout. The kernel holds an invalidation
// while a request in that folder hangs, so it runs on a thread of its own; false when it has not
// finished within a few seconds.
bool forgetCachedEntries(Filesystem &fs, const std::function<bool(const std::string &)> &test);
