// ClickGesture: a left press and a release inside the same widget make one click, as buttons do.
// The second press of a double-click is no new press: a double-click is one click followed by a
// double-click, never two clicks.
#pragma once

#include <QMouseEvent>
#include <QRect>

class ClickGesture
{
  public:
    void press(QMouseEvent *event)
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    // The second press of a double-click: its release completes no click.
    void doublePress(QMouseEvent *event)
    {
        m_pressed = false;
        event->accept();
    }
    // True when this release completes a click inside the given rectangle.
    bool release(QMouseEvent *event, const QRect &inside)
    {
        const bool click = m_pressed && event->button() == Qt::LeftButton &&
                           inside.contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        return click;
    }

  private:
    bool m_pressed = false;
};
