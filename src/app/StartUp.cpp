#include "app/StartUp.h"

#include "app/StartupSound.h"
#include "controls/AccessibleControl.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "design/DesignFont.h"
#include "files/LibraryPath.h"
#include "files/SettingsFile.h"
#include "handlers/Form.h"
#include "handlers/LibraryRead.h"
#include "handlers/catalogue/CatalogueBuildRun.h"
#include "handlers/catalogue/CatalogueRefresh.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/CatalogueLoad.h"
#include "handlers/playback/TrackActivation.h"
#include "handlers/search/SearchClick.h"
#include "library/LibraryLayout.h"
#include "player/RandomSource.h"

#include <QFileInfo>
#include <memory>

namespace {

HandlerFailure quietEnd(const QString &message)
{
    return HandlerFailure{message, HandlerFailure::Weight::Warning, Error::Kind::Cancelled};
}

// Settings and playlist mode: what comes before the library is looked at.
void readSettings(Form &f)
{
    ProgramState &s = f.state;
    f.random.seedFromClock();

    const Settings settings = require(SettingsFile::read(SettingsFile::fileName));
    s.libraryRoot = settings.libraryRoot;
    s.playerCommand = settings.playerCommand;
    s.mp3Root = LibraryLayout::musicFolder(s.libraryRoot);
}

// What start-up needs of the library, read on a library thread in one go.
struct LibraryAtStart
{
    QString musicFolder; // native
    bool musicFolderThere = false;
    QString startupSound; // native; empty when there is no such file
    QString catalogue;    // native
    bool catalogueThere = false;
    std::optional<Result<CatalogueContents>> contents;
};

LibraryAtStart lookAtLibrary(const QString &libraryRoot)
{
    LibraryAtStart found;
    found.musicFolder = LibraryPath::toNative(LibraryLayout::musicFolder(libraryRoot));
    found.musicFolderThere = QFileInfo(found.musicFolder).isDir();
    const QString sound = LibraryPath::toNative(LibraryLayout::startupSound(libraryRoot));
    if (QFileInfo(sound).isFile())
        found.startupSound = sound;
    found.catalogue = LibraryPath::toNative(LibraryLayout::catalogue(libraryRoot));
    found.catalogueThere = QFileInfo::exists(found.catalogue);
    // Read even when missing: without anyone to ask, that read's failure is what start-up says.
    found.contents = readCatalogueContents(found.catalogue);
    return found;
}

// Start-up switches playlist mode off the way a click would, colour included.
void switchPlaylistModeOff(Form &f)
{
    f.state.playlistMode = true;
    onPlaylistToggleClicked(f);
    AccessibleControl::announceChanges();
}

// The music folder checked, the sound and playlist mode as a start always has them; playlist mode
// is set already when the window showed before the library answered.
void prepareWindow(Form &f, StartupSound &sound, const LibraryAtStart &found, bool playlistModeSet)
{
    ProgramState &s = f.state;
    sound.playInBackground(found.startupSound);
    if (auto listed = f.c.folderList->setPath(s.mp3Root, found.musicFolderThere); !listed) {
        if (s.libraryRoot.isEmpty()) {
            failHandler(QStringLiteral("The settings file %1 names no library. Write it with:\n"
                                       "    skalvor-catalogue --write-ini /path/to/library "
                                       "skalvor-player\nrun in that folder.")
                            .arg(QFileInfo(SettingsFile::fileName).absoluteFilePath()));
        }
        failHandler(listed.error().message);
    }

    if (!playlistModeSet)
        switchPlaylistModeOff(f);
}

// The catalogue's lists, totals and the names searched.
void fillWindow(Form &f, Result<CatalogueContents> contents)
{
    showCatalogue(f, std::move(contents));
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

// For start-up's steps after the window has shown: only a failure is left to tell.
StartUpEnded failuresOnly(StartUpEnded ended)
{
    return [ended = std::move(ended)](const std::optional<HandlerFailure> &failure) {
        if (failure)
            ended(failure);
    };
}

// A catalogue just built, read back on a library thread.
void fillWindowFromLibrary(Form &f, const StartUpEnded &ended)
{
    const QString catalogue = LibraryLayout::catalogue(f.state.libraryRoot);
    auto read = std::make_shared<std::optional<Result<CatalogueContents>>>();
    auto windowShown = std::make_shared<bool>(false);
    const bool answered = readLibrary(
        f, f.catalogueRead,
        {QStringLiteral("the catalogue"), LibraryPath::shown(catalogue),
         [read, catalogue] {
             read->emplace(readCatalogueContents(LibraryPath::toNative(catalogue)));
         },
         [&f, read, windowShown, ended] {
             if (startUpStep(ended, [&] { fillWindow(f, std::move(**read)); }) && !*windowShown)
                 ended(std::nullopt);
         }});
    if (!answered) {
        *windowShown = true;
        ended(std::nullopt);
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
                return ended(HandlerFailure{end.error().message, HandlerFailure::Weight::Warning,
                                            end.error().kind});
            if (end->outcome == CatalogueBuildEnd::Outcome::Unfinished)
                return ended(quietEnd(
                    QStringLiteral("Building the catalogue %1 was cancelled, but the library did "
                                   "not answer; the catalogue may have been written.")
                        .arg(catalogue)));
            if (end->outcome != CatalogueBuildEnd::Outcome::Built)
                return ended(quietEnd(
                    QStringLiteral("Building the catalogue %1 was cancelled; nothing was written.")
                        .arg(catalogue)));
            const QString warnings = CatalogueBuildRun::warningsMessage(end->summary);
            fillWindowFromLibrary(f,
                                  [ended, warnings](const std::optional<HandlerFailure> &failure) {
                                      ended(failure);
                                      if (!failure && !warnings.isEmpty())
                                          EventBoundary::run([&] { failHandler(warnings); });
                                  });
        });
}

// Start-up once the library has answered. `windowShown` when it answered late: the window is up
// already and playlist mode set; a failure now ends the program all the same, through a second
// call of `ended`.
void carryOn(Form &f, StartupSound &sound, const StartUpOptions &options, const StartUpEnded &ended,
             LibraryAtStart &found, bool windowShown)
{
    const auto step = [&](const std::function<void()> &work) { return startUpStep(ended, work); };
    if (!step([&] { prepareWindow(f, sound, found, windowShown); }))
        return;
    if (found.catalogueThere || (!f.ask && !options.updateCatalogue)) {
        // Without anyone to ask (no dialogs), a missing catalogue fails to load as it always did.
        if (!step([&] { fillWindow(f, std::move(*found.contents)); }))
            return;
        if (!windowShown)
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
                .arg(found.catalogue, found.musicFolder),
            QStringLiteral("Build the catalogue now"), QStringLiteral("Quit"), true};
        if (!f.ask(offer)) {
            const HandlerFailure quit =
                quietEnd(QStringLiteral("The catalogue %1 does not exist; it was not built.")
                             .arg(found.catalogue));
            return ended(quit);
        }
    }
    buildMissingCatalogue(f, options.rebuildCatalogue, windowShown ? failuresOnly(ended) : ended);
}

} // namespace

void runStartUp(Form &f, StartupSound &sound, const StartUpOptions &options, StartUpEnded ended)
{
    if (!startUpStep(ended, [&] { readSettings(f); }))
        return;
    // The library may be a share that is slow or hung: it is read on a library thread. When it
    // answers at once, start-up goes on as it always did; else the window shows, saying what it
    // waits for, and fills when the answer comes.
    auto found = std::make_shared<LibraryAtStart>();
    auto windowShown = std::make_shared<bool>(false);
    const QString root = f.state.libraryRoot;
    LibraryRead read{QStringLiteral("the catalogue"),
                     LibraryPath::shown(LibraryLayout::musicFolder(root)),
                     [found, root] { *found = lookAtLibrary(root); },
                     [&f, &sound, options, ended, found, windowShown] {
                         carryOn(f, sound, options, ended, *found, *windowShown);
                     }};
    // The window's fonts take about as long to load as the catalogue takes to read: both at once.
    read.meanwhile = [&f] {
        if (f.c.window)
            DesignFont::load(f.c.window);
    };
    if (!readLibrary(f, f.catalogueRead, std::move(read))) {
        // What needs nothing from the library is done before the window shows, as always.
        switchPlaylistModeOff(f);
        *windowShown = true;
        ended(std::nullopt);
    }
}
