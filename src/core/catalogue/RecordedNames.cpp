// RecordedNames: the checks, on the names as the file system would be given them.
#include "catalogue/RecordedNames.h"

#include <QFile>
#include <climits>

bool RecordedNames::isEntryName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(QChar(0)))
        return false;
    // An encoded character takes at most three bytes for each UTF-16 unit: most names need no
    // encoding to be measured.
    if (name.size() * 3 <= NAME_MAX)
        return true;
    return QFile::encodeName(name.toString()).size() <= NAME_MAX;
}

bool RecordedNames::isEntryName(QByteArrayView utf8)
{
    return !utf8.isEmpty() && utf8 != "." && utf8 != ".." && !utf8.contains('/') &&
           !utf8.contains('\0') && utf8.size() <= NAME_MAX;
}

bool RecordedNames::isRelativePath(QStringView path)
{
    if (path.isEmpty())
        return true;
    for (const QStringView name : path.tokenize(u'/')) {
        if (!isEntryName(name))
            return false;
    }
    return true;
}
