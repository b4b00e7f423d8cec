#include "controls/FileListBox.h"

#include "files/LibraryPath.h"
#include "files/UndecodableNames.h"

#include <QDir>
#include <QFileInfo>

FileListBox::FileListBox(QWidget *parent) : m_list(parent) {}

Result<void> FileListBox::setPath(const QString &libraryPath)
{
    m_path = libraryPath;
    return reread();
}

Result<void> FileListBox::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    if (m_path.isEmpty())
        return {};
    return reread();
}

Result<void> FileListBox::setPathAndPattern(const QString &libraryPath, const QString &pattern)
{
    m_path = libraryPath;
    m_pattern = pattern;
    return reread();
}

Result<void> FileListBox::reread()
{
    m_list.Clear();
    const QString native = LibraryPath::toNative(m_path);
    QDir dir(native);
    if (!QFileInfo(native).isDir()) {
        return Error{QStringLiteral("The folder %1 does not exist. The library may have changed "
                                    "since its catalogue was made; rebuild the catalogue.")
                         .arg(native),
                     Error::Kind::Missing};
    }
    dir.setNameFilters(m_pattern.split(u';', Qt::SkipEmptyParts));
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList names = dir.entryList();
    // No path joined with "\" can address such a name.
    names.removeIf([](const QString &name) { return name.contains(u'\\'); });
    // Names Qt cannot decode are listed too, to be named when played rather than hidden.
    m_undecodable.clear();
    for (const UndecodableName &entry : UndecodableNames::in(native)) {
        if (entry.isFile && QDir::match(dir.nameFilters(), entry.shown)) {
            m_undecodable.insert(entry.shown);
            const auto at = std::lower_bound(
                names.begin(), names.end(), entry.shown, [](const QString &a, const QString &b) {
                    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                });
            names.insert(at, entry.shown);
        }
    }
    m_list.AddItems(names);
    return {};
}
