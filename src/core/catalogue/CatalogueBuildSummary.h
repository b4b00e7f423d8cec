// CatalogueBuildSummary: what a catalogue build found and wrote, as the builder reports it and the
// catalogue's own tables record it.
#pragma once

#include <QString>
#include <QStringList>

struct CatalogueBuildSummary
{
    QString cataloguePath;
    int artists = 0;
    int songs = 0;
    int albums = 0;
    QString backupPath;   // set when an old catalogue was kept aside
    QStringList warnings; // names that were skipped, folders that could not be read, and why
    // Folders that could not be read; what the replaced catalogue held of them is kept.
    QStringList unreadableFolders;
    int foldersListed = 0; // folders whose entries were read; the others had not changed
};
