#include "handlers/navigation/ArtistNavigation.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/Form.h"

namespace {
constexpr int countRows = 31;

// Folds letter case one character at a time, so the compared length stays the typed length.
QString folded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out += ch.toCaseFolded();
    return out;
}
} // namespace

void List1_Click(Form &f)
{
    ProgramState &s = f.state;
    ListBox &artists = *f.c.List1;
    const QString artist = artists.List(artists.ListIndex());
    s.currentFolder = s.libraryRoot + QStringLiteral("mp3\\");
    s.currentFolder += artist;
    FileListBox &files = *f.c.filList;
    // The old folder may be gone; only the new one matters here.
    (void)files.setPattern(QStringLiteral("*.mp3;*.m3u"));
    require(files.setPath(s.currentFolder));
    f.c.Label7->setCaption(artist);
}

void List1_Scroll(Form &f)
{
    const CountTable &table = f.state.countTable;
    const int top = f.c.List1->TopIndex();
    QStringList songs, albums;
    for (int row = 0; row < countRows; ++row) {
        songs << QString::number(table.songs(top + row));
        const qint32 albumCount = table.albums(top + row);
        albums << (albumCount > 0 ? QString::number(albumCount) : QStringLiteral(" "));
    }
    // Cleared and filled in one step each, so the columns are laid out once.
    f.c.mp3[0]->Clear();
    f.c.mp3[0]->AddItems(songs);
    f.c.mp3[1]->Clear();
    f.c.mp3[1]->AddItems(albums);
}

void Text1_Change(Form &f)
{
    ListBox &artists = *f.c.List1;
    artists.setVisible(false);
    struct ShowAgain
    {
        ListBox &list;
        ~ShowAgain() { list.setVisible(true); }
    } showAgain{artists};

    const QString typed = folded(f.c.Text1->Text());
    const int n = int(typed.size());
    for (int i = 0; i < artists.ListCount(); ++i) {
        if (folded(artists.List(i).left(n)) == typed) {
            artists.setTopIndex(i);
            artists.setListIndex(i);
            break;
        }
    }
}

void Command1_Click(Form &f, int index)
{
    f.c.Text1->setText(QString(QChar(index + 97)));
}
