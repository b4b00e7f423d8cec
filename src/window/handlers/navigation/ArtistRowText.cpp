/*
 * Builds an artist row's spoken text from the list's name and the count table, both looked up by
 * the same row number.
 */
#include "handlers/navigation/ArtistRowText.h"

#include "design/Controls.h"
#include "handlers/Form.h"

QString artistRowText(const Form &f, int row)
{
    const CountTable &table = f.state.countTable;
    const qint32 songs = table.songs(row);
    const qint32 albums = table.albums(row);
    QString text = f.c.artistList->List(row);
    // Zero songs are read as ", 0 songs"; zero albums add nothing.
    text += songs == 1 ? QStringLiteral(", 1 song") : QStringLiteral(", %1 songs").arg(songs);
    if (albums > 0)
        text +=
            albums == 1 ? QStringLiteral(", 1 album") : QStringLiteral(", %1 albums").arg(albums);
    return text;
}
