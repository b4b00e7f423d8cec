/*
 * Filters the whole application's events while the object lives and swallows input whose target
 * lies in the held window. The constructor settles on the top-level window and installs the
 * filter, and the destructor takes it off.
 */
#include "controls/InputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

InputHold::InputHold(QWidget *window) : m_window(window ? window->window() : nullptr)
{
    if (m_window)
        QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (m_window)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    // The QPointer turns null once the window is destroyed; from then on everything passes.
    if (!m_window || !isInput(event->type()))
        return false;
    // A shortcut's event goes to the QShortcut, which belongs to a widget of the window.
    QObject *target = watched->isWidgetType() ? watched : watched->parent();
    if (!target || !target->isWidgetType())
        return false;
    // True drops the event. A dialog is its own window(), so its input passes even when the held
    // window is its parent.
    return static_cast<QWidget *>(target)->window() == m_window;
}
