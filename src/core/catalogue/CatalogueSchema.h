// CatalogueSchema: the catalogue's table and field names, as the Windows program made them, and the
// signature that starts an SQLite file. Every reader and the builder take them from here.
#pragma once

#include <QByteArrayView>
#include <QLatin1String>

namespace CatalogueSchema {

namespace Artists {
inline constexpr QLatin1String table{"Artister"};
inline constexpr QLatin1String artist{"Artist"};
inline constexpr QLatin1String songs{"melodier"};
inline constexpr QLatin1String albums{"album"};
} // namespace Artists

namespace Totals {
inline constexpr QLatin1String table{"Total"};
inline constexpr QLatin1String songs{"Totalt"};
inline constexpr QLatin1String albums{"Album"};
inline constexpr QLatin1String artists{"Artister"};
} // namespace Totals

namespace Files {
inline constexpr QLatin1String table{"Data"};
inline constexpr QLatin1String name{"filnavn"};
inline constexpr QLatin1String path{"Path"};
inline constexpr QLatin1String artist{"Artist"};
} // namespace Files

// The builder's own table: each folder of the last scan, so that the next one lists only those that
// changed. Lists of names are joined with "/", which no name can hold.
namespace Folders {
inline constexpr QLatin1String table{"ScanFolders"};
inline constexpr QLatin1String path{"Path"}; // relative to the mp3 folder, "/" between names
inline constexpr QLatin1String modified{"Modified"}; // nanoseconds since 1970; 0: list it again
inline constexpr QLatin1String statusChanged{"StatusChanged"}; // st_ctim, nanoseconds since 1970
inline constexpr QLatin1String holdsLinks{"HoldsLinks"};       // 1: listed every time
inline constexpr QLatin1String tracks{"Tracks"}; // read only for artists whose rows are rebuilt
inline constexpr QLatin1String trackCount{"TrackCount"};
inline constexpr QLatin1String unaddressable{"BackslashTracks"}; // 1: a track's name holds "\"
inline constexpr QLatin1String folders{"SubFolders"};
inline constexpr QLatin1String badFolders{"UndecodableFolders"}; // names that are not UTF-8
inline constexpr QLatin1String badTracks{"UndecodableTracks"};
// Kept in the file's user_version; a catalogue with another is built in full.
inline constexpr int version = 3;
// The layout before: Device and Inode after Path, no change time and no links. Its folders are
// still taken as recorded, compared by modification time alone once, and their records are
// written anew in the new layout by the next update.
inline constexpr int versionWithoutChangeTimes = 2;
} // namespace Folders

// The builder's own table: where each artist's rows lie in Data. An update keeps the rows (and
// IDs) of artists whose folders did not change and adds the others' at the end, so an artist's
// rows follow each other but artists need not follow Artister's order.
namespace ArtistRows {
inline constexpr QLatin1String table{"ScanArtists"};
inline constexpr QLatin1String artist{"Artist"};
inline constexpr QLatin1String firstRow{"FirstRow"}; // its first ID in Data; 0 with no rows
inline constexpr QLatin1String songs{"Songs"};       // its rows in Data
inline constexpr QLatin1String albums{"Albums"};
} // namespace ArtistRows

// Every row table has an ID; a full build numbers the rows from 1 in the order it writes them.
inline constexpr QLatin1String id{"ID"};

// The first 16 bytes of every SQLite database file.
inline constexpr QByteArrayView sqliteSignature{"SQLite format 3\0", 16};

} // namespace CatalogueSchema
