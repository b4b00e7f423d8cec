#include "handlers/search/SearchClick.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "library/LibraryLayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

QString catalogueOf(const Form &f)
{
    return LibraryPath::toNative(LibraryLayout::catalogue(f.state.libraryRoot));
}

// Waits for the window's first paint, then lets the paint finish before the reading starts.
class AfterFirstPaint : public QObject
{
  public:
    AfterFirstPaint(Form &f, QWidget *window) : QObject(window), m_form(f) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            Form &f = m_form;
            QTimer::singleShot(0, parent(), [&f] { f.catalogueSearch.prepare(catalogueOf(f)); });
            deleteLater();
        }
        return false;
    }

  private:
    Form &m_form;
};

} // namespace

void prepareCatalogueSearch(Form &f)
{
    QWidget *window = f.c.window;
    if (!window || window->isVisible()) {
        f.catalogueSearch.prepare(catalogueOf(f));
        return;
    }
    window->installEventFilter(new AfterFirstPaint(f, window));
}

void onSearchClicked(Form &f)
{
    ProgramState &s = f.state;
    Controls &c = f.c;
    struct PointerBack
    {
        Controls &c;
        ~PointerBack() { c.setPointer(Controls::Pointer::Normal); }
    } pointerBack{c};

    // Search results never land in the exclusion editor: it is closed first, unsaved, since
    // only Exclude writes the list.
    bool editorWasOpen = false;
    if (inExclusionMode(f)) {
        leaveExclusionEditor(f);
        editorWasOpen = true;
    }

    if (!editorWasOpen && f.modes.resultPanel == ResultPanelMode::SearchResults &&
        c.searchBox->Text() == s.lastSearch) {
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

    // The names being read in the background are waited for, the window painting meanwhile.
    while (!f.catalogueSearch.waitForPrepared(15))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto found = f.catalogueSearch.find(catalogueOf(f), FileNamePattern(s.lastSearch));
    if (!found) // the warning says what failed; the caption must not claim a search is running
        c.statusCaption->setCaption(captionBefore);
    c.resultPanel->setRows(require(std::move(found)));

    c.statusCaption->setCaption(QStringLiteral("Total found: ") +
                                QString::number(c.resultPanel->ListCount()));
    if (c.resultPanel->ListCount() > 0)
        showResultPanel(f, ResultPanelMode::SearchResults);
}
