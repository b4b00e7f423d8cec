#include "EventWiring.h"

#include "design/Controls.h"
#include "handlers/Form.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/playback/FolderPlay.h"
#include "handlers/playback/TrackActivation.h"
#include "handlers/randomplay/RandomPlay.h"
#include "handlers/search/SearchClick.h"

void wireEvents(Form &f)
{
    Controls &c = f.c;
    c.artistList->Click = [&f] { onArtistClicked(f); };
    c.artistList->Scroll = [&f] { onArtistListScrolled(f); };
    c.artistList->DblClick = [&f] { onArtistDoubleClicked(f); };
    c.searchBox->Change = [&f] { onSearchTextChanged(f); };
    c.letterButtons.Click = [&f](int index) { onLetterClicked(f, index); };
    c.trackList->list().Click = [&f] { onTrackClicked(f); };
    c.resultPanel->MouseDown = [&f](int button) { onResultPressed(f, button); };
    c.playlistToggle->Click = [&f] { onPlaylistToggleClicked(f); };
    c.searchButton->Click = [&f] { onSearchClicked(f); };
    c.excludeButton->Click = [&f] { onExcludeClicked(f); };
    c.pickCountCaption->Click = [&f] { onPickCountClicked(f); };
    c.randomPlayButton->Click = [&f] { onRandomPlayClicked(f); };
    c.playFolderButton->Click = [&f] { onPlayFolderClicked(f); };
}
