// FocusMark: the mark a label or picture button draws while it has the keyboard focus, and the
// keys that press it then. A light dotted frame on a dark one, seen on the black window, on the
// bitmaps and on the grey letter buttons alike.
#pragma once

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace FocusMark {

inline void draw(QWidget *widget)
{
    QPainter painter(widget);
    painter.setBrush(Qt::NoBrush);
    const QRect frame = widget->rect().adjusted(1, 1, -1, -1);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(frame);
    painter.setPen(QPen(QColor(0xff, 0xff, 0x80), 2, Qt::DotLine));
    painter.drawRect(frame);
}

// Space, Return and Enter press a focused button; a held key presses it once.
inline bool isPressKey(const QKeyEvent *event)
{
    const int key = event->key();
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

} // namespace FocusMark
