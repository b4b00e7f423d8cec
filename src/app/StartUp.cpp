#include "StartUp.h"

#include "StartupSound.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "files/SettingsFile.h"
#include "handlers/Form.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/CatalogueLoad.h"
#include "handlers/playback/TrackActivation.h"
#include "library/LibraryLayout.h"
#include "player/RandomSource.h"

#include <QFileInfo>

void runStartUp(Form &f)
{
    ProgramState &s = f.state;
    f.random.seedFromClock();

    const Settings settings = require(SettingsFile::read(SettingsFile::fileName));
    s.libraryRoot = settings.libraryRoot;
    s.playerCommand = settings.playerCommand;

    s.mp3Root = LibraryLayout::musicFolder(s.libraryRoot);
    f.sound.playInBackground(LibraryPath::toNative(LibraryLayout::startupSound(s.libraryRoot)));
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

    loadCatalogue(f);
    onArtistListScrolled(f);
}
