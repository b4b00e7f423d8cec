// Play whole folder: a run of one step per track. Each step selects its track and asks for its
// command line, which is made on a library thread and started in the run's turn; the next step
// comes once it has been started. A folder still being listed is waited for first.
#include "handlers/playback/FolderPlay.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "handlers/BatchRun.h"
#include "handlers/Form.h"
#include "handlers/navigation/TrackFolderRead.h"
#include "handlers/playback/PlayerQueue.h"
#include "handlers/playback/TrackActivation.h"
#include "player/CommandLine.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

const QString allPatterns = LibraryLayout::trackListPattern();
const QString tracksOnly = LibraryLayout::tracksOnlyPattern();

// The run keeps to the folder and names it began with, whatever the user does meanwhile.
struct FolderRun
{
    QString folder;
    QString listedPath;
    QStringList names;
    // The first track that can be played is played, the rest appended.
    bool played = false;
};

bool listStillShowsRun(Form &f, const FolderRun &run)
{
    const FileListBox &files = *f.c.trackList;
    return files.Path() == run.listedPath && files.Pattern() == tracksOnly &&
           files.ListCount() == run.names.size();
}

// Hands the track at `index` to the player, or the first after it that can be reached.
void handOver(Form &f, BatchRun &run, const std::shared_ptr<FolderRun> &folder, qsizetype index)
{
    for (qsizetype i = index; i < folder->names.size(); ++i) {
        if (listStillShowsRun(f, *folder))
            f.c.trackList->setListIndex(int(i));
        const QString &name = folder->names.at(i);
        if (f.c.trackList->nameNeedsRenaming(name)) {
            notify(unreachableNameMessage(folder->folder, name)); // the rest still play
            continue;
        }
        const TrackPath track{folder->folder, name};
        const QString player = f.state.playerCommand;
        const bool play = !std::exchange(folder->played, true);
        startPlayerInClickOrder(f, track, [player, track, play] {
            return play ? CommandLine::play(player, track) : CommandLine::add(player, track);
        });
        run.then([&f, folder, i](BatchRun &next) { handOver(f, next, folder, i + 1); });
        return;
    }
}

// The list shows every track and playlist again, from the listing it holds when its folder is
// still being read (a read started now would replace that one).
void showAllPatterns(Form &f)
{
    if (f.c.trackList->isReading())
        f.c.trackList->setPattern(allPatterns);
    else
        changeTrackPattern(f, allPatterns, false);
}

} // namespace

namespace {

void playListedFolder(Form &f, BatchRun &run)
{
    FileListBox &files = *f.c.trackList;
    if (files.isReading()) {
        if (!f.trackFolderRead.waiting) {
            failWithNotice(QStringLiteral("The folder %1 is still being read from the library; "
                                          "play it once its tracks show.")
                               .arg(LibraryPath::shown(files.Path())));
        }
        // Waited for as long as the library answers.
        run.waitFor(f.trackFolderRead, LibraryPath::shown(files.Path()),
                    [&f](BatchRun &next, const std::function<void()> &answered) {
                        if (answered)
                            answered(); // a folder that cannot be read stops the run, told once
                        playListedFolder(f, next);
                    });
        return;
    }
    run.atEnd([&f] { showAllPatterns(f); });
    changeTrackPattern(f, tracksOnly, true);
    f.modes.batch = BatchMode::FolderPlay;

    auto folder = std::make_shared<FolderRun>();
    folder->folder = f.state.currentFolder;
    folder->listedPath = files.Path();
    for (int i = 0; i < files.ListCount(); ++i)
        folder->names << files.list().List(i);
    handOver(f, run, folder, 0);
}

} // namespace

void onPlayFolderClicked(Form &f)
{
    BatchRun::start(f, RunKind::FolderPlay, [&f](BatchRun &run) { playListedFolder(f, run); });
}
