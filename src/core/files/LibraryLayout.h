// LibraryLayout: where each thing lies under a library root. Paths are in the library's own form
// (a root ending with a separator, "\" between its parts), as ini.dta and the catalogue hold them;
// LibraryPath::toNative turns one into a path on this machine.
#pragma once

#include <QString>

namespace LibraryLayout {

inline QString musicFolderName()
{
    return QStringLiteral("mp3"); // one folder per artist
}
inline QString catalogueFolderName()
{
    return QStringLiteral("MP3database");
}
inline QString catalogueFileName()
{
    return QStringLiteral("database.mdb");
}
// What the track list shows of an artist's folder: tracks and playlists; a whole-folder run
// plays the tracks only.
inline QString trackListPattern()
{
    return QStringLiteral("*.mp3;*.m3u");
}
inline QString tracksOnlyPattern()
{
    return QStringLiteral("*.mp3");
}
// A playlist, as random play tells one: the name ends in "m3u", in these very letters.
inline bool isPlaylistName(const QString &name)
{
    return name.right(3) == u"m3u";
}

inline QString musicFolder(const QString &libraryRoot)
{
    return libraryRoot + musicFolderName();
}
inline QString artistFolder(const QString &libraryRoot, const QString &artist)
{
    return musicFolder(libraryRoot) + QLatin1Char('\\') + artist;
}
inline QString catalogue(const QString &libraryRoot)
{
    return libraryRoot + catalogueFolderName() + QLatin1Char('\\') + catalogueFileName();
}
inline QString exclusionList(const QString &libraryRoot)
{
    return libraryRoot + QStringLiteral("exclude.dta");
}
inline QString startupSound(const QString &libraryRoot)
{
    return libraryRoot + QStringLiteral("camelot.wav");
}

} // namespace LibraryLayout
