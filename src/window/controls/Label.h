// Label: a caption drawn on its container, transparent or on a colour of its own; labels serve as
// buttons, so a click on one runs its Click, as do Space and Return when it has the focus. Screen
// readers are given the whole of a shortened caption.
#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

class Label
{
  public:
    explicit Label(QWidget *parent);

    QLabel *widget() const { return m_label; }
    // What a mouse click does: runs Click, then tells screen readers what it changed.
    void click();
    QString Caption() const;
    void setCaption(const QString &caption);
    // A text that may not fit: shown shortened in the middle with "…" to the label's width, whole
    // in its tooltip. Caption reads back what is shown.
    void setCaptionShortened(const QString &text);
    // start shown whole, then as much of the end of rest as fits (a path's last folders); the
    // whole text in its tooltip.
    void setCaptionEndingWith(const QString &start, const QString &rest);
    // A text that begins with what matters most, such as a notice that begins with its reason:
    // shown from its start, cut after the last whole word that fits and ended with "…"; whole in
    // its tooltip.
    void setCaptionKeepingStart(const QString &text);
    // The whole text behind a caption set by one of the three above, shortened or not; empty
    // after setCaption.
    QString wholeText() const;
    quint32 ForeColor() const { return m_foreColor; }
    void setForeColor(quint32 bgr);
    // Opaque background in the given colour; labels are transparent otherwise.
    void setBackColor(quint32 bgr);

    std::function<void()> Click;

  private:
    void applyColours();

    QLabel *m_label;
    quint32 m_foreColor = 0;
    bool m_opaque = false;
    quint32 m_backColor = 0;
};
