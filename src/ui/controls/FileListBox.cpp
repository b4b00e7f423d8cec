/*
 * Fills a list with the file names of one library folder that match a pattern. Changing the path
 * or the pattern reads the folder again, but a pattern set before there is a path is only kept for
 * later.
 */
#include "ui/controls/FileListBox.h"

#include "files/LibraryPath.h"

#include <QDir>
#include <QFileInfo>

FileListBox::FileListBox(QWidget *parent) : m_list(parent) {}

Status FileListBox::setPath(const QString &libraryPath)
{
    m_path = libraryPath;
    return reread();
}

Status FileListBox::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    if (m_path.isEmpty())
        return std::nullopt;
    return reread();
}

Status FileListBox::reread()
{
    // Cleared before the folder is checked, so a missing folder leaves an empty list, not the old
    // names.
    m_list.Clear();
    const QString native = LibraryPath::toNative(m_path);
    QDir dir(native);
    if (!QFileInfo(native).isDir()) {
        return Error{QStringLiteral("The folder %1 does not exist. The library may have changed "
                                    "since its catalogue was made; rebuild the catalogue.")
                         .arg(native)};
    }
    // "*.a;*.b" gives two filters; an empty pattern gives none, and QDir then lists all files.
    dir.setNameFilters(m_pattern.split(u';', Qt::SkipEmptyParts));
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const QStringList names = dir.entryList();
    for (const QString &name : names) {
        // No path joined with "\" can address such a name.
        if (!name.contains(u'\\'))
            m_list.AddItem(name);
    }
    return std::nullopt;
}
