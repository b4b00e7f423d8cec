// CatalogueFile: picks the engine for a catalogue file, above both engines, and the one-off
// search on a file.
#pragma once

#include "catalogue/CatalogueEngine.h"

#include <stop_token>

// Opens the file by what its first bytes say it is; anything else fails, naming the file.
Result<std::unique_ptr<CatalogueEngine>> openCatalogue(const QString &nativePath);

// The search on a catalogue file: matching paths ordered by their case-folded text, ties in
// catalogue order.
Result<QStringList> searchCatalogueFile(const QString &nativePath, const FileNamePattern &pattern);

// Every file name of the catalogue, ready to search. A stop asked of the token ends the reading
// early, as a Cancelled error.
Result<std::shared_ptr<const FileNameIndex>> readFileNameIndex(const QString &nativePath,
                                                               std::stop_token stop = {});
