// UndecodableNames: entries of a folder whose names are not valid UTF-8 (Latin-1 bytes from old
// archives and some Windows copies). Qt cannot reach such a file by its decoded name and leaves it
// out of its listings; these are found from the raw bytes, so that they can be shown and named.
#pragma once

#include <QString>
#include <vector>

struct UndecodableName
{
    QString shown; // the name with each undecodable byte shown as U+FFFD
    bool isFile = false;
    bool isFolder = false;
};

namespace UndecodableNames {

std::vector<UndecodableName> in(const QString &folder);

// How to give such names UTF-8 spellings, for a message.
QString renamingAdvice(const QString &folder);

} // namespace UndecodableNames
