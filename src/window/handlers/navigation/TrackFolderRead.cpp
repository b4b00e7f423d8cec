/*
 * Reads a folder's listing on a library thread and hands it to the track list on the event thread.
 * Both entry points use f.trackFolderRead, so a newer read takes the place of one still waiting.
 * They differ when the answer is late: readTrackFolder fills the list whenever it comes, while
 * changeTrackPattern gives it up and filters what the list already holds.
 */
#include "handlers/navigation/TrackFolderRead.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "library/FolderListing.h"

#include <memory>
#include <optional>

namespace {

using Answer = std::shared_ptr<std::optional<Result<FolderListing>>>;

// The folder's path is resolved on the library thread too: that asks the file system.
LibraryRead folderRead(const QString &folder, const QString &what, const Answer &answer)
{
    return LibraryRead{what, LibraryPath::shown(folder), [answer, folder] {
                           answer->emplace(FolderListing::read(LibraryPath::toNative(folder)));
                       }};
}

} // namespace

void readTrackFolder(Form &f, const QString &folder, const QString &pattern, const QString &what,
                     std::function<void()> shown)
{
    auto answer = std::make_shared<std::optional<Result<FolderListing>>>();
    LibraryRead read = folderRead(folder, what, answer);
    read.answered = [&f, answer, folder, pattern, shown = std::move(shown)] {
        Result<FolderListing> &listing = **answer;
        if (!listing) {
            // The list is emptied before the failure is raised, so it does not stay in its reading
            // state.
            f.c.trackList->show(folder, pattern, {});
            failHandler(listing.error());
        }
        f.c.trackList->show(folder, pattern, std::move(*listing));
        if (shown)
            shown();
    };
    if (f.modes.batchRunning()) {
        // A run draws folder after folder: a listing that comes in a moment changes no caption.
        read.waitingCaption = QStringLiteral("Reading %1…").arg(what);
        read.captionAfter = f.libraryWaits.runCaptionAfter;
    }
    // Must come before readLibrary, which may fill the list before it returns; the other way
    // round, this would empty it again.
    f.c.trackList->showReading(folder, pattern);
    readLibrary(f, f.trackFolderRead, std::move(read));
}

void changeTrackPattern(Form &f, const QString &pattern, bool reportFailure)
{
    FileListBox &files = *f.c.trackList;
    const QString folder = files.Path();
    if (folder.isEmpty()) {
        files.setPattern(pattern);
        return;
    }
    auto answer = std::make_shared<std::optional<Result<FolderListing>>>();
    LibraryRead read = folderRead(folder, folder, answer);
    // A late answer must not replace the list, since the pattern is by then applied to the listing
    // it holds.
    read.dropWhenLate = true;
    if (!readLibrary(f, f.trackFolderRead, std::move(read))) {
        files.setPattern(pattern);
        return;
    }
    Result<FolderListing> &listing = **answer;
    // A folder that cannot be read shows as empty, whether or not the failure is then reported.
    files.show(folder, pattern, listing ? std::move(*listing) : FolderListing());
    if (!listing && reportFailure)
        failHandler(listing.error());
}
