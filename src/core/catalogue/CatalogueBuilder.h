// CatalogueBuilder: scans a library's mp3 folder and writes an SQLite catalogue for it.
#pragma once

#include "files/Result.h"

#include <QString>
#include <QStringList>
#include <functional>

struct CatalogueBuildOptions
{
    // Replace a catalogue that is not an SQLite one (a Jet file), keeping it as a backup.
    bool force = false;
    // Told each artist folder as it is scanned (done, of total).
    std::function<void(int done, int total)> progress;
};

struct CatalogueBuildSummary
{
    QString cataloguePath;
    int artists = 0;
    int songs = 0;
    int albums = 0;
    QString backupPath;   // set when an old catalogue was kept aside
    QStringList warnings; // names that were skipped, and why
};

namespace CatalogueBuilder {

// LIBRARY_ROOT/mp3/<artist>/... into LIBRARY_ROOT/MP3database/database.mdb, written to a new file
// and renamed over the old one.
Result<CatalogueBuildSummary> build(const QString &libraryRoot,
                                    const CatalogueBuildOptions &options = {});

} // namespace CatalogueBuilder
