// CatalogueEngine: reads the catalogue database (SQLite, or Jet as Access writes it) read-only.
// Both engines give the same rows for the same data.
#pragma once

#include "catalogue/CatalogueValue.h"
#include "catalogue/FileNameIndex.h"
#include "catalogue/FileNamePattern.h"
#include "files/Result.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stop_token>
#include <vector>

struct ArtistRow
{
    QString artist;
    qint32 songs = 0;
    qint32 albums = 0;
};

struct CatalogueTotals
{
    QString songs;   // Totalt
    QString albums;  // Album
    QString artists; // Artister
};

class CatalogueEngine
{
  public:
    virtual ~CatalogueEngine() = default;

    // Artister in the engine's row order.
    virtual Result<std::vector<ArtistRow>> readArtists() = 0;
    // The first row of Total.
    virtual Result<CatalogueTotals> readTotals() = 0;
    // filnavn and Path of every Data row, in the engine's row order. A stop asked of the token
    // ends the reading soon after, as a Cancelled error, even while no row comes.
    virtual Result<void> readFiles(FileNameIndex &into, std::stop_token stop = {}) = 0;
};
