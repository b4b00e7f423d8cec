#include "controls/CommandButtonArray.h"

#include "controls/EventBoundary.h"
#include "controls/FocusMark.h"

#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>
#include <iterator>

namespace {

// The style's own focus frame is faint on these small grey buttons: they draw the mark the label
// and picture buttons draw.
class LetterButton : public QPushButton
{
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        if (hasFocus())
            FocusMark::draw(this);
    }
};

// Arrows move the focus within the array; the button last focused is the array's one Tab stop.
class ArrowKeys : public QObject
{
  public:
    ArrowKeys(CommandButtonArray *array, QObject *parent) : QObject(parent), m_array(array) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto &buttons = m_array->elements();
        auto it = std::find_if(buttons.begin(), buttons.end(), [watched](const auto &element) {
            return element.second == watched;
        });
        if (it == buttons.end())
            return false;
        auto next = it;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            if (it != buttons.begin())
                --next;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            if (std::next(it) != buttons.end())
                ++next;
            break;
        case Qt::Key_Home:
            next = buttons.begin();
            break;
        case Qt::Key_End:
            next = std::prev(buttons.end());
            break;
        default:
            return false;
        }
        if (next != it) {
            next->second->setFocusPolicy(Qt::TabFocus);
            // Reached from the keyboard, as after Tab.
            next->second->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            next->second->setFocus(Qt::OtherFocusReason);
            it->second->setFocusPolicy(Qt::NoFocus);
        }
        return true;
    }

  private:
    CommandButtonArray *m_array;
};

} // namespace

QPushButton *CommandButtonArray::add(int index, const QString &caption, QWidget *parent)
{
    auto *button = new LetterButton(caption, parent);
    // Never focused by a click; the first button is the array's Tab stop.
    button->setFocusPolicy(m_buttons.empty() ? Qt::TabFocus : Qt::NoFocus);
    if (!m_arrowKeys)
        m_arrowKeys = new ArrowKeys(this, button);
    button->installEventFilter(m_arrowKeys);
    QObject::connect(button, &QPushButton::clicked, button, [this, index] {
        EventBoundary::run([&] {
            if (Click)
                Click(index);
        });
    });
    m_buttons[index] = button;
    return button;
}

QPushButton *CommandButtonArray::operator[](int index) const
{
    const auto it = m_buttons.find(index);
    return it == m_buttons.end() ? nullptr : it->second;
}
