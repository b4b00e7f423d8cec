// Announcement: reads a short text out through screen readers without moving the focus, for news
// shown where they do not look, such as the status line. Qt 6.4 has no announcement event, so
// this is an unseen notification in the window that shows itself anew with each text: screen
// readers read a notification as it shows.
#pragma once

#include <QString>

class QWidget;

class Announcement
{
  public:
    explicit Announcement(QWidget *window);

    QWidget *widget() const { return m_widget; }
    // The text last said stays the notification's name, for a screen reader that asks again.
    void say(const QString &text);

  private:
    QWidget *m_widget;
};
