#include "handlers/randomplay/RandomPlay.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "exclusion/ExclusionStore.h"
#include "files/LibraryPath.h"
#include "handlers/BatchRun.h"
#include "handlers/ResultPanel.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/playback/TrackActivation.h"
#include "library/LibraryLayout.h"
#include "player/RandomSource.h"

#include <QSet>
#include <memory>
#include <optional>

namespace {

bool holdsATrack(FileListBox &files)
{
    for (int i = 0; i < files.ListCount(); ++i) {
        if (!LibraryLayout::isPlaylistName(files.list().List(i)))
            return true;
    }
    return false;
}

// Read on a library thread; a run does not start on a library that does not answer at once.
QStringList readExclusionList(Form &f)
{
    const QString file = LibraryLayout::exclusionList(f.state.libraryRoot);
    const QString path = LibraryPath::shown(file);
    auto answer = std::make_shared<std::optional<Result<QStringList>>>();
    LibraryRead read{QStringLiteral("the exclusion list"), path, [answer, file] {
                         answer->emplace(ExclusionStore::read(LibraryPath::toNative(file)));
                     }};
    read.dropWhenLate = true;
    if (!readLibrary(f, f.exclusionRead, std::move(read))) {
        failWithNotice(QStringLiteral("Random play did not start: the library is not answering "
                                      "(reading %1).")
                           .arg(path));
    }
    return require(std::move(**answer));
}

} // namespace

void setPickCount(Form &f, int count)
{
    f.state.pickCount = count;
    f.c.pickCountCaption->setCaption(QString::number(count));
}

void onPickCountClicked(Form &f)
{
    // The knob steps 1, 2, 5, 10, 20 and round again; a count off these steps stays.
    const struct
    {
        int from, to;
    } steps[] = {{1, 2}, {2, 5}, {5, 10}, {10, 20}, {20, 1}};
    for (const auto &step : steps) {
        if (f.state.pickCount == step.from) {
            setPickCount(f, step.to);
            return;
        }
    }
}

void onRandomPlayClicked(Form &f)
{
    BatchRun run(f);
    if (!run.started())
        return;
    ProgramState &s = f.state;
    Controls &c = f.c;
    ListBox &artists = *c.artistList;
    FileListBox &files = *c.trackList;

    // The panel is only touched while it shows search results: an open editor stays as it is.
    if (!inExclusionMode(f)) {
        c.resultPanel->Clear();
        showResultPanel(f, ResultPanelMode::Hidden);
    }
    const QStringList excluded = readExclusionList(f);

    // Artists that cannot give a track in this run (excluded, no folder, no track) are not
    // drawn again, so every run ends.
    QSet<int> ruledOut;
    // A click on the knob during the run's breaks is for the next run.
    const int pickCount = s.pickCount;
    for (int pick = 1; pick <= pickCount; ++pick) {
        if (pick > 1 && !s.playlistMode)
            onPlaylistToggleClicked(f);

        bool haveArtist = false;
        while (!haveArtist) {
            std::vector<int> candidates;
            for (int i = 0; i < artists.ListCount(); ++i) {
                if (!ruledOut.contains(i))
                    candidates.push_back(i);
            }
            if (candidates.empty()) {
                failWithNotice(QStringLiteral("Random play stopped: no artist is left that is "
                                              "not excluded and has a track to play."));
            }
            const int artist =
                candidates[size_t(f.random.next() * double(candidates.size())) % candidates.size()];
            try {
                artists.setListIndex(artist);
            } catch (const HandlerFailure &failure) {
                if (failure.kind != Error::Kind::Missing)
                    throw;
                ruledOut.insert(artist); // its folder is gone; another artist is drawn
                continue;
            }
            if (files.isReading()) {
                failWithNotice(QStringLiteral("Random play stopped: the library is not answering "
                                              "(reading %1).")
                                   .arg(LibraryPath::shown(files.Path())));
            }
            onArtistListScrolled(f);
            if (excluded.contains(artists.List(artist)) || !holdsATrack(files))
                ruledOut.insert(artist);
            else
                haveArtist = true;
        }
        DoEvents();

        do {
            if (!holdsATrack(files))
                break; // the user pointed the list elsewhere meanwhile; this pick is skipped
            const int track = int(f.random.next() * double(files.ListCount())) % files.ListCount();
            f.modes.batch = BatchMode::RandomPlay;
            files.setListIndex(track);
            DoEvents();
        } while (LibraryLayout::isPlaylistName(files.FileName()));
    }
    f.modes.batch = BatchMode::Running; // the last pick is done; the run ends on return
    if (!inExclusionMode(f))
        c.resultPanel->Clear();
}
