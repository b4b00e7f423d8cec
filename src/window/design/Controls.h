// Controls: every control of the main window under its design name, as the handlers use them.
#pragma once

#include "controls/CommandButtonArray.h"
#include "controls/FileListBox.h"
#include "controls/FolderListBox.h"
#include "controls/Label.h"
#include "controls/ListBox.h"
#include "controls/PictureBox.h"
#include "controls/TextBox.h"

#include <QMap>
#include <array>
#include <memory>

class QLabel;
class QWidget;

struct Controls
{
    QWidget *Skalvor = nullptr; // the window
    QWidget *Picture1 = nullptr;

    std::unique_ptr<ListBox> List1;
    std::unique_ptr<ListBox> List3;
    std::array<std::unique_ptr<ListBox>, 2> mp3; // songs, albums
    std::unique_ptr<FileListBox> filList;
    std::unique_ptr<FolderListBox> dirList;
    std::unique_ptr<TextBox> Text1;
    CommandButtonArray Command1;
    std::unique_ptr<PictureBox> Picture2, Picture3, Picture4;
    std::unique_ptr<Label> Label1, Label2, Label4, Label5, Label7, Label8, Label9, Label10, Label12,
        Label13, Label14, Label17, Label18, Label19, Label20;
    QMap<QString, QLabel *> images;

    // 11 shows the hourglass over the window, 0 the default pointer.
    void setMousePointer(int pointer);
    int MousePointer() const { return m_mousePointer; }

  private:
    int m_mousePointer = 0;
};
