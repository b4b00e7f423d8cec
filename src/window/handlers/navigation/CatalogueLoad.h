// The catalogue load, at start-up and after the catalogue was rebuilt: the artist list, the
// count table and the three totals, each replaced.
#pragma once

#include "catalogue/CatalogueEngine.h"
#include "files/Result.h"

#include <functional>
#include <vector>

struct Form;

// What the window shows of a catalogue.
struct CatalogueContents
{
    std::vector<ArtistRow> artists;
    CatalogueTotals totals;
};

// Reads it, on the calling thread: a library thread.
Result<CatalogueContents> readCatalogueContents(const QString &nativePath);

// Replaces the lists and totals with what was read; a read that failed stops the handler and
// leaves the window as it was.
void showCatalogue(Form &f, Result<CatalogueContents> read);

// The same on a library thread, for a window already shown: `then` runs once the lists show the
// new catalogue, before this returns when the library answers at once, else when it answers.
void reloadCatalogue(Form &f, std::function<void()> then);
