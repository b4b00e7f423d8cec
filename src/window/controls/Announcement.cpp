#include "controls/Announcement.h"

#include "controls/AccessibleControl.h"

#include <QAccessible>
#include <QWidget>

Announcement::Announcement(QWidget *window) : m_widget(new QWidget(window))
{
    m_widget->setObjectName(QStringLiteral("announcement"));
    // Nothing to see or press: it takes no room, no focus and no mouse.
    m_widget->setGeometry(0, 0, 0, 0);
    m_widget->setFocusPolicy(Qt::NoFocus);
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    AccessibleControl::describe(m_widget, {.role = QAccessible::Notification});
}

void Announcement::say(const QString &text)
{
    m_widget->setAccessibleName(text);
    // Shown again, as far as screen readers can tell: the widget itself stays where it is.
    QAccessibleEvent shown(m_widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
