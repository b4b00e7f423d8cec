/*
 * Paints a pixmap on black and turns mouse and key events into the owner's callbacks. A mouse
 * press and release go through the click gesture to click(); arrows run Step, and the press keys
 * run press(), which falls back to click(). The widget holds a plain pointer to its PictureBox, so
 * the box must stay at its address while the widget can receive events.
 */
#include "controls/PictureBox.h"

#include "controls/AccessibleControl.h"
#include "controls/ClickGesture.h"
#include "controls/ClickableNow.h"
#include "controls/EventBoundary.h"
#include "controls/FocusMark.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace {

class PictureWidget : public QWidget
{
  public:
    PictureWidget(PictureBox *owner, QWidget *parent) : QWidget(parent), m_owner(owner) {}
    QPixmap picture;

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawPixmap(0, 0, picture);
        if (hasFocus())
            FocusMark::draw(this);
    }
    void mousePressEvent(QMouseEvent *event) override { m_click.press(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { m_click.doublePress(event); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_click.release(event, rect()))
            m_owner->click();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Kept focus while the result panel came over it: the keys reach no further than a click.
        if (!isClickableNow(this))
            return QWidget::keyPressEvent(event);
        if (const int direction = arrowDirection(event); direction != 0 && m_owner->Step) {
            event->accept();
            EventBoundary::run([&] { m_owner->Step(direction); });
            AccessibleControl::announceChanges();
            return;
        }
        if (!FocusMark::isPressKey(event))
            return QWidget::keyPressEvent(event);
        // A held key is still taken here but presses once; arrows, handled above, do repeat Step.
        if (!event->isAutoRepeat())
            m_owner->press();
    }

  private:
    static int arrowDirection(const QKeyEvent *event)
    {
        // Arrows on the number pad carry KeypadModifier, so it is ignored. With Shift, Ctrl or Alt
        // the result is 0 and the key is treated as no arrow.
        if (event->modifiers() & ~Qt::KeypadModifier)
            return 0;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            return 1;
        case Qt::Key_Down:
        case Qt::Key_Left:
            return -1;
        default:
            return 0;
        }
    }

    PictureBox *m_owner;
    ClickGesture m_click;
};

} // namespace

PictureBox::PictureBox(QWidget *parent) : m_widget(new PictureWidget(this, parent)) {}

void PictureBox::click()
{
    EventBoundary::run(Click);
    AccessibleControl::announceChanges();
}

void PictureBox::press()
{
    if (pressedFromKeyboard)
        pressedFromKeyboard();
    else
        click();
}

void PictureBox::setPicture(const QPixmap &picture)
{
    // The cast holds because the constructor makes m_widget a PictureWidget and nothing reassigns
    // it.
    static_cast<PictureWidget *>(m_widget)->picture = picture;
    m_widget->update();
}
