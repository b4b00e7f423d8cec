// FolderListing: the files of one folder, read once so that a track list can show them through
// any pattern without reading the folder again. Names Qt cannot decode are listed too, to be named
// when played rather than hidden.
#pragma once

#include "files/Result.h"

#include <QSet>
#include <QString>
#include <QStringList>

struct FolderListing
{
    QStringList files;         // in case-insensitive name order; none with "\" in its name
    QSet<QString> undecodable; // those of files shown with U+FFFD: no path reaches them

    // The files matching ";"-separated wildcard patterns, without regard to letter case.
    QStringList matching(const QString &pattern) const;

    // Reads a folder given by its native path. A missing folder fails with Error::Kind::Missing.
    static Result<FolderListing> read(const QString &nativeFolder);
};
