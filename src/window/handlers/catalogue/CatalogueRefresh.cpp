#include "handlers/catalogue/CatalogueRefresh.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/Form.h"
#include "handlers/catalogue/CatalogueBuildRun.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/CatalogueLoad.h"
#include "handlers/search/SearchClick.h"

namespace {

void selectArtist(Form &f, const QString &artist)
{
    ListBox &artists = *f.c.artistList;
    for (int i = 0; i < artists.ListCount(); ++i) {
        if (artists.List(i) == artist) {
            artists.setListIndex(i); // its click points the track list at the folder again
            return;
        }
    }
}

void refreshCatalogue(Form &f, bool full)
{
    // A run reads the artist list row by row; it must not change under it.
    if (f.modes.batchRunning()) {
        failWithNotice(QStringLiteral("The catalogue is not updated while a whole folder or "
                                      "random play is being handed to the player. Press F5 "
                                      "again when it has finished."));
    }
    ListBox &artists = *f.c.artistList;
    const QString current =
        artists.ListIndex() >= 0 ? artists.List(artists.ListIndex()) : QString();
    const int top = artists.TopIndex();

    const CatalogueBuildEnd end =
        require(CatalogueBuildRun::run(f.c.window, f.state.libraryRoot, f.ask, full));
    if (end.outcome == CatalogueBuildEnd::Outcome::Cancelled)
        failWithNotice(QStringLiteral("Catalogue update cancelled; the catalogue is unchanged."));
    if (end.outcome == CatalogueBuildEnd::Outcome::Kept)
        failWithNotice(QStringLiteral("The catalogue was kept as it was."));

    f.catalogueSearch = CatalogueSearch();
    loadCatalogue(f);
    prepareCatalogueSearch(f);
    artists.setTopIndex(std::min(top, std::max(0, artists.ListCount() - 1)));
    if (!current.isEmpty())
        selectArtist(f, current);
    onArtistListScrolled(f);
    f.c.statusCaption->setCaptionShortened(
        QStringLiteral("Catalogue %1: %2 artists, %3 songs, %4 albums")
            .arg(full ? QStringLiteral("rebuilt") : QStringLiteral("updated"),
                 QString::number(end.summary.artists), QString::number(end.summary.songs),
                 QString::number(end.summary.albums)));
    if (const QString unread = CatalogueBuildRun::unreadableFoldersMessage(end.summary);
        !unread.isEmpty())
        failHandler(unread);
}

} // namespace

void onCatalogueRefreshRequested(Form &f)
{
    refreshCatalogue(f, false);
}

void onCatalogueRebuildRequested(Form &f)
{
    refreshCatalogue(f, true);
}
