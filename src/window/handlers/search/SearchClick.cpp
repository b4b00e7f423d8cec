#include "handlers/search/SearchClick.h"

#include "catalogue/CatalogueEngine.h"
#include "catalogue/CataloguePath.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "handlers/exclusion/ExclusionEditor.h"

#include <QCoreApplication>

void Label9_Click(Form &f)
{
    ProgramState &s = f.state;
    Controls &c = f.c;
    struct PointerBack
    {
        Controls &c;
        ~PointerBack() { c.setMousePointer(0); }
    } pointerBack{c};

    // Search results never land in the exclusion editor: it is saved and closed first.
    bool editorWasOpen = false;
    if (c.List3->Visible() && inExclusionMode(f)) {
        closeExclusionEditor(f);
        editorWasOpen = true;
    }

    if (!editorWasOpen && c.List3->Visible() && c.Text1->Text() == s.lastSearch) {
        c.List3->setVisible(false);
        return;
    }
    c.List3->Clear();
    s.lastSearch = c.Text1->Text();
    if (s.lastSearch.size() < 2)
        return;

    c.setMousePointer(11);
    const QString captionBefore = c.Label7->Caption();
    c.Label7->setCaption(QStringLiteral("Søker !"));
    // Repaint only: a click let through here could act on the panel this search fills.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    auto found = searchCatalogueFile(LibraryPath::toNative(CataloguePath::under(s.libraryRoot)),
                                     FileNamePattern(s.lastSearch));
    if (!found) // the warning says what failed; the caption must not claim a search is running
        c.Label7->setCaption(captionBefore);
    c.List3->AddItems(require(std::move(found)));

    c.Label7->setCaption(QStringLiteral("Total found: ") + QString::number(c.List3->ListCount()));
    if (c.List3->ListCount() > 0)
        c.List3->setVisible(true);
}
