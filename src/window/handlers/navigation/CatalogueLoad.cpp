#include "handlers/navigation/CatalogueLoad.h"

#include "catalogue/CatalogueFile.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"

#include <memory>
#include <optional>

// Touches nothing of the window, so that it can run on another thread.
Result<CatalogueContents> readCatalogueContents(const QString &nativePath)
{
    auto engine = openCatalogue(nativePath);
    if (!engine)
        return engine.error();
    auto artists = (*engine)->readArtists();
    if (!artists)
        return artists.error();
    auto totals = (*engine)->readTotals();
    if (!totals)
        return totals.error();
    return CatalogueContents{std::move(*artists), std::move(*totals)};
}

// Everything is read before anything is replaced: a reload that fails leaves the window as it was.
void showCatalogue(Form &f, Result<CatalogueContents> read)
{
    ProgramState &s = f.state;
    const CatalogueContents contents = require(std::move(read));
    QStringList names;
    names.reserve(qsizetype(contents.artists.size()));
    s.countTable.clear(); // a reload must not leave the old counts in front of the new ones
    s.countTable.reserve(int(contents.artists.size()));
    for (const ArtistRow &row : contents.artists) {
        s.countTable.append(row.songs, row.albums);
        names << row.artist;
    }
    f.c.artistList->Clear();
    f.c.artistList->AddItems(names);
    f.c.songTotal->setCaption(contents.totals.songs);
    f.c.albumTotal->setCaption(contents.totals.albums);
    f.c.artistTotal->setCaption(contents.totals.artists);
}

void reloadCatalogue(Form &f, std::function<void()> then)
{
    const QString catalogue = LibraryLayout::catalogue(f.state.libraryRoot);
    auto read = std::make_shared<std::optional<Result<CatalogueContents>>>();
    readLibrary(f, f.catalogueRead,
                {QStringLiteral("the catalogue"), LibraryPath::shown(catalogue),
                 [read, catalogue] {
                     read->emplace(readCatalogueContents(LibraryPath::toNative(catalogue)));
                 },
                 [&f, read, then = std::move(then)] {
                     showCatalogue(f, std::move(**read));
                     if (then)
                         then();
                 }});
}
