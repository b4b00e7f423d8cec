#include "handlers/playback/TrackActivation.h"

#include "controls/EventBoundary.h"
#include "controls/VbColour.h"
#include "design/Controls.h"
#include "design/CoverWindow.h"
#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "files/UndecodableNames.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "handlers/playback/PlayerQueue.h"
#include "player/CommandLine.h"
#include "player/CoverPath.h"
#include "player/PlayerLauncher.h"

#include <QImageReader>
#include <memory>

void startPlayer(Form &f, const CommandLine &line)
{
    if (!f.modes.batchRunning()) {
        require(f.launcher.start(line));
        return;
    }
    // A run's tracks reach the player in the run's order: the player queue waited for the turn.
    const Result<void> started = f.launcher.startInTurn(line);
    // The track before failed in the player: the run stops with the player's own words.
    if (!started && started.error().kind == Error::Kind::CommandFailed)
        failWithNotice(started.error().message);
    require(started);
}

QString unreachableNameMessage(const QString &folder, const QString &shownName)
{
    const QString native = LibraryPath::shown(folder);
    return QStringLiteral("The file \"%1\" in %2 cannot be played: its name is not valid UTF-8, "
                          "so no path reaches it. ")
               .arg(shownName, native) +
           UndecodableNames::renamingAdvice(native);
}

void onTrackClicked(Form &f)
{
    ProgramState &s = f.state;
    FileListBox &files = *f.c.trackList;
    if (f.modes.batch == BatchMode::FolderPlay)
        return;
    const QString name = files.FileName();
    if (f.modes.batch == BatchMode::RandomPlay && LibraryLayout::isPlaylistName(name))
        return;
    if (name.isEmpty())
        return;
    const TrackPath track{s.currentFolder, name};
    if (files.nameNeedsRenaming(name)) {
        const QString message = unreachableNameMessage(files.Path(), name);
        if (f.modes.batch == BatchMode::RandomPlay)
            notify(message); // the run goes on with its next pick
        else
            failHandler(message);
        return;
    }
    const QString player = s.playerCommand;
    if (!s.playlistMode) {
        startPlayerInClickOrder(
            f, track, [player, track] { return CommandLine::play(player, track); },
            [&f, track] { coverLookup(f, track); });
    } else {
        startPlayerInClickOrder(f, track,
                                [player, track] { return CommandLine::add(player, track); });
    }
}

void onResultPressed(Form &f, int /*button*/)
{
    ProgramState &s = f.state;
    ListBox &panel = *f.c.resultPanel;
    if (inExclusionMode(f) && panel.ListIndex() >= 0) {
        panel.RemoveItem(panel.ListIndex());
        // Qt would select the next row; a later press must not remove a row nobody picked.
        panel.clearSelection();
    }
    const QString row = panel.List(panel.ListIndex());
    if (row.isEmpty() || inExclusionMode(f))
        return;
    const TrackPath track{LibraryLayout::musicFolder(s.libraryRoot), row};
    const QString player = s.playerCommand;
    if (!s.playlistMode) {
        startPlayerInClickOrder(f, track,
                                [player, track] { return CommandLine::play(player, track); });
    } else {
        startPlayerInClickOrder(
            f, track, [player, track] { return CommandLine::resultRowAdd(player, track); });
    }
}

void onPlaylistToggleClicked(Form &f)
{
    ProgramState &s = f.state;
    s.playlistMode = !s.playlistMode;
    f.c.playlistToggle->setForeColor(s.playlistMode ? VbColour::yellow : VbColour::black);
}

namespace {

struct Cover
{
    bool exists = false;
    QImage picture;
    QString error;
};

// Only the part the window can show is decoded, so a huge picture costs little. Runs on a library
// thread.
Cover readCover(const QString &native, const std::function<bool(const QString &)> &fileExists)
{
    Cover cover;
    cover.exists = fileExists(native);
    if (!cover.exists)
        return cover;
    QImageReader reader(native);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(64); // MB: a picture too large to decode is refused, not loaded
    const QSize window = CoverWindow::clientSize();
    // The window shows the picture's top-left corner as the viewer sees it: a picture tagged to
    // be turned or mirrored is turned first and cut from its own top-left afterwards.
    const bool drawnAsStored = reader.transformation() == QImageIOHandler::TransformationNone;
    if (drawnAsStored && reader.supportsOption(QImageIOHandler::ClipRect) &&
        reader.size().isValid())
        reader.setClipRect(QRect(QPoint(0, 0), reader.size().boundedTo(window)));
    cover.picture = reader.read();
    if (!cover.picture.isNull() && !drawnAsStored)
        cover.picture =
            cover.picture.copy(QRect(QPoint(0, 0), cover.picture.size().boundedTo(window)));
    if (cover.picture.isNull())
        cover.error = reader.errorString();
    return cover;
}

void showCover(Form &f, const QString &native, const Cover &cover, const QString &track)
{
    if (!cover.exists)
        return;
    if (cover.picture.isNull()) {
        // The track is playing; a play whole folder or random run goes on to the next one.
        notify(QStringLiteral("The cover %1 is not a picture that can be shown (%2).")
                   .arg(native, cover.error));
        return;
    }
    if (!f.coverWindow)
        f.coverWindow = new CoverWindow();
    f.coverWindow->setPicture(cover.picture);
    f.coverWindow->setAccessibleName(QStringLiteral("Cover: ") + track);
    f.coverWindow->show();
    f.coverWindow->raise();
}

} // namespace

void coverLookup(Form &f, const TrackPath &track)
{
    const QString path = CoverPath::forTrack(track.joined());
    auto cover = std::make_shared<Cover>();
    auto native = std::make_shared<QString>();
    readLibrary(f, f.coverRead,
                {QStringLiteral("the cover of %1").arg(track.name), LibraryPath::shown(path),
                 [cover, native, path, exists = f.fileExists] {
                     *native = LibraryPath::toNative(path);
                     *cover = readCover(*native, exists);
                 },
                 [&f, cover, native, name = track.name] { showCover(f, *native, *cover, name); }});
}
