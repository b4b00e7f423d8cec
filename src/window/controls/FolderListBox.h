// FolderListBox: a folder list that is never shown; setting a Path that does not exist fails.
// Whether it exists is found by the caller, on a library thread.
#pragma once

#include "files/Result.h"

#include <QString>

class QWidget;

class FolderListBox
{
  public:
    explicit FolderListBox(QWidget *parent);
    QWidget *widget() const { return m_widget; }
    Result<void> setPath(const QString &libraryPath, bool isFolder);

  private:
    QWidget *m_widget;
};
