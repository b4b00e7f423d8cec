#include "handlers/exclusion/ExclusionEditor.h"

#include "controls/EventBoundary.h"
#include "controls/VbColour.h"
#include "design/Controls.h"
#include "exclusion/ExclusionStore.h"
#include "files/LibraryPath.h"
#include "files/RecordFile.h"
#include "handlers/Form.h"

namespace {

QString exclusionFile(const Form &f)
{
    return LibraryPath::toNative(f.state.libraryRoot + QStringLiteral("exclude.dta"));
}

void openEditor(Form &f)
{
    ListBox &panel = *f.c.List3;
    // Read first: a file that cannot be read leaves the panel as it was.
    const QStringList rows = require(ExclusionStore::read(exclusionFile(f)));
    f.state.savedListColour = panel.ForeColor();
    panel.Clear();
    panel.setForeColor(VbColour::red);
    for (const QString &row : rows) {
        f.state.entryText = row;
        panel.AddItem(row);
    }
    f.state.entryText.clear();
    panel.setVisible(true);
}

} // namespace

bool inExclusionMode(const Form &f)
{
    return f.c.List3->ForeColor() == VbColour::red;
}

void closeExclusionEditor(Form &f)
{
    ListBox &panel = *f.c.List3;
    QStringList rows;
    const int count = panel.ListCount();
    for (int i = 0; i < count; ++i)
        rows << panel.List(i);
    require(ExclusionStore::save(exclusionFile(f), rows));
    panel.setVisible(false);
    panel.setForeColor(f.state.savedListColour);
    panel.Clear();
}

void Label17_Click(Form &f)
{
    if (!f.c.List3->Visible())
        openEditor(f);
    else if (inExclusionMode(f))
        closeExclusionEditor(f);
}

void List1_DblClick(Form &f)
{
    if (!inExclusionMode(f))
        return;
    const int index = f.c.List1->ListIndex();
    if (index < 0)
        return;
    const QString artist = f.c.List1->List(index);
    // The editor never holds a row it could not save.
    auto record = RecordFile::encodeText(artist);
    if (!record)
        failWithNotice(QStringLiteral("Not added to the exclusion list: ") +
                       record.error().message);
    f.c.List3->AddItem(artist);
}
