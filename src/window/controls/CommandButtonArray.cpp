#include "controls/CommandButtonArray.h"

#include "controls/EventBoundary.h"

#include <QPushButton>

QPushButton *CommandButtonArray::add(int index, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setFocusPolicy(Qt::NoFocus);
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
