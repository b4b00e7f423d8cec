/*
 * Turns the caller's finding on whether a folder exists into success or an error of kind Missing;
 * the path serves only to word that error.
 */
#include "controls/FolderListBox.h"

#include "files/LibraryPath.h"

#include <QFileInfo>
#include <QWidget>

FolderListBox::FolderListBox(QWidget *parent) : m_widget(new QWidget(parent))
{
    m_widget->hide();
}

Result<void> FolderListBox::setPath(const QString &libraryPath, bool isFolder)
{
    if (!isFolder) {
        const QString native = LibraryPath::shown(libraryPath);
        // An empty path is spelled as a pair of quotes, so the message still shows a value.
        return Error{QStringLiteral("The music folder %1 does not exist. Check the library root "
                                    "in ini.dta (record 1): it must name the folder that holds "
                                    "\"mp3\" and end with a separator.")
                         .arg(native.isEmpty() ? QStringLiteral("\"\"") : native),
                     Error::Kind::Missing};
    }
    return {};
}
