#include "app/EventWiring.h"

#include "controls/AccessibleControl.h"
#include "controls/ClickableNow.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "design/CoverWindow.h"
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

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace {

// Ctrl+E, Ctrl+F and the like are the window's shortcuts even in the search box, which would
// otherwise take some of them as its own editing keys.
class WindowShortcutsFirst : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        static const QList<int> windowKeys{Qt::Key_L, Qt::Key_F, Qt::Key_P,
                                           Qt::Key_R, Qt::Key_E, Qt::Key_Return};
        if (key->modifiers() != Qt::ControlModifier || !windowKeys.contains(key->key()))
            return false;
        event->ignore();
        return true;
    }
};

// What each control does from the keyboard, where a person hovering over it can read it.
void describeKeys(Controls &c)
{
    c.searchBox->widget()->setToolTip(
        QStringLiteral("Type to jump to an artist; Return searches file names (Ctrl+L comes "
                       "here)"));
    c.searchButton->widget()->setToolTip(QStringLiteral("Search file names (Ctrl+F)"));
    c.playlistToggle->widget()->setToolTip(
        QStringLiteral("Playlist mode: a track is added, not played at once (Ctrl+P)"));
    c.excludeButton->widget()->setToolTip(
        QStringLiteral("Open or save the list of artists random play skips (Ctrl+E); Insert adds "
                       "the chosen artist, Delete removes a row"));
    c.playFolderButton->widget()->setToolTip(QStringLiteral("Play the whole folder (Ctrl+Return)"));
    c.randomPlayButton->widget()->setToolTip(QStringLiteral("Random play (Ctrl+R)"));
    c.pickCountKnob->widget()->setToolTip(
        QStringLiteral("Tracks random play draws: Up and Down step it"));
    c.artistList->widget()->setToolTip(
        QStringLiteral("Arrows choose an artist; Return or Space chooses the one selected"));
    c.trackList->list().widget()->setToolTip(
        QStringLiteral("Arrows play each track they reach; Return or Space plays the selected "
                       "one again"));
    for (const auto &[index, button] : c.letterButtons.elements())
        button->setToolTip(
            QStringLiteral("Jump to the first artist beginning with %1").arg(button->text()));
    c.resultPanel->widget()->setToolTip(
        QStringLiteral("Arrows move; Return or Space plays the selected row (in the exclusion "
                       "list, removes it)"));
}

} // namespace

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

    // Keys on a list's current row: its click again, and adding or removing in the exclusion
    // editor. In the result panel arrows only move; these keys are its press.
    c.artistList->Activate = [&f] { onArtistClicked(f); };
    c.artistList->Insert = [&f] { onArtistDoubleClicked(f); };
    c.trackList->list().Activate = [&f] { onTrackClicked(f); };
    c.resultPanel->Activate = [&f] { onResultPressed(f, Qt::LeftButton); };
    c.resultPanel->Delete = [&f] {
        if (inExclusionMode(f))
            onResultPressed(f, Qt::LeftButton);
    };
    c.pickCountKnob->Step = [&f](int direction) {
        if (direction > 0)
            onPickCountClicked(f);
        else
            onPickCountSteppedBack(f);
    };

    // Shortcuts anywhere in the window, in the habits of Qt desktop programs.
    const auto shortcut = [&c](QKeySequence keys, const char *name, std::function<void()> act) {
        auto *made = new QShortcut(keys, c.window);
        made->setObjectName(QString::fromLatin1(name));
        QObject::connect(made, &QShortcut::activated, made, std::move(act));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), "focusSearch", [&c] {
        c.searchBox->widget()->setFocus(Qt::ShortcutFocusReason);
        c.searchBox->widget()->selectAll();
    });
    // A shortcut presses only what a click could reach: with the result panel over the run
    // buttons, or a control disabled, it does nothing but tell screen readers why.
    const auto pressing = [&c](QWidget *control, QString name, std::function<void()> press) {
        return [&c, control, name = std::move(name), press = std::move(press)] {
            if (!isClickableNow(control)) {
                c.announcement->say(QStringLiteral("%1 cannot be used now").arg(name));
                return;
            }
            press();
        };
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), "search",
             pressing(c.searchButton->widget(), QStringLiteral("Search"),
                      [&c] { c.searchButton->click(); }));
    // A screen reader says a check box's new state only where the focus is: pressed from
    // elsewhere by its shortcut, the new state is read out.
    const auto toggleSaying = [&c](Label &toggle, std::function<QString()> said) {
        return [&c, &toggle, said = std::move(said)] {
            toggle.click();
            if (!toggle.widget()->hasFocus())
                c.announcement->say(said());
        };
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), "playlistMode",
             pressing(c.playlistToggle->widget(), QStringLiteral("Playlist"),
                      toggleSaying(*c.playlistToggle, [&f] {
                          return f.state.playlistMode ? QStringLiteral("Playlist on")
                                                      : QStringLiteral("Playlist off");
                      })));
    const auto playFolder =
        pressing(c.playFolderButton->widget(), QStringLiteral("Play whole folder"),
                 [&c] { c.playFolderButton->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), "playFolder", playFolder);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), "playFolderKeypad", playFolder);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), "randomPlay",
             pressing(c.randomPlayButton->widget(), QStringLiteral("Random play"),
                      [&c] { c.randomPlayButton->click(); }));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), "exclusionList",
             pressing(c.excludeButton->widget(), QStringLiteral("Exclude"),
                      toggleSaying(*c.excludeButton, [&f] {
                          return inExclusionMode(f) ? QStringLiteral("Exclusion list open")
                                                    : QStringLiteral("Exclusion list closed");
                      })));
    // Escape stops a run waiting for the library; otherwise it closes the cover window from the
    // main window too.
    shortcut(QKeySequence(Qt::Key_Escape), "escape", [&f] {
        if (const std::function<void()> stop = f.modes.stopWaitingRun) {
            EventBoundary::run(stop);
            return;
        }
        if (f.coverWindow)
            f.coverWindow->close();
    });

    c.searchBox->widget()->installEventFilter(new WindowShortcutsFirst(c.searchBox->widget()));
    describeKeys(c);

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
