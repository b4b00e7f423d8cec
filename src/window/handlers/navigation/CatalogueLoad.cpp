#include "handlers/navigation/CatalogueLoad.h"

#include "catalogue/CatalogueEngine.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "library/LibraryLayout.h"

void loadCatalogue(Form &f)
{
    ProgramState &s = f.state;
    f.c.artistList->Clear();
    auto engine =
        require(openCatalogue(LibraryPath::toNative(LibraryLayout::catalogue(s.libraryRoot))));
    const std::vector<ArtistRow> artists = require(engine->readArtists());
    const CatalogueTotals totals = require(engine->readTotals());

    QStringList names;
    names.reserve(qsizetype(artists.size()));
    s.countTable.reserve(s.countTable.rowCount() + int(artists.size()));
    for (const ArtistRow &row : artists) {
        s.countTable.append(row.songs, row.albums);
        names << row.artist;
    }
    f.c.artistList->AddItems(names);
    f.c.songTotal->setCaption(totals.songs);
    f.c.albumTotal->setCaption(totals.albums);
    f.c.artistTotal->setCaption(totals.artists);
}
