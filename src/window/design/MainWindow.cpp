#include "design/MainWindow.h"

#include "controls/VbColour.h"
#include "design/Artwork.h"
#include "design/DesignFont.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

constexpr int rowsShown = 31;
constexpr int listHeightTwips = 7470;

void placeList(ListBox &list, QRect rect, quint32 fore, const QFont &font)
{
    list.widget()->setGeometry(rect);
    list.widget()->setFont(font);
    list.setForeColor(fore);
    list.setBackColor(VbColour::black);
}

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
    slot->widget()->setAlignment(align | Qt::AlignTop);
    return *slot;
}

} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint)
{
    buildDesign();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (Unload)
        Unload();
}

void MainWindow::buildDesign()
{
    Controls &c = m_controls;
    c.Skalvor = this;
    setObjectName(QStringLiteral("Skalvor"));
    setWindowTitle(QStringLiteral("Skalvor"));
    setWindowIcon(QIcon(Artwork::loudspeakerIcon()));
    setFixedSize(twips(10770), twips(9855));
    move(twips(2340), twips(1140));
    // The window colour shows only in a strip at the right edge.
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(windowPalette);

    // Back to front: Qt stacks later siblings in front of earlier ones.
    c.Picture1 = new QWidget(this);
    c.Picture1->setObjectName(QStringLiteral("Picture1"));
    c.Picture1->setGeometry(twipsRect(0, 0, 10755, 9870));
    c.Picture1->setAutoFillBackground(true);
    QPalette black = c.Picture1->palette();
    black.setColor(QPalette::Window, Qt::black);
    c.Picture1->setPalette(black);

    // Images, back to front; drawn at natural size and transparent to the mouse.
    const struct
    {
        const char *name;
        int left, top;
    } images[] = {{"Image1", 0, 1800},    {"Image2", 1440, 1845}, {"Image6", 135, -45},
                  {"Image7", 1500, 1530}, {"Image8", 7875, 675},  {"Image10", 6840, 720},
                  {"Image11", 4635, 90},  {"Image12", 4635, 765}, {"Image5", 1305, -45},
                  {"Image4", 1305, 675},  {"Image3", 9315, 45},   {"Image9", 8370, 900}};
    for (const auto &image : images) {
        auto *label = new QLabel(c.Picture1);
        const QPixmap bitmap = Artwork::bitmap(QString::fromLatin1(image.name));
        label->setObjectName(QString::fromLatin1(image.name));
        label->setPixmap(bitmap);
        label->setGeometry(twips(image.left), twips(image.top), bitmap.width(), bitmap.height());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        c.images.insert(QString::fromLatin1(image.name), label);
    }

    // Labels, back to front, in front of every image.
    const QFont arial975 = DesignFont::make(QStringLiteral("Arial"), 9.75, true);
    const QFont sans825 = DesignFont::make(QStringLiteral("MS Sans Serif"), 8.25, true);
    const auto left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight;
    QWidget *p1 = c.Picture1;
    makeLabel(c.Label7, p1, QString(), twipsRect(4770, 180, 4275, 375), 0xFF0000, {},
              DesignFont::make(QStringLiteral("Arial Narrow"), 12, true), centre);
    makeLabel(c.Label8, p1, QString(), twipsRect(3735, 1170, 585, 420), 0xFF8080, {}, arial975,
              right);
    makeLabel(c.Label4, p1, QStringLiteral("Skalvor"), twipsRect(1800, 60, 2895, 705), 0x008080,
              VbColour::black, DesignFont::make(QStringLiteral("Arial"), 18, true), centre);
    makeLabel(c.Label2, p1, QStringLiteral("Total artists :"), twipsRect(2025, 810, 1545, 330),
              0xFF8080, {}, arial975, centre);
    makeLabel(c.Label10, p1, QStringLiteral("Playlist on / off"), twipsRect(9540, 240, 915, 690),
              VbColour::yellow, {}, arial975, left)
        .widget()
        ->setWordWrap(true);
    makeLabel(c.Label12, p1, QStringLiteral("Total songs :"), twipsRect(5445, 675, 1275, 330),
              0xFF8080, {}, DesignFont::make(QStringLiteral("Arial"), 9, true), centre);
    makeLabel(c.Label1, p1, QString(), twipsRect(3690, 810, 615, 285), 0xFF8080, {}, arial975,
              right);
    makeLabel(c.Label13, p1, QStringLiteral("Total album :"), twipsRect(2160, 1200, 1365, 375),
              0xFF8080, {}, arial975, left);
    makeLabel(c.Label9, p1, QStringLiteral(" Search !"), twipsRect(8505, 1035, 1680, 420), 0x00C0C0,
              {}, DesignFont::make(QStringLiteral("Arial"), 11.25, true), centre);
    makeLabel(c.Label17, p1, QStringLiteral("  Exclude"), twipsRect(315, 540, 960, 375), 0x808000,
              {}, arial975, left);
    makeLabel(c.Label5, p1, QString(), twipsRect(5430, 975, 1410, 540), 0x0000C0, VbColour::black,
              DesignFont::make(QStringLiteral("Arial"), 24, true), left);
    makeLabel(c.Label18, p1, QStringLiteral("Melodies"), twipsRect(6600, 1725, 840, 240), 0xFF0000,
              VbColour::black, sans825, left);
    makeLabel(c.Label19, p1, QStringLiteral("Album"), twipsRect(7200, 1950, 615, 240), 0xFF0000,
              VbColour::black, sans825, left);
    makeLabel(c.Label20, p1, QStringLiteral("Artist"), twipsRect(8700, 1950, 540, 240), 0xFF0000,
              VbColour::black, sans825, left);

    // Windowed controls of Picture1, back to front.
    const QFont listFont = DesignFont::make(QStringLiteral("MS Sans Serif"), 9.75, true);
    const QFont impact = DesignFont::make(QStringLiteral("Impact"), 11.25, false);
    const int rowHeight = twips(listHeightTwips) / rowsShown;

    c.dirList = std::make_unique<FolderListBox>(p1);
    c.dirList->widget()->setGeometry(twipsRect(8550, 7920, 2100, 945));

    c.filList = std::make_unique<FileListBox>(p1);
    placeList(c.filList->list(), twipsRect(1395, 2025, 5340, 7710), 0xFF8080, listFont);
    c.filList->list().setRowHeight(rowHeight);
    c.filList->setPattern(QStringLiteral("*.mp3;*.m3u"));

    c.mp3[0] = std::make_unique<ListBox>(p1);
    placeList(*c.mp3[0], twipsRect(6720, 2160, 510, listHeightTwips), 0xC000C0, listFont);

    c.Text1 = std::make_unique<TextBox>(p1);
    c.Text1->widget()->setGeometry(twipsRect(9360, 1575, 1320, 465));
    c.Text1->widget()->setFont(impact);
    {
        QPalette palette = c.Text1->widget()->palette();
        palette.setColor(QPalette::Text, VbColour::toQColor(0xFF0000));
        palette.setColor(QPalette::Base, VbColour::toQColor(0xC0C0C0));
        c.Text1->widget()->setPalette(palette);
    }

    c.Picture2 = std::make_unique<PictureBox>(p1);
    c.Picture2->widget()->setGeometry(twipsRect(5400, 3375, 1050, 1020));
    c.Picture2->setPicture(Artwork::bitmap(QStringLiteral("Picture2")));
    c.Picture3 = std::make_unique<PictureBox>(p1);
    c.Picture3->widget()->setGeometry(twipsRect(5400, 2385, 1050, 1020));
    c.Picture3->setPicture(Artwork::bitmap(QStringLiteral("Picture3")));
    c.Picture4 = std::make_unique<PictureBox>(p1);
    c.Picture4->widget()->setGeometry(twipsRect(4995, 3465, 465, 780));
    c.Picture4->setPicture(Artwork::bitmap(QStringLiteral("Picture4")));
    makeLabel(c.Label14, c.Picture4->widget(), QStringLiteral("1"), twipsRect(90, 250, 285, 375),
              0xC0C0C0, {}, DesignFont::make(QStringLiteral("Arial"), 14.25, false), centre);

    c.List1 = std::make_unique<ListBox>(p1);
    placeList(*c.List1, twipsRect(7725, 2175, 3030, listHeightTwips), 0xFF8080, listFont);

    c.Command1.add(0, QStringLiteral("A"), p1)->setGeometry(twipsRect(10140, 2160, 330, 330));

    // Windowed controls of the window itself, back to front, all in front of Picture1.
    for (int i = 1; i <= 24; ++i) {
        if (i == 23)
            continue; // no X
        const int top = i == 24 ? 9405 : 2160 + 315 * i;
        c.Command1.add(i, QString(QChar(u'A' + i)), this)
            ->setGeometry(twipsRect(10140, top, 330, 330));
    }
    for (const auto &[index, button] : c.Command1.elements()) {
        button->setFont(impact);
        button->setObjectName(QStringLiteral("Command1(%1)").arg(index));
    }

    c.List3 = std::make_unique<ListBox>(this);
    placeList(*c.List3, twipsRect(1320, 2040, 5445, 7710), 0xC0C000, listFont);
    c.List3->setRowHeight(rowHeight);
    c.List3->setVisible(false);

    c.mp3[1] = std::make_unique<ListBox>(this);
    placeList(*c.mp3[1], twipsRect(7200, 2160, 510, listHeightTwips), 0x808000, listFont);

    for (auto *list : {c.List1.get(), c.mp3[0].get(), c.mp3[1].get()}) {
        list->setRowHeight(rowHeight);
    }
    for (auto &column : c.mp3) {
        column->widget()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->setEnabled(false);
        column->setSqueezeWideRows(true);
    }

    c.List1->widget()->setObjectName(QStringLiteral("List1"));
    c.List3->widget()->setObjectName(QStringLiteral("List3"));
    c.mp3[0]->widget()->setObjectName(QStringLiteral("mp3(0)"));
    c.mp3[1]->widget()->setObjectName(QStringLiteral("mp3(1)"));
    c.filList->list().widget()->setObjectName(QStringLiteral("filList"));
    c.Text1->widget()->setObjectName(QStringLiteral("Text1"));
    c.Picture2->widget()->setObjectName(QStringLiteral("Picture2"));
    c.Picture3->widget()->setObjectName(QStringLiteral("Picture3"));
    c.Picture4->widget()->setObjectName(QStringLiteral("Picture4"));
}

void Controls::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    if (pointer == 11)
        Skalvor->setCursor(Qt::WaitCursor);
    else
        Skalvor->unsetCursor();
}
