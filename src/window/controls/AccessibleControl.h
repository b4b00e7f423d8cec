// AccessibleControl: how a control reads to a screen reader where Qt's guess from its widget class
// is wrong: a label or picture pressed like a button, a picture that works as a knob, and
// decoration or repeated columns left out of the tree. The rest keep Qt's own reading.
#pragma once

#include <QAccessible>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace AccessibleControl {

struct Description
{
    QAccessible::Role role = QAccessible::Button;
    // Read at each ask; unset, the widget's accessible name.
    std::function<QString()> name = {};
    // The press action; it must do what a mouse click does.
    std::function<void()> press = {};
    // Set, the control is checkable and this tells whether it is checked.
    std::function<bool()> checked = {};
    // Set, the control exposes a value between minimum and maximum.
    std::function<int()> value = {};
    std::function<void(int)> setValue = {};
    int minimum = 0;
    int maximum = 0;
};

// Gives the widget the role, name, actions and value of `description`.
void describe(QWidget *widget, Description description);
// Makes a described widget checkable, reading its state from `checked`; a button becomes a check
// box.
void setChecked(QWidget *widget, std::function<bool()> checked);
// Leaves the widget out of its parent's children in the accessibility tree.
void hide(QWidget *widget);
// Tells screen readers of every described control whose name, checked state or value has changed
// since the last time; called after whatever may change them.
void announceChanges();

} // namespace AccessibleControl
