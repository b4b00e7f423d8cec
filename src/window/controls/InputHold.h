// InputHold: while it lives, keys, clicks and the wheel aimed at one window are dropped, so that
// work started from that window cannot be acted on twice before its own modal dialog shows.
// Painting and every other window (a question, a dialog) go on as usual.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class InputHold : public QObject
{
  public:
    explicit InputHold(QWidget *window);
    ~InputHold() override;
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QPointer<QWidget> m_window;
};
