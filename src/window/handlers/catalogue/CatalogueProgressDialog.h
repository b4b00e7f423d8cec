// CatalogueProgressDialog: what a catalogue build shows while it works: what it reads, a busy bar
// and Cancel. It shows itself only when told to, never on a clock of its own, so it can never
// come up over a question the build asks. After Cancel it says "Cancelling…" until it is closed.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class CatalogueProgressDialog : public QDialog
{
  public:
    explicit CatalogueProgressDialog(QWidget *parent);

    void setText(const QString &text);
    QString text() const;
    // Called once, on Cancel, Escape or the window's close button.
    void setCancelled(std::function<void()> cancelled);
    bool isCancelling() const { return m_cancelling; }

  protected:
    void reject() override;

  private:
    QLabel *m_text;
    QPushButton *m_cancel;
    std::function<void()> m_cancelled;
    bool m_cancelling = false;
};
