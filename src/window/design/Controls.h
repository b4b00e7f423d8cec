// Controls: every control of the main window, named by what it is to the user. Each widget keeps
// its design name as its objectName (see MainWindow.cpp), which the end-to-end test and
// screenshots use.
#pragma once

#include "controls/Announcement.h"
#include "controls/CommandButtonArray.h"
#include "controls/FileListBox.h"
#include "controls/FolderListBox.h"
#include "controls/Label.h"
#include "controls/ListBox.h"
#include "controls/PictureBox.h"
#include "controls/TextBox.h"

#include <array>
#include <memory>

class QWidget;

struct Controls
{
    QWidget *window = nullptr;
    QWidget *backdrop = nullptr; // the black picture behind everything

    std::unique_ptr<ListBox> artistList;
    std::unique_ptr<ListBox> songCounts;    // beside each artist, its number of songs
    std::unique_ptr<ListBox> albumCounts;   // and of albums
    std::unique_ptr<ListBox> resultPanel;   // search results, or the exclusion list being edited
    std::unique_ptr<FileListBox> trackList; // the chosen artist's folder
    std::unique_ptr<FolderListBox> folderList;
    std::unique_ptr<TextBox> searchBox; // also jumps the artist list to what is typed
    CommandButtonArray letterButtons;   // A to Y, without X
    std::unique_ptr<PictureBox> randomPlayButton, playFolderButton, pickCountKnob;
    std::unique_ptr<Label> pickCountCaption; // on the knob
    std::unique_ptr<Label> statusCaption;
    std::unique_ptr<Label> searchButton, playlistToggle, excludeButton;
    std::unique_ptr<Label> artistTotal, songTotal, albumTotal;
    // Reads the status line's news out to screen readers, which do not watch it.
    std::unique_ptr<Announcement> announcement;
    std::unique_ptr<Label> title, artistTotalHeading, songTotalHeading, albumTotalHeading,
        songCountHeading, albumCountHeading, artistHeading;

    static constexpr int rowsShown = 31;                   // the rows each list shows at once
    static constexpr quint32 resultPanelColour = 0xC0C000; // its text while it shows search results

    std::array<ListBox *, 2> countColumns() const { return {songCounts.get(), albumCounts.get()}; }

    // The hourglass over the whole window while a search runs.
    enum class Pointer { Normal, Hourglass };
    void setPointer(Pointer pointer);
    Pointer pointer() const { return m_pointer; }

  private:
    Pointer m_pointer = Pointer::Normal;
};
