// PictureBox: a picture shown at its natural size that takes clicks.
#pragma once

#include <QPixmap>
#include <functional>

class QWidget;

class PictureBox
{
  public:
    explicit PictureBox(QWidget *parent);

    QWidget *widget() const { return m_widget; }
    void setPicture(const QPixmap &picture);

    std::function<void()> Click;

  private:
    QWidget *m_widget;
};
