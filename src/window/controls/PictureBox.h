// PictureBox: a picture shown at its natural size that takes clicks, and Space and Return when it
// has the focus.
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
    // What a mouse click does: runs Click, then tells screen readers what it changed.
    void click();
    // What Space, Return and a screen reader's press do: pressedFromKeyboard, or else a click.
    void press();

    std::function<void()> Click;
    // For a picture whose click is taken by what lies on it, such as a caption.
    std::function<void()> pressedFromKeyboard;
    // Up or Right (+1), Down or Left (-1) while it has the focus; unset, arrows do nothing.
    std::function<void(int direction)> Step;

  private:
    QWidget *m_widget;
};
