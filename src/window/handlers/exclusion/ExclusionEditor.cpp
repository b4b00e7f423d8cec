#include "handlers/exclusion/ExclusionEditor.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "exclusion/ExclusionStore.h"
#include "files/LibraryPath.h"
#include "files/RecordFile.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "library/LibraryLayout.h"

namespace {

QString exclusionFile(const Form &f)
{
    return LibraryPath::toNative(LibraryLayout::exclusionList(f.state.libraryRoot));
}

void openEditor(Form &f)
{
    ListBox &panel = *f.c.resultPanel;
    // Read first: a file that cannot be read leaves the panel as it was.
    const QStringList rows = require(ExclusionStore::read(exclusionFile(f)));
    panel.Clear();
    panel.AddItems(rows);
    showResultPanel(f, ResultPanelMode::ExclusionEditor);
}

} // namespace

void closeExclusionEditor(Form &f)
{
    ListBox &panel = *f.c.resultPanel;
    QStringList rows;
    const int count = panel.ListCount();
    for (int i = 0; i < count; ++i)
        rows << panel.List(i);
    require(ExclusionStore::save(exclusionFile(f), rows));
    showResultPanel(f, ResultPanelMode::Hidden);
    panel.Clear();
}

void onExcludeClicked(Form &f)
{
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
