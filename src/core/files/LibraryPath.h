// LibraryPath: turns a library path as the program composes it ("\" separators, letter case as the
// catalogue has it) into a path this file system can open.
#pragma once

#include <QString>

namespace LibraryPath {

// "\" becomes "/". A component that does not exist with its exact letter case is replaced by the
// one sibling that differs from it only in case, when there is exactly one (libraries copied from
// case-insensitive disks). Nothing else is changed.
QString toNative(const QString &libraryPath);

// "\" becomes "/", without asking the file system: for messages, where a share that does not
// answer must not hold anything up.
QString shown(const QString &libraryPath);

} // namespace LibraryPath
