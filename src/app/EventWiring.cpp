#include "app/EventWiring.h"

#include "controls/AccessibleControl.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "handlers/StatusCaption.h"
#include "handlers/catalogue/CatalogueRefresh.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/ArtistRowText.h"
#include "handlers/playback/FolderPlay.h"
#include "handlers/playback/TrackActivation.h"
#include "handlers/randomplay/RandomPlay.h"
#include "handlers/search/SearchClick.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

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
    c.statusCaption->Click = [&f] { onStatusCaptionClicked(f); };

    // Return in the search box is "Search !".
    QObject::connect(c.searchBox->widget(), &QLineEdit::returnPressed, c.searchBox->widget(),
                     [&c] { c.searchButton->click(); });

    // What screen readers are told beyond the controls' own names.
    AccessibleControl::setChecked(c.playlistToggle->widget(),
                                  [&f] { return f.state.playlistMode; });
    AccessibleControl::setChecked(c.excludeButton->widget(), [&f] { return inExclusionMode(f); });
    c.artistList->setAccessibleRowText([&f](int row) { return artistRowText(f, row); });

    // F5 anywhere in the window, as in other programs that show what is on disk.
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), c.window);
    refresh->setObjectName(QStringLiteral("refreshCatalogue"));
    QObject::connect(refresh, &QShortcut::activated, refresh,
                     [&f] { EventBoundary::run([&f] { onCatalogueRefreshRequested(f); }); });
    // Shift+F5 reads every folder again, for when the catalogue's record of them cannot be trusted.
    auto *rebuild = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5), c.window);
    rebuild->setObjectName(QStringLiteral("rebuildCatalogue"));
    QObject::connect(rebuild, &QShortcut::activated, rebuild,
                     [&f] { EventBoundary::run([&f] { onCatalogueRebuildRequested(f); }); });
}
