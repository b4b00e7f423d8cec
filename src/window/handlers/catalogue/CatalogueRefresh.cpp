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

// The lists show the new catalogue, scrolled and chosen as they were.
void showBuiltCatalogue(Form &f, const CatalogueBuildEnd &end, bool full, const QString &current,
                        int top)
{
    // The names kept for searching are of the old catalogue, even if the new one cannot be read.
    f.catalogueSearch = CatalogueSearch();
    reloadCatalogue(f, [&f, current, top, full, summary = end.summary] {
        prepareCatalogueSearch(f);
        ListBox &list = *f.c.artistList;
        list.setTopIndex(std::min(top, std::max(0, list.ListCount() - 1)));
        if (!current.isEmpty())
            selectArtist(f, current);
        onArtistListScrolled(f);
        const QString built =
            QStringLiteral("Catalogue %1: %2 artists, %3 songs, %4 albums")
                .arg(full ? QStringLiteral("rebuilt") : QStringLiteral("updated"),
                     QString::number(summary.artists), QString::number(summary.songs),
                     QString::number(summary.albums));
        f.c.statusCaption->setCaptionShortened(built);
        f.c.announcement->say(built);
        if (const QString warnings = CatalogueBuildRun::warningsMessage(summary);
            !warnings.isEmpty())
            failHandler(warnings);
    });
}

// The end of a write that Cancel could no longer stop, long after the window was handed back.
void showLateEnd(Form &f, Result<CatalogueBuildEnd> ended, bool full)
{
    EventBoundary::run([&] {
        const CatalogueBuildEnd end = require(std::move(ended));
        if (end.outcome != CatalogueBuildEnd::Outcome::Built)
            failWithNotice(QStringLiteral("The cancelled catalogue update stopped before it "
                                          "replaced anything; the catalogue is unchanged."));
        // The lists may not change under a run, and a build under way shows its own end.
        if (f.modes.batchRunning() || f.modes.catalogueBuilding)
            failWithNotice(QStringLiteral("The cancelled catalogue update was finished by the "
                                          "library after all, and the catalogue replaced; press "
                                          "F5 to show it."));
        ListBox &artists = *f.c.artistList;
        const QString current =
            artists.ListIndex() >= 0 ? artists.List(artists.ListIndex()) : QString();
        showBuiltCatalogue(f, end, full, current, artists.TopIndex());
    });
}

void refreshCatalogue(Form &f, bool full)
{
    // A run reads the artist list row by row; it must not change under it.
    if (f.modes.batchRunning()) {
        failWithNotice(QStringLiteral("The catalogue is not updated while a whole folder or "
                                      "random play is being handed to the player. Press F5 "
                                      "again when it has finished."));
    }
    if (f.modes.catalogueBuilding)
        return; // its dialog holds the window's keys; a click from code is the same build
    ListBox &artists = *f.c.artistList;
    const QString current =
        artists.ListIndex() >= 0 ? artists.List(artists.ListIndex()) : QString();
    const int top = artists.TopIndex();

    f.modes.catalogueBuilding = true;
    CatalogueBuildRun::start(
        f.c.window, f.state.libraryRoot, f.ask, full,
        [&f, full, current, top](Result<CatalogueBuildEnd> ended) {
            f.modes.catalogueBuilding = false;
            EventBoundary::run([&] {
                const CatalogueBuildEnd end = require(std::move(ended));
                if (end.outcome == CatalogueBuildEnd::Outcome::Unfinished)
                    failWithNotice(QStringLiteral("Catalogue update cancelled, but the library "
                                                  "did not answer; the catalogue may have been "
                                                  "updated. The window shows it if it was, once "
                                                  "the library answers."));
                if (end.outcome == CatalogueBuildEnd::Outcome::Cancelled && end.abandoned)
                    failWithNotice(QStringLiteral("Catalogue update cancelled while the library "
                                                  "was not answering; it stops there without "
                                                  "writing, and the catalogue is unchanged."));
                if (end.outcome == CatalogueBuildEnd::Outcome::Cancelled)
                    failWithNotice(
                        QStringLiteral("Catalogue update cancelled; the catalogue is unchanged."));
                if (end.outcome == CatalogueBuildEnd::Outcome::Kept)
                    failWithNotice(QStringLiteral("The catalogue was kept as it was."));
                showBuiltCatalogue(f, end, full, current, top);
            });
        },
        [&f, full](Result<CatalogueBuildEnd> ended) { showLateEnd(f, std::move(ended), full); });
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
