/*
 * Clicking Exclude reads the exclusion list into the result panel, and clicking it again saves the
 * panel's rows and closes the editor. Until then the panel holds the only copy of the edits, and a
 * double-clicked artist goes there, not to the file. Reading and saving share f.exclusionRead and
 * may be answered after the click has returned, so each answer checks what the panel shows by then
 * before changing it.
 */
#include "handlers/exclusion/ExclusionEditor.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "exclusion/ExclusionStore.h"
#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "files/RecordFile.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"

#include <memory>
#include <optional>

namespace {

// As the library spells it; resolved on the library thread, which may wait on a share.
QString exclusionFile(const Form &f)
{
    return LibraryLayout::exclusionList(f.state.libraryRoot);
}

QStringList editorRows(const Form &f)
{
    const ListBox &panel = *f.c.resultPanel;
    QStringList rows;
    const int count = panel.ListCount();
    for (int i = 0; i < count; ++i)
        rows << panel.List(i);
    return rows;
}

void openEditor(Form &f)
{
    const QString file = exclusionFile(f);
    // Shared by both lambdas: the library thread fills it, and the answer takes the result out.
    auto answer = std::make_shared<std::optional<Result<QStringList>>>();
    readLibrary(
        f, f.exclusionRead,
        {QStringLiteral("the exclusion list"), LibraryPath::shown(file),
         [answer, file] { answer->emplace(ExclusionStore::read(LibraryPath::toNative(file))); },
         [&f, answer] {
             // Read first: a file that cannot be read leaves the panel as it was.
             const QStringList rows = require(std::move(**answer));
             // The answer may come late, when the panel already shows something else, which must
             // not be overwritten.
             if (f.modes.resultPanel != ResultPanelMode::Hidden) {
                 failWithNotice(QStringLiteral("The exclusion list came from the library "
                                               "after the result panel was put to other "
                                               "use; press Exclude again to edit it."));
             }
             ListBox &panel = *f.c.resultPanel;
             panel.Clear();
             panel.AddItems(rows);
             showResultPanel(f, ResultPanelMode::ExclusionEditor);
         }});
}

} // namespace

void closeExclusionEditor(Form &f)
{
    const QString file = exclusionFile(f);
    // A copy of the rows, taken now: the library thread writes this copy and never touches the
    // list box.
    const QStringList rows = editorRows(f);
    auto saved = std::make_shared<Result<void>>();
    LibraryRead save{
        QStringLiteral("the exclusion list"), LibraryPath::shown(file),
        [saved, file, rows] { *saved = ExclusionStore::save(LibraryPath::toNative(file), rows); },
        [&f, saved, rows] {
            // A failed save stops here, so the panel keeps its rows and stays open.
            require(*saved);
            if (!inExclusionMode(f))
                return;
            // Rows added or removed while it was being saved keep the editor open.
            if (editorRows(f) != rows) {
                // With A and B sent and C added meanwhile, the file holds A and B while the panel
                // still shows all three.
                failWithNotice(
                    QStringLiteral("The exclusion list was saved without the rows changed "
                                   "meanwhile; press Exclude to save them."));
            }
            showResultPanel(f, ResultPanelMode::Hidden);
            f.c.resultPanel->Clear();
        }};
    save.waitingCaption = QStringLiteral("Saving the exclusion list to the library…");
    // False means no answer yet; the save goes on and its answer closes the editor later.
    if (!readLibrary(f, f.exclusionRead, std::move(save))) {
        failWithNotice(QStringLiteral("The exclusion list is being saved to the library, which "
                                      "has not answered yet; the editor closes once it is saved."));
    }
}

void leaveExclusionEditor(Form &f)
{
    // In another mode the panel's rows are not the editor's and must stay.
    if (!inExclusionMode(f))
        return;
    showResultPanel(f, ResultPanelMode::Hidden);
    f.c.resultPanel->Clear();
}

void onExcludeClicked(Form &f)
{
    // Stops a second click from starting another request on the line a pending read or save is
    // using.
    if (f.exclusionRead.waiting) {
        failWithNotice(QStringLiteral("The exclusion list is still being read from or saved to "
                                      "the library, which has not answered yet."));
    }
    if (f.modes.resultPanel == ResultPanelMode::Hidden)
        openEditor(f);
    else if (inExclusionMode(f))
        closeExclusionEditor(f);
}

void onArtistDoubleClicked(Form &f)
{
    if (!inExclusionMode(f))
        return;
    const int index = f.c.artistList->ListIndex();
    if (index < 0)
        return;
    const QString artist = f.c.artistList->List(index);
    // The editor never holds a row it could not save.
    auto record = RecordFile::encodeText(artist);
    if (!record)
        failWithNotice(QStringLiteral("Not added to the exclusion list: ") +
                       record.error().message);
    f.c.resultPanel->AddItem(artist);
}
