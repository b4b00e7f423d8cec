// TextBox: a one-line text control; setting Text from code runs Change, even with the same text.
#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

class TextBox
{
  public:
    explicit TextBox(QWidget *parent);

    QLineEdit *widget() const { return m_edit; }
    QString Text() const;
    void setText(const QString &text);

    std::function<void()> Change;

  private:
    QLineEdit *m_edit;
};
