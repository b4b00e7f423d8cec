#include "app/StartUp.h"

#include "app/StartupSound.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "design/DesignFont.h"
#include "files/LibraryPath.h"
#include "files/SettingsFile.h"
#include "handlers/Form.h"
#include "handlers/catalogue/CatalogueBuildRun.h"
#include "handlers/catalogue/CatalogueRefresh.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/CatalogueLoad.h"
#include "handlers/playback/TrackActivation.h"
#include "handlers/search/SearchClick.h"
#include "library/LibraryLayout.h"
#include "player/RandomSource.h"

#include <QFileInfo>

namespace {

HandlerFailure quietEnd(const QString &message)
{
    return HandlerFailure{message, HandlerFailure::Weight::Warning, Error::Kind::Cancelled};
}

// Settings, the folder list and playlist mode: what comes before the catalogue.
void prepareWindow(Form &f, StartupSound &sound)
{
    ProgramState &s = f.state;
    f.random.seedFromClock();

    const Settings settings = require(SettingsFile::read(SettingsFile::fileName));
    s.libraryRoot = settings.libraryRoot;
    s.playerCommand = settings.playerCommand;

    s.mp3Root = LibraryLayout::musicFolder(s.libraryRoot);
    sound.playInBackground(LibraryPath::toNative(LibraryLayout::startupSound(s.libraryRoot)));
    if (auto listed = f.c.folderList->setPath(s.mp3Root); !listed) {
        if (s.libraryRoot.isEmpty()) {
            failHandler(QStringLiteral("The settings file %1 names no library. Write it with:\n"
                                       "    skalvor-catalogue --write-ini /path/to/library "
                                       "skalvor-player\nrun in that folder.")
                            .arg(QFileInfo(SettingsFile::fileName).absoluteFilePath()));
        }
        failHandler(listed.error().message);
    }

    // Start-up switches playlist mode off the way a click would, colour included.
    s.playlistMode = true;
    onPlaylistToggleClicked(f);
}

// The catalogue's lists, totals and the names searched.
void fillWindow(Form &f)
{
    // The window's fonts take about as long to load as the catalogue takes to read: both at once.
    loadCatalogue(f, [&f] {
        if (f.c.window)
            DesignFont::load(f.c.window);
    });
    prepareCatalogueSearch(f);
    onArtistListScrolled(f);
}

// Runs `step`; a failure in it ends start-up through `ended`. True when it went through.
bool startUpStep(const StartUpEnded &ended, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const HandlerFailure &failure) {
        ended(failure);
        return false;
    }
}

// A first run, or a library that never had one: the catalogue is built here rather than sending
// the person to a terminal; the window fills once it is written.
void buildMissingCatalogue(Form &f, bool full, const StartUpEnded &ended)
{
    const QString catalogue = LibraryPath::shown(LibraryLayout::catalogue(f.state.libraryRoot));
    CatalogueBuildRun::start(
        nullptr, f.state.libraryRoot, f.ask, full,
        [&f, catalogue, ended](Result<CatalogueBuildEnd> end) {
            if (!end)
                return ended(HandlerFailure{end.error().message,
                                            HandlerFailure::Weight::Warning, end.error().kind});
            if (end->outcome != CatalogueBuildEnd::Outcome::Built)
                return ended(quietEnd(
                    QStringLiteral("Building the catalogue %1 was cancelled; nothing was written.")
                        .arg(catalogue)));
            if (!startUpStep(ended, [&f] { fillWindow(f); }))
                return;
            ended(std::nullopt);
            const QString warnings = CatalogueBuildRun::warningsMessage(end->summary);
            if (!warnings.isEmpty())
                EventBoundary::run([&] { failHandler(warnings); });
        });
}

} // namespace

void runStartUp(Form &f, StartupSound &sound, const StartUpOptions &options, StartUpEnded ended)
{
    if (!startUpStep(ended, [&] { prepareWindow(f, sound); }))
        return;
    const QString catalogue = LibraryPath::toNative(LibraryLayout::catalogue(f.state.libraryRoot));
    if (QFileInfo::exists(catalogue) || (!f.ask && !options.updateCatalogue)) {
        // Without anyone to ask (no dialogs), a missing catalogue fails to load as it always did.
        if (!startUpStep(ended, [&f] { fillWindow(f); }))
            return;
        ended(std::nullopt);
        if (options.updateCatalogue) {
            EventBoundary::run([&f, &options] {
                if (options.rebuildCatalogue)
                    onCatalogueRebuildRequested(f);
                else
                    onCatalogueRefreshRequested(f);
            });
        }
        return;
    }
    if (!options.updateCatalogue) {
        const Question offer{
            QStringLiteral("The catalogue %1 does not exist yet.\n\nSkalvor can build it now "
                           "from the music folder %2: it reads every artist folder and lists "
                           "their tracks.")
                .arg(catalogue, LibraryPath::toNative(f.state.mp3Root)),
            QStringLiteral("Build the catalogue now"), QStringLiteral("Quit"), true};
        if (!f.ask(offer))
            return ended(quietEnd(
                QStringLiteral("The catalogue %1 does not exist; it was not built.").arg(catalogue)));
    }
    buildMissingCatalogue(f, options.rebuildCatalogue, ended);
}
