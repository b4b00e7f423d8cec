/*
 * Builds the whole main window once, in the constructor, and afterwards handles only closing and
 * Tab movement. buildDesign() creates the controls into m_controls at fixed positions given in
 * twips, 15 to a pixel, then names them and works out the tab order. The order of creation is also
 * the stacking order, so moving a block can hide a control behind another. Controls::setPointer
 * relies on the window pointer that buildDesign() stores first.
 */
#include "design/MainWindow.h"

#include "controls/AccessibleControl.h"
#include "controls/VbColour.h"
#include "design/Artwork.h"
#include "design/DesignFont.h"
#include "design/ScreenReaderNames.h"
#include "design/TabOrder.h"
#include "files/LibraryLayout.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

constexpr int listHeightTwips = 7470;

// Leaves the row height alone; buildDesign() sets it for every list placed here.
void placeList(ListBox &list, QRect rect, quint32 fore, const QFont &font)
{
    list.widget()->setGeometry(rect);
    list.widget()->setFont(font);
    list.setForeColor(fore);
    list.setBackColor(VbColour::black);
}

// Creates the label in slot, which owns it and drops any label it held before. Without back, the
// background is left as the Label made it. The returned reference lets a caller adjust the label
// further, as playlistToggle does.
Label &makeLabel(std::unique_ptr<Label> &slot, QWidget *parent, const QString &caption, QRect rect,
                 quint32 fore, std::optional<quint32> back, const QFont &font, Qt::Alignment align)
{
    slot = std::make_unique<Label>(parent);
    slot->setCaption(caption);
    slot->widget()->setGeometry(rect);
    slot->setForeColor(fore);
    if (back)
        slot->setBackColor(*back);
    slot->widget()->setFont(font);
    // Callers pass only the horizontal part; captions start at the top of their box.
    slot->widget()->setAlignment(align | Qt::AlignTop);
    return *slot;
}

} // namespace

// With CustomizeWindowHint the title bar gets only the parts listed, so there is no maximize
// button to go with the fixed size.
MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint)
{
    buildDesign();
}

// The close is accepted before closed runs, and with no handler set the window simply closes.
void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (closed)
        closed();
}

// Qt calls this for Tab and Shift+Tab. The next stop comes from m_tabStops rather than from the
// order of creation; when there is none, Qt's own order applies. Returning true tells Qt that the
// focus has moved.
bool MainWindow::focusNextPrevChild(bool next)
{
    if (QWidget *stop = nextTabStop(m_tabStops, this, next)) {
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void MainWindow::buildDesign()
{
    Controls &c = m_controls;
    c.window = this;
    setObjectName(QStringLiteral("Skalvor"));
    setWindowTitle(QStringLiteral("Skalvor"));
    setWindowIcon(QIcon(Artwork::loudspeakerIcon()));
    // 10770 x 9855 twips make 718 x 657 pixels.
    setFixedSize(twips(10770), twips(9855));
    move(twips(2340), twips(1140));
    // The window colour shows only in a strip at the right edge.
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    // The automatic fill paints with the Window role, so the Base colour is copied into it.
    windowPalette.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(windowPalette);

    // Back to front: Qt stacks later siblings in front of earlier ones.
    c.backdrop = new QWidget(this);
    c.backdrop->setObjectName(QStringLiteral("Picture1"));
    // 717 pixels wide, one less than the window, which leaves a strip one pixel wide. Its height
    // of 658 is one more than the window's, so nothing shows below it.
    c.backdrop->setGeometry(twipsRect(0, 0, 10755, 9870));
    c.backdrop->setAutoFillBackground(true);
    QPalette black = c.backdrop->palette();
    black.setColor(QPalette::Window, Qt::black);
    c.backdrop->setPalette(black);

    // Images, back to front; drawn at natural size and transparent to the mouse.
    const struct
    {
        // The name is both the key for Artwork::bitmap and the objectName. A name Artwork does not
        // know gives a null pixmap and so a label of no size.
        const char *name;
        int left, top;
    } images[] = {{"Image1", 0, 1800},    {"Image2", 1440, 1845}, {"Image6", 135, -45},
                  {"Image7", 1500, 1530}, {"Image8", 7875, 675},  {"Image10", 6840, 720},
                  {"Image11", 4635, 90},  {"Image12", 4635, 765}, {"Image5", 1305, -45},
                  {"Image4", 1305, 675},  {"Image3", 9315, 45},   {"Image9", 8370, 900}};
    for (const auto &image : images) {
        auto *label = new QLabel(c.backdrop);
        const QPixmap bitmap = Artwork::bitmap(QString::fromLatin1(image.name));
        label->setObjectName(QString::fromLatin1(image.name));
        label->setPixmap(bitmap);
        // Only the position is fixed here; the size follows the bitmap, so a change in
        // ArtworkDrawing needs none here.
        label->setGeometry(twips(image.left), twips(image.top), bitmap.width(), bitmap.height());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        AccessibleControl::hide(label); // decoration
    }

    // Labels, back to front, in front of every image.
    const QFont arial975 = DesignFont::make(QStringLiteral("Arial"), 9.75, true);
    const QFont sans825 = DesignFont::make(QStringLiteral("MS Sans Serif"), 8.25, true);
    const auto left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight;
    QWidget *p1 = c.backdrop;
    // Colours are written blue, green, red: 0xFF0000 is pure blue, and 0x0000C0 further down is a
    // dark red.
    makeLabel(c.statusCaption, p1, QString(), twipsRect(4770, 180, 4275, 375), 0xFF0000, {},
              DesignFont::make(QStringLiteral("Arial Narrow"), 12, true), centre);
    makeLabel(c.albumTotal, p1, QString(), twipsRect(3735, 1170, 585, 420), 0xFF8080, {}, arial975,
              right);
    makeLabel(c.title, p1, QStringLiteral("Skalvor"), twipsRect(1800, 60, 2895, 705), 0x008080,
              VbColour::black, DesignFont::make(QStringLiteral("Arial"), 18, true), centre);
    makeLabel(c.artistTotalHeading, p1, QStringLiteral("Total artists :"),
              twipsRect(2025, 810, 1545, 330), 0xFF8080, {}, arial975, centre);
    // The box is only 61 pixels wide, so this caption needs word wrap to show in full.
    makeLabel(c.playlistToggle, p1, QStringLiteral("Playlist on / off"),
              twipsRect(9540, 240, 915, 690), VbColour::yellow, {}, arial975, left)
        .widget()
        ->setWordWrap(true);
    makeLabel(c.songTotalHeading, p1, QStringLiteral("Total songs :"),
              twipsRect(5445, 675, 1275, 330), 0xFF8080, {},
              DesignFont::make(QStringLiteral("Arial"), 9, true), centre);
    makeLabel(c.artistTotal, p1, QString(), twipsRect(3690, 810, 615, 285), 0xFF8080, {}, arial975,
              right);
    makeLabel(c.albumTotalHeading, p1, QStringLiteral("Total album :"),
              twipsRect(2160, 1200, 1365, 375), 0xFF8080, {}, arial975, left);
    makeLabel(c.searchButton, p1, QStringLiteral(" Search !"), twipsRect(8505, 1035, 1680, 420),
              0x00C0C0, {}, DesignFont::make(QStringLiteral("Arial"), 11.25, true), centre);
    makeLabel(c.excludeButton, p1, QStringLiteral("  Exclude"), twipsRect(315, 540, 960, 375),
              0x808000, {}, arial975, left);
    makeLabel(c.songTotal, p1, QString(), twipsRect(5430, 975, 1410, 540), 0x0000C0,
              VbColour::black, DesignFont::make(QStringLiteral("Arial"), 24, true), left);
    makeLabel(c.songCountHeading, p1, QStringLiteral("Melodies"), twipsRect(6600, 1725, 840, 240),
              0xFF0000, VbColour::black, sans825, left);
    makeLabel(c.albumCountHeading, p1, QStringLiteral("Album"), twipsRect(7200, 1950, 615, 240),
              0xFF0000, VbColour::black, sans825, left);
    makeLabel(c.artistHeading, p1, QStringLiteral("Artist"), twipsRect(8700, 1950, 540, 240),
              0xFF0000, VbColour::black, sans825, left);

    // Windowed controls of Picture1, back to front.
    const QFont listFont = DesignFont::make(QStringLiteral("MS Sans Serif"), 9.75, true);
    const QFont impact = DesignFont::make(QStringLiteral("Impact"), 11.25, false);
    // 7470 twips are 498 pixels, and 498 / 31 gives 16 with the remainder dropped: 31 rows fill
    // 496 pixels and 2 are left over. Rounding up would push the last row out of view.
    const int rowHeight = twips(listHeightTwips) / Controls::rowsShown;

    c.folderList = std::make_unique<FolderListBox>(p1);
    c.folderList->widget()->setGeometry(twipsRect(8550, 7920, 2100, 945));

    c.trackList = std::make_unique<FileListBox>(p1);
    placeList(c.trackList->list(), twipsRect(1395, 2025, 5340, 7710), 0xFF8080, listFont);
    c.trackList->list().setRowHeight(rowHeight);
    c.trackList->setPattern(LibraryLayout::trackListPattern());

    c.songCounts = std::make_unique<ListBox>(p1);
    placeList(*c.songCounts, twipsRect(6720, 2160, 510, listHeightTwips), 0xC000C0, listFont);

    c.searchBox = std::make_unique<TextBox>(p1);
    c.searchBox->widget()->setGeometry(twipsRect(9360, 1575, 1320, 465));
    c.searchBox->widget()->setFont(impact);
    {
        QPalette palette = c.searchBox->widget()->palette();
        palette.setColor(QPalette::Text, VbColour::toQColor(0xFF0000));
        palette.setColor(QPalette::Base, VbColour::toQColor(0xC0C0C0));
        c.searchBox->widget()->setPalette(palette);
    }

    c.randomPlayButton = std::make_unique<PictureBox>(p1);
    // 70 x 68 pixels, exactly the size of the emblem. PictureBox draws without scaling, so a
    // smaller box would cut the picture and a larger one would show black beside it.
    c.randomPlayButton->widget()->setGeometry(twipsRect(5400, 3375, 1050, 1020));
    c.randomPlayButton->setPicture(Artwork::bitmap(QStringLiteral("Picture2")));
    c.playFolderButton = std::make_unique<PictureBox>(p1);
    c.playFolderButton->widget()->setGeometry(twipsRect(5400, 2385, 1050, 1020));
    c.playFolderButton->setPicture(Artwork::bitmap(QStringLiteral("Picture3")));
    c.pickCountKnob = std::make_unique<PictureBox>(p1);
    c.pickCountKnob->widget()->setGeometry(twipsRect(4995, 3465, 465, 780));
    c.pickCountKnob->setPicture(Artwork::bitmap(QStringLiteral("Picture4")));
    // A child of the knob, so its position counts from the knob's corner and it lies on top of the
    // picture.
    makeLabel(c.pickCountCaption, c.pickCountKnob->widget(), QStringLiteral("1"),
              twipsRect(90, 250, 285, 375), 0xC0C0C0, {},
              DesignFont::make(QStringLiteral("Arial"), 14.25, false), centre);

    c.artistList = std::make_unique<ListBox>(p1);
    placeList(*c.artistList, twipsRect(7725, 2175, 3030, listHeightTwips), 0xFF8080, listFont);

    // A shares the backdrop with the artist list and is created after it, because the button lies
    // over the list's right part and would otherwise be hidden.
    c.letterButtons.add(0, QStringLiteral("A"), p1)->setGeometry(twipsRect(10140, 2160, 330, 330));

    // Windowed controls of the window itself, back to front, all in front of Picture1.
    for (int i = 1; i <= 24; ++i) {
        if (i == 23)
            continue; // no X
        // i is the letter's distance from A. Y, at 24, takes the place X would have had, 2160 +
        // 315 * 23 = 9405, so the column has no gap. Buttons are 330 high but 315 apart, so
        // neighbours overlap by one pixel.
        const int top = i == 24 ? 9405 : 2160 + 315 * i;
        c.letterButtons.add(i, QString(QChar(u'A' + i)), this)
            ->setGeometry(twipsRect(10140, top, 330, 330));
    }
    // The indexes keep the gap at 23: W is Command1(22) and Y is Command1(24).
    for (const auto &[index, button] : c.letterButtons.elements()) {
        button->setFont(impact);
        button->setObjectName(QStringLiteral("Command1(%1)").arg(index));
    }

    // A child of the window, not of the backdrop, so that when shown it covers the track list and
    // the picture buttons there. Those stay visible to Qt and can keep the focus beneath it, which
    // is why PictureBox checks isClickableNow before acting on a key.
    c.resultPanel = std::make_unique<ListBox>(this);
    placeList(*c.resultPanel, twipsRect(1320, 2040, 5445, 7710), Controls::resultPanelColour,
              listFont);
    c.resultPanel->setRowHeight(rowHeight);
    // Hidden explicitly, since a child is otherwise shown together with its window.
    c.resultPanel->setVisible(false);

    // Also on the window, which puts it in front of the song counts: those end at 7230 twips and
    // this column starts at 7200, an overlap of 2 pixels.
    c.albumCounts = std::make_unique<ListBox>(this);
    placeList(*c.albumCounts, twipsRect(7200, 2160, 510, listHeightTwips), 0x808000, listFont);

    // These three stand side by side and must share one row height, or an artist's counts would
    // drift away from its name further down.
    for (auto *list : {c.artistList.get(), c.songCounts.get(), c.albumCounts.get()}) {
        list->setRowHeight(rowHeight);
    }
    // Disabled and without a scroll bar, the count columns take no input from the user, so code
    // has to scroll them. At 34 pixels wide, a long number is squeezed rather than cut.
    for (ListBox *column : c.countColumns()) {
        column->widget()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->setEnabled(false);
        column->setSqueezeWideRows(true);
    }

    // Each control keeps its design name as its objectName; the end-to-end test finds them so.
    const std::pair<QWidget *, const char *> designNames[] = {
        {c.artistList->widget(), "List1"},
        {c.resultPanel->widget(), "List3"},
        {c.songCounts->widget(), "mp3(0)"},
        {c.albumCounts->widget(), "mp3(1)"},
        {c.trackList->list().widget(), "filList"},
        {c.folderList->widget(), "dirList"},
        {c.searchBox->widget(), "Text1"},
        {c.randomPlayButton->widget(), "Picture2"},
        {c.playFolderButton->widget(), "Picture3"},
        {c.pickCountKnob->widget(), "Picture4"},
        {c.pickCountCaption->widget(), "Label14"},
        {c.statusCaption->widget(), "Label7"},
        {c.searchButton->widget(), "Label9"},
        {c.playlistToggle->widget(), "Label10"},
        {c.excludeButton->widget(), "Label17"},
        {c.artistTotal->widget(), "Label1"},
        {c.songTotal->widget(), "Label5"},
        {c.albumTotal->widget(), "Label8"},
        {c.title->widget(), "Label4"},
        {c.artistTotalHeading->widget(), "Label2"},
        {c.songTotalHeading->widget(), "Label12"},
        {c.albumTotalHeading->widget(), "Label13"},
        {c.songCountHeading->widget(), "Label18"},
        {c.albumCountHeading->widget(), "Label19"},
        {c.artistHeading->widget(), "Label20"},
    };
    // Every control in the table must exist by now, as its widget is read when the table is built.
    // A new control needs its own row here to be found by name.
    for (const auto &[widget, name] : designNames)
        widget->setObjectName(QString::fromLatin1(name));

    c.announcement = std::make_unique<Announcement>(this);
    nameForScreenReaders(c);
    // Comes last because it is given the whole set of controls. The list it returns is what
    // focusNextPrevChild walks, and it must hold at least one stop for front() below.
    m_tabStops = orderTabStops(c);
    // The window opens with the focus at the first stop, where typing searches.
    m_tabStops.front()->setFocus();
}

// Calls are not counted: one Normal ends the hourglass however many times it was set. Child
// widgets without a cursor of their own take the window's, and unsetCursor gives back the default.
void Controls::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    if (pointer == Pointer::Hourglass)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}
