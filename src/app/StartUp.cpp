#include "app/StartUp.h"

#include "app/StartupSound.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "design/DesignFont.h"
#include "files/LibraryPath.h"
#include "files/SettingsFile.h"
#include "handlers/Form.h"
#include "handlers/catalogue/CatalogueBuildRun.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/CatalogueLoad.h"
#include "handlers/playback/TrackActivation.h"
#include "handlers/search/SearchClick.h"
#include "library/LibraryLayout.h"
#include "player/RandomSource.h"

#include <QFileInfo>

namespace {

[[noreturn]] void endQuietly(const QString &message)
{
    throw HandlerFailure{message, HandlerFailure::Weight::Warning, Error::Kind::Cancelled};
}

// A first run, or a library that never had one: the catalogue is built here rather than sending
// the person to a terminal. Without anyone to ask (no dialogs), the load then fails as before.
void buildCatalogue(Form &f, bool offerFirst, bool full = false)
{
    const QString catalogue = LibraryPath::toNative(LibraryLayout::catalogue(f.state.libraryRoot));
    const bool missing = !QFileInfo::exists(catalogue);
    if (offerFirst) {
        const Question offer{
            QStringLiteral("The catalogue %1 does not exist yet.\n\nSkalvor can build it now "
                           "from the music folder %2: it reads every artist folder and lists "
                           "their tracks.")
                .arg(catalogue, LibraryPath::toNative(f.state.mp3Root)),
            QStringLiteral("Build the catalogue now"), QStringLiteral("Quit"), true};
        if (!f.ask || !f.ask(offer)) {
            if (!f.ask)
                return;
            endQuietly(QStringLiteral("The catalogue %1 does not exist; it was not built.")
                           .arg(catalogue));
        }
    }
    const CatalogueBuildEnd end =
        require(CatalogueBuildRun::run(nullptr, f.state.libraryRoot, f.ask, full));
    if (const QString unread = CatalogueBuildRun::unreadableFoldersMessage(end.summary);
        !unread.isEmpty())
        notify(unread);
    if (end.outcome != CatalogueBuildEnd::Outcome::Built && missing)
        endQuietly(QStringLiteral("Building the catalogue %1 was cancelled; nothing was written.")
                       .arg(catalogue));
}

} // namespace

void runStartUp(Form &f, StartupSound &sound, const StartUpOptions &options)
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

    if (options.updateCatalogue)
        buildCatalogue(f, false, options.rebuildCatalogue);
    else if (!QFileInfo::exists(LibraryPath::toNative(LibraryLayout::catalogue(s.libraryRoot))))
        buildCatalogue(f, true);
    // The window's fonts take about as long to load as the catalogue takes to read: both at once.
    loadCatalogue(f, [&f] {
        if (f.c.window)
            DesignFont::load(f.c.window);
    });
    prepareCatalogueSearch(f);
    onArtistListScrolled(f);
}
