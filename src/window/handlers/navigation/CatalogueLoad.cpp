#include "handlers/navigation/CatalogueLoad.h"

#include "catalogue/CatalogueFile.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "library/LibraryLayout.h"

void loadCatalogue(Form &f)
{
    ProgramState &s = f.state;
    // Everything is read before anything is replaced: a reload that fails leaves the window as
    // it was.
    auto engine =
        require(openCatalogue(LibraryPath::toNative(LibraryLayout::catalogue(s.libraryRoot))));
    const std::vector<ArtistRow> artists = require(engine->readArtists());
    const CatalogueTotals totals = require(engine->readTotals());

    QStringList names;
    names.reserve(qsizetype(artists.size()));
    s.countTable.clear(); // a reload must not leave the old counts in front of the new ones
    s.countTable.reserve(int(artists.size()));
    for (const ArtistRow &row : artists) {
        s.countTable.append(row.songs, row.albums);
        names << row.artist;
    }
    f.c.artistList->Clear();
    f.c.artistList->AddItems(names);
    f.c.songTotal->setCaption(totals.songs);
    f.c.albumTotal->setCaption(totals.albums);
    f.c.artistTotal->setCaption(totals.artists);
}
