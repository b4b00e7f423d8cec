// Random play: the pick-count knob, and runs of picks, one step for each track a pick selects; the
// next step comes once that track has been handed to the player. The exclusion list and each drawn
// folder are waited for as long as the library answers.
#include "handlers/randomplay/RandomPlay.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "exclusion/ExclusionStore.h"
#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "handlers/BatchRun.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/playback/TrackActivation.h"
#include "player/RandomSource.h"

#include <QSet>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool holdsATrack(FileListBox &files)
{
    for (int i = 0; i < files.ListCount(); ++i) {
        if (!LibraryLayout::isPlaylistName(files.list().List(i)))
            return true;
    }
    return false;
}

// Read on a library thread; the run waits for it as long as the library answers.
void readExclusionList(Form &f, BatchRun &run,
                       std::function<void(BatchRun &next, QStringList excluded)> then)
{
    const QString file = LibraryLayout::exclusionList(f.state.libraryRoot);
    const QString path = LibraryPath::shown(file);
    auto answer = std::make_shared<std::optional<Result<QStringList>>>();
    auto arrived = std::make_shared<bool>(false); // the answer is in, for the event thread
    LibraryRead read{
        QStringLiteral("the exclusion list"), path,
        [answer, file] { answer->emplace(ExclusionStore::read(LibraryPath::toNative(file))); },
        [arrived] { *arrived = true; }};
    if (readLibrary(f, f.randomPlayExclusionRead, std::move(read))) {
        then(run, require(std::move(**answer)));
        return;
    }
    run.waitFor(f.randomPlayExclusionRead, path,
                [answer, arrived, path,
                 then = std::move(then)](BatchRun &next, const std::function<void()> &answered) {
                    if (answered)
                        answered();
                    if (!*arrived) {
                        failWithNotice(QStringLiteral("Random play stopped: the exclusion list "
                                                      "was read again meanwhile (%1).")
                                           .arg(path));
                    }
                    then(next, require(std::move(**answer)));
                });
}

} // namespace

void setPickCount(Form &f, int count)
{
    f.state.pickCount = count;
    f.c.pickCountCaption->setCaption(QString::number(count));
}

namespace {

// The knob's steps, round again after the last; a count off these steps stays.
constexpr int pickSteps[] = {1, 2, 5, 10, 20};

void stepPickCount(Form &f, int direction)
{
    constexpr int count = int(std::size(pickSteps));
    for (int i = 0; i < count; ++i) {
        if (f.state.pickCount == pickSteps[i]) {
            setPickCount(f, pickSteps[(i + direction + count) % count]);
            return;
        }
    }
}

} // namespace

void onPickCountClicked(Form &f)
{
    stepPickCount(f, 1);
}

void onPickCountSteppedBack(Form &f)
{
    stepPickCount(f, -1);
}

namespace {

// What a run keeps from pick to pick.
struct Picks
{
    QStringList excluded;
    // Artists that cannot give a track in this run (excluded, no folder, no track) are not
    // drawn again, so every run ends.
    QSet<int> ruledOut;
    // A click on the knob during the run is for the next run.
    int count = 0;
    int number = 0;
};

void drawArtist(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks);
void drawTrack(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks);
void waitForListing(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks, int artist);

// The drawn artist's folder is listed: its track is drawn, or another artist when it has none.
void afterListing(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks, int artist)
{
    FileListBox &files = *f.c.trackList;
    if (files.isReading() && f.trackFolderRead.waiting) {
        waitForListing(f, run, picks, artist); // a click meanwhile chose another folder
        return;
    }
    if (holdsATrack(files)) {
        drawTrack(f, run, picks);
        return;
    }
    picks->ruledOut.insert(artist);
    drawArtist(f, run, picks);
}

void waitForListing(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks, int artist)
{
    run.waitFor(f.trackFolderRead, LibraryPath::shown(f.c.trackList->Path()),
                [&f, picks, artist](BatchRun &next, const std::function<void()> &answered) {
                    try {
                        if (answered)
                            answered();
                    } catch (const HandlerFailure &failure) {
                        if (failure.kind != Error::Kind::Missing)
                            throw;
                        picks->ruledOut.insert(artist); // its folder is gone
                        drawArtist(f, next, picks);
                        return;
                    }
                    afterListing(f, next, picks, artist);
                });
}

// Draws an artist who is not excluded and has a track, selecting each drawn artist in turn, and
// then the pick's track; a folder the library lists late is waited for.
void drawArtist(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks)
{
    ListBox &artists = *f.c.artistList;
    FileListBox &files = *f.c.trackList;
    for (;;) {
        std::vector<int> candidates;
        for (int i = 0; i < artists.ListCount(); ++i) {
            if (!picks->ruledOut.contains(i))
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
            picks->ruledOut.insert(artist); // its folder is gone; another artist is drawn
            continue;
        }
        onArtistListScrolled(f);
        if (picks->excluded.contains(artists.List(artist))) {
            picks->ruledOut.insert(artist);
            continue;
        }
        if (files.isReading()) {
            waitForListing(f, run, picks, artist);
            return;
        }
        if (holdsATrack(files)) {
            drawTrack(f, run, picks);
            return;
        }
        picks->ruledOut.insert(artist);
    }
}

// The next pick, or the end of the run once the last pick's track has been started.
void nextPick(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks)
{
    if (picks->number == picks->count) {
        f.modes.batch = BatchMode::Running; // the last pick is done; the run ends on return
        if (!inExclusionMode(f))
            f.c.resultPanel->Clear();
        return;
    }
    ++picks->number;
    if (picks->number > 1 && !f.state.playlistMode)
        onPlaylistToggleClicked(f);
    drawArtist(f, run, picks);
}

// Selects a track of the list; its click hands it to the player, and a playlist is drawn again.
void drawTrack(Form &f, BatchRun &run, const std::shared_ptr<Picks> &picks)
{
    FileListBox &files = *f.c.trackList;
    if (!holdsATrack(files)) {
        nextPick(f, run, picks); // the user pointed the list elsewhere meanwhile; pick skipped
        return;
    }
    const int track = int(f.random.next() * double(files.ListCount())) % files.ListCount();
    f.modes.batch = BatchMode::RandomPlay;
    files.setListIndex(track);
    run.then([&f, picks](BatchRun &next) {
        if (LibraryLayout::isPlaylistName(f.c.trackList->FileName()))
            drawTrack(f, next, picks);
        else
            nextPick(f, next, picks);
    });
}

} // namespace

void onRandomPlayClicked(Form &f)
{
    BatchRun::start(f, RunKind::RandomPlay, [&f](BatchRun &run) {
        // The panel is only touched while it shows search results: an open editor stays as it is.
        if (!inExclusionMode(f)) {
            f.c.resultPanel->Clear();
            showResultPanel(f, ResultPanelMode::Hidden);
        }
        auto picks = std::make_shared<Picks>();
        picks->count = f.state.pickCount;
        readExclusionList(f, run, [&f, picks](BatchRun &next, QStringList excluded) {
            picks->excluded = std::move(excluded);
            nextPick(f, next, picks);
        });
    });
}
