/*
 * Turns stored library paths into paths with forward slashes. toNative tries the path as written
 * and, only if nothing is there, walks it part by part, asking caseSibling about each part that is
 * missing. The result may still name nothing, so callers must test it themselves.
 */
#include "files/LibraryPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The one entry of folder that equals name but for letter case, or an empty text.
QString caseSibling(const QString &folder, const QString &name)
{
    const QStringList entries =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QString found;
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            if (!found.isEmpty())
                return QString(); // ambiguous: leave the name as it is
            found = entry;
        }
    }
    return found;
}

} // namespace

QString LibraryPath::toNative(const QString &libraryPath)
{
    QString path = libraryPath;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;

    // "/music/mp3" splits into "", "music" and "mp3"; the empty first part makes the next prefix
    // "/", which restores the leading slash.
    const QStringList parts = path.split(u'/');
    QString resolved;
    // Once a part has no match, nothing below it can exist, so the remaining parts are added as
    // they are.
    bool stillExists = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const QString prefix = (i == 0) ? QString() : resolved + u'/';
        QString candidate = prefix + part;
        if (stillExists && !part.isEmpty() && part != u"." && part != u".." &&
            !QFileInfo::exists(candidate)) {
            // After the first part, an empty resolved means the root folder; caseSibling would
            // take it for the current one.
            const QString sibling =
                caseSibling(resolved.isEmpty() && i > 0 ? QStringLiteral("/") : resolved, part);
            if (sibling.isEmpty())
                stillExists = false;
            else
                candidate = prefix + sibling;
        }
        resolved = candidate;
    }
    return resolved;
}

QString LibraryPath::shown(const QString &libraryPath)
{
    QString path = libraryPath;
    path.replace(u'\\', u'/');
    return path;
}
