// FileListBox: the files of one folder whose names match ";"-separated wildcard patterns, without
// regard to letter case, in case-insensitive name order. It shows a listing read elsewhere (the
// handlers read folders off the event thread) and keeps it, so a new pattern needs no read.
#pragma once

#include "controls/ListBox.h"
#include "library/FolderListing.h"

#include <QString>

class FileListBox
{
  public:
    explicit FileListBox(QWidget *parent);

    ListBox &list() { return m_list; }
    const ListBox &list() const { return m_list; }

    // A folder as the library composes it ("\" separators), its listing and the pattern to show
    // it through.
    void show(const QString &libraryPath, const QString &pattern, FolderListing listing);
    // Empties the list for a folder whose listing has not come yet.
    void showReading(const QString &libraryPath, const QString &pattern);
    // The folder is being read: the list shows nothing of it yet.
    bool isReading() const { return m_reading; }
    QString Path() const { return m_path; }
    // Shows the kept listing through another pattern.
    void setPattern(const QString &pattern);
    QString Pattern() const { return m_pattern; }

    QString FileName() const { return m_list.List(m_list.ListIndex()); }
    // A listed name that is not the file's real name: its bytes are not valid UTF-8, and it is
    // shown with U+FFFD where they could not be read. No path can reach it.
    bool nameNeedsRenaming(const QString &name) const
    {
        return m_listing.undecodable.contains(name);
    }
    int ListCount() const { return m_list.ListCount(); }
    int ListIndex() const { return m_list.ListIndex(); }
    void setListIndex(int index) { m_list.setListIndex(index); }

  private:
    ListBox m_list;
    QString m_path;
    QString m_pattern;
    FolderListing m_listing;
    bool m_reading = false;
};
