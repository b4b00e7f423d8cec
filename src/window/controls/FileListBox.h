// FileListBox: the files of one folder whose names match ";"-separated wildcard patterns, without
// regard to letter case, in case-insensitive name order. Setting the folder or the patterns
// re-reads the folder.
#pragma once

#include "controls/ListBox.h"
#include "files/Result.h"

#include <QSet>
#include <QString>

class FileListBox
{
  public:
    explicit FileListBox(QWidget *parent);

    ListBox &list() { return m_list; }
    const ListBox &list() const { return m_list; }

    // A folder as the library composes it ("\" separators). A missing folder empties the list
    // and fails with a message naming it.
    Result<void> setPath(const QString &libraryPath);
    QString Path() const { return m_path; }
    Result<void> setPattern(const QString &pattern);
    QString Pattern() const { return m_pattern; }
    // Both at once, reading the new folder only.
    Result<void> setPathAndPattern(const QString &libraryPath, const QString &pattern);

    QString FileName() const { return m_list.List(m_list.ListIndex()); }
    // A listed name that is not the file's real name: its bytes are not valid UTF-8, and it is
    // shown with U+FFFD where they could not be read. No path can reach it.
    bool nameNeedsRenaming(const QString &name) const { return m_undecodable.contains(name); }
    int ListCount() const { return m_list.ListCount(); }
    int ListIndex() const { return m_list.ListIndex(); }
    void setListIndex(int index) { m_list.setListIndex(index); }

  private:
    Result<void> reread();

    ListBox m_list;
    QString m_path;
    QString m_pattern;
    QSet<QString> m_undecodable;
};
