#include "handlers/playback/FolderPlay.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/BatchRun.h"
#include "handlers/navigation/TrackFolderRead.h"
#include "handlers/playback/TrackActivation.h"
#include "library/LibraryLayout.h"
#include "player/CommandLine.h"

namespace {
const QString allPatterns = LibraryLayout::trackListPattern();
const QString tracksOnly = LibraryLayout::tracksOnlyPattern();
} // namespace

void onPlayFolderClicked(Form &f)
{
    BatchRun run(f);
    if (!run.started())
        return;
    ProgramState &s = f.state;
    FileListBox &files = *f.c.trackList;
    if (files.isReading()) {
        failWithNotice(QStringLiteral("The folder %1 is still being read from the library; play "
                                      "it once its tracks show.")
                           .arg(LibraryPath::shown(files.Path())));
    }
    struct PatternBack
    {
        Form &f;
        ~PatternBack() { changeTrackPattern(f, allPatterns, false); }
    } patternBack{f};

    changeTrackPattern(f, tracksOnly, true);
    f.modes.batch = BatchMode::FolderPlay;
    if (files.ListCount() < 1)
        return;

    // The run keeps to the folder and names it began with, whatever the user does meanwhile.
    const QString folder = s.currentFolder;
    const QString listedPath = files.Path();
    QStringList names;
    for (int i = 0; i < files.ListCount(); ++i)
        names << files.list().List(i);
    auto listStillShowsRun = [&] {
        return files.Path() == listedPath && files.Pattern() == tracksOnly &&
               files.ListCount() == names.size();
    };

    // The first track that can be played is played, the rest appended.
    bool first = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (listStillShowsRun())
            files.setListIndex(int(i));
        if (files.nameNeedsRenaming(names.at(i))) {
            notify(unreachableNameMessage(folder, names.at(i))); // the rest still play
            continue;
        }
        const TrackPath track{folder, names.at(i)};
        if (first) {
            startPlayer(f, CommandLine::play(s.playerCommand, track));
            first = false;
        } else {
            startPlayer(f, CommandLine::add(s.playerCommand, track));
            DoEvents();
        }
    }
}
