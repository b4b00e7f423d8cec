/*
 * Fills a list from a kept folder listing, filtered anew for each pattern set.
 */
#include "controls/FileListBox.h"

FileListBox::FileListBox(QWidget *parent) : m_list(parent) {}

void FileListBox::show(const QString &libraryPath, const QString &pattern, FolderListing listing)
{
    m_path = libraryPath;
    m_listing = std::move(listing);
    m_reading = false;
    setPattern(pattern);
}

void FileListBox::showReading(const QString &libraryPath, const QString &pattern)
{
    m_path = libraryPath;
    m_pattern = pattern;
    m_reading = true;
    // Emptied as well, so that a setPattern before the new listing comes cannot bring back the old
    // folder's rows.
    m_listing = {};
    m_list.Clear();
}

void FileListBox::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    m_list.Clear();
    m_list.AddItems(m_listing.matching(pattern));
}
