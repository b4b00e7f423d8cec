// CommandButtonArray: push buttons sharing one Click handler that is given the element's index.
// From the keyboard the array is one Tab stop, and the arrow keys move within it.
#pragma once

#include <QString>
#include <functional>
#include <map>

class QObject;
class QPushButton;
class QWidget;

class CommandButtonArray
{
  public:
    QPushButton *add(int index, const QString &caption, QWidget *parent);
    QPushButton *operator[](int index) const;
    const std::map<int, QPushButton *> &elements() const { return m_buttons; }

    std::function<void(int index)> Click;

  private:
    std::map<int, QPushButton *> m_buttons;
    QObject *m_arrowKeys = nullptr;
};
