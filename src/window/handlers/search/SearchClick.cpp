// The search button. The search runs on a library thread, which waits there for the names being
// read in the background; the window waits a moment for it and otherwise finishes the search when
// the hits come, the caption saying "Søker !" and the pointer an hourglass meanwhile.
#include "handlers/search/SearchClick.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "handlers/Form.h"
#include "handlers/ResultPanel.h"
#include "handlers/StatusCaption.h"
#include "handlers/exclusion/ExclusionEditor.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace {

// As the library spells it; made native on a library thread, since that asks the file system.
QString catalogueOf(const Form &f)
{
    return LibraryLayout::catalogue(f.state.libraryRoot);
}

void prepareNow(Form &f)
{
    f.catalogueSearch.prepare([catalogue = catalogueOf(f), before = f.libraryWaits.beforeEachRead] {
        if (before)
            before(LibraryPath::shown(catalogue));
        return LibraryPath::toNative(catalogue);
    });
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
            QTimer::singleShot(0, parent(), [&f] {
                // A search clicked before the first paint has started the reading already.
                if (!f.catalogueSearch.prepared().isValid())
                    prepareNow(f);
            });
            deleteLater();
        }
        return false;
    }

  private:
    Form &m_form;
};

QString searchingCaption()
{
    return QStringLiteral("Søker !");
}

struct PointerBack
{
    Controls &c;
    bool armed = true;
    ~PointerBack()
    {
        if (armed)
            c.setPointer(Controls::Pointer::Normal);
    }
};

// The hits, on the event thread.
void showHits(Form &f, Result<FileNameHits> found, const QString &captionBefore)
{
    Controls &c = f.c;
    const PointerBack pointerBack{c};
    if (!found) {
        // The caption must not claim a search is running.
        c.statusCaption->setCaption(captionBefore);
        failWithNotice(QStringLiteral("Catalogue unreadable: ") + found.error().message);
    }
    if (inExclusionMode(f)) {
        c.statusCaption->setCaption(captionBefore);
        failWithNotice(QStringLiteral("Search results not shown: the exclusion editor took the "
                                      "result panel meanwhile. Press Search again to see them."));
    }
    c.resultPanel->setRows(std::move(*found));
    const QString total =
        QStringLiteral("Total found: ") + QString::number(c.resultPanel->ListCount());
    c.statusCaption->setCaption(total);
    if (c.resultPanel->ListCount() > 0)
        showResultPanel(f, ResultPanelMode::SearchResults);
    // After the panel shows, so that a screen reader reading the panel does not cut it short.
    c.announcement->say(total);
}

} // namespace

void prepareCatalogueSearch(Form &f)
{
    QWidget *window = f.c.window;
    if (!window || window->isVisible()) {
        prepareNow(f);
        return;
    }
    window->installEventFilter(new AfterFirstPaint(f, window));
}

void onSearchClicked(Form &f)
{
    ProgramState &s = f.state;
    Controls &c = f.c;
    PointerBack pointerBack{c};

    // The editor's rows stay until its save has answered: a failed save is shown over them.
    if (inExclusionMode(f) && f.exclusionRead.waiting) {
        failWithNotice(QStringLiteral("The exclusion list is still being saved to the library; "
                                      "search once it is saved."));
    }

    // A search still waiting for the catalogue: the same text is on its way already; another
    // text replaces it.
    if (f.searchRead.waiting) {
        if (c.searchBox->Text() == s.lastSearch) {
            pointerBack.armed = false;
            failWithNotice(QStringLiteral("Still searching for \"%1\": the hits show once the "
                                          "catalogue's names are read.")
                               .arg(s.lastSearch));
        }
        dropLibraryRead(f.searchRead);
        // Nothing searches now, whatever this click goes on to do; a notice shown meanwhile stays.
        if (c.statusCaption->Caption() == searchingCaption())
            c.statusCaption->setCaption(f.captionBeforeSearch);
    }

    // Search results never land in the exclusion editor: it is closed first, unsaved, since
    // only Exclude writes the list.
    bool editorWasOpen = false;
    if (inExclusionMode(f)) {
        leaveExclusionEditor(f);
        editorWasOpen = true;
        // The person's additions and removals are gone: say so rather than drop them unseen.
        notify(QStringLiteral("Exclusion list closed without saving"));
    }

    if (!editorWasOpen && f.modes.resultPanel == ResultPanelMode::SearchResults &&
        c.searchBox->Text() == s.lastSearch) {
        showResultPanel(f, ResultPanelMode::Hidden);
        return;
    }
    // Cleared now: a click on the panel while the hits are awaited finds no row to act on.
    c.resultPanel->Clear();
    s.lastSearch = c.searchBox->Text();
    if (s.lastSearch.size() < 2)
        return;

    c.setPointer(Controls::Pointer::Hourglass);
    const QString captionBefore = captionBeneathWaits(f);
    f.captionBeforeSearch = captionBefore;
    const QString searching = searchingCaption();
    c.statusCaption->setCaption(searching);
    noteWaitingCaption(f, captionBefore);

    // The names not being read yet (the window has not painted, or the last reading failed): the
    // reading starts now, and the search waits for it rather than reading them a second time.
    if (!f.catalogueSearch.prepared().isValid())
        prepareNow(f);
    const QString catalogue = catalogueOf(f);
    auto found = std::make_shared<std::optional<Result<FileNameHits>>>();
    LibraryRead search{
        QStringLiteral("the catalogue"), LibraryPath::shown(catalogue),
        [found, catalogue, searcher = f.catalogueSearch.searcher(),
         pattern = FileNamePattern(s.lastSearch)] {
            found->emplace(searcher.find(LibraryPath::toNative(catalogue), pattern));
        },
        [&f, found, captionBefore] { showHits(f, std::move(**found), captionBefore); }};
    search.waitingCaption = searching;
    // Reading a large catalogue's names takes a while with the library answering all along.
    search.lateMeansSlowLibrary = false;
    // The hourglass stays until the hits come.
    pointerBack.armed = false;
    readLibrary(f, f.searchRead, std::move(search));
}
