#include "handlers/navigation/ArtistNavigation.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "files/LibraryLayout.h"
#include "handlers/Form.h"
#include "handlers/navigation/TrackFolderRead.h"

namespace {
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

void onArtistClicked(Form &f)
{
    ProgramState &s = f.state;
    ListBox &artists = *f.c.artistList;
    const QString artist = artists.List(artists.ListIndex());
    s.currentFolder = LibraryLayout::artistFolder(s.libraryRoot, artist);
    readTrackFolder(f, s.currentFolder, LibraryLayout::trackListPattern(), artist,
                    [&f, artist] { f.c.statusCaption->setCaption(artist); });
}

void onArtistListScrolled(Form &f)
{
    const CountTable &table = f.state.countTable;
    const int top = f.c.artistList->TopIndex();
    QStringList songs, albums;
    for (int row = 0; row < Controls::rowsShown; ++row) {
        songs << QString::number(table.songs(top + row));
        const qint32 albumCount = table.albums(top + row);
        albums << (albumCount > 0 ? QString::number(albumCount) : QStringLiteral(" "));
    }
    // Cleared and filled in one step each, so the columns are laid out once.
    f.c.songCounts->Clear();
    f.c.songCounts->AddItems(songs);
    f.c.albumCounts->Clear();
    f.c.albumCounts->AddItems(albums);
}

void onSearchTextChanged(Form &f)
{
    ListBox &artists = *f.c.artistList;
    artists.setVisible(false);
    struct ShowAgain
    {
        ListBox &list;
        ~ShowAgain() { list.setVisible(true); }
    } showAgain{artists};

    const QString typed = folded(f.c.searchBox->Text());
    const int n = int(typed.size());
    for (int i = 0; i < artists.ListCount(); ++i) {
        if (folded(artists.List(i).left(n)) == typed) {
            artists.setTopIndex(i);
            artists.setListIndex(i);
            break;
        }
    }
}

void onLetterClicked(Form &f, int index)
{
    // Button 0 is A; typing the small letter jumps the artist list as typing it would.
    f.c.searchBox->setText(QString(QChar(u'a' + index)));
}
