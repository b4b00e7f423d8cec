// Where the catalogue lies under the library root.
#pragma once

#include <QString>

namespace CataloguePath {
inline QString under(const QString &libraryRoot)
{
    return libraryRoot + QStringLiteral("MP3database\\database.mdb");
}
} // namespace CataloguePath
