#include "handlers/navigation/CatalogueLoad.h"

#include "catalogue/CatalogueEngine.h"
#include "catalogue/CataloguePath.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"

void catalogueLoad(Form &f)
{
    ProgramState &s = f.state;
    f.c.List1->Clear();
    auto engine =
        require(openCatalogue(LibraryPath::toNative(CataloguePath::under(s.libraryRoot))));
    const std::vector<ArtistRow> artists = require(engine->readArtists());
    const CatalogueTotals totals = require(engine->readTotals());

    QStringList names;
    names.reserve(qsizetype(artists.size()));
    for (const ArtistRow &row : artists) {
        s.countTable.append(row.songs, row.albums);
        names << row.artist;
    }
    f.c.List1->AddItems(names);
    f.c.Label5->setCaption(totals.songs);
    f.c.Label8->setCaption(totals.albums);
    f.c.Label1->setCaption(totals.artists);
}
