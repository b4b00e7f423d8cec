#include "handlers/search/SearchClick.h"

#include "catalogue/CatalogueEngine.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "library/LibraryLayout.h"

#include <QCoreApplication>

void onSearchClicked(Form &f)
{
    ProgramState &s = f.state;
    Controls &c = f.c;
    struct PointerBack
    {
        Controls &c;
        ~PointerBack() { c.setPointer(Controls::Pointer::Normal); }
    } pointerBack{c};

    // Search results never land in the exclusion editor: it is saved and closed first.
    bool editorWasOpen = false;
    if (c.resultPanel->Visible() && inExclusionMode(f)) {
        closeExclusionEditor(f);
        editorWasOpen = true;
    }

    if (!editorWasOpen && c.resultPanel->Visible() && c.searchBox->Text() == s.lastSearch) {
        showResultPanel(f, ResultPanelMode::Hidden);
        return;
    }
    c.resultPanel->Clear();
    s.lastSearch = c.searchBox->Text();
    if (s.lastSearch.size() < 2)
        return;

    c.setPointer(Controls::Pointer::Hourglass);
    const QString captionBefore = c.statusCaption->Caption();
    c.statusCaption->setCaption(QStringLiteral("Søker !"));
    // Repaint only: a click let through here could act on the panel this search fills.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    auto found =
        f.catalogueSearch.find(LibraryPath::toNative(LibraryLayout::catalogue(s.libraryRoot)),
                               FileNamePattern(s.lastSearch));
    if (!found) // the warning says what failed; the caption must not claim a search is running
        c.statusCaption->setCaption(captionBefore);
    c.resultPanel->AddItems(require(std::move(found)));

    c.statusCaption->setCaption(QStringLiteral("Total found: ") +
                                QString::number(c.resultPanel->ListCount()));
    if (c.resultPanel->ListCount() > 0)
        showResultPanel(f, ResultPanelMode::SearchResults);
}
