/*
 * Shows a caption that also works as a button: mouse and keyboard both end in click(), which runs
 * Click inside the event boundary. The shortening setters differ in which part of a long text they
 * give up. They measure with the font and width of the moment, so a later resize does not cut the
 * text anew. They leave the whole text in the tooltip, where wholeText finds it.
 */
#include "controls/Label.h"

#include "controls/AccessibleControl.h"
#include "controls/ClickGesture.h"
#include "controls/ClickableNow.h"
#include "controls/EventBoundary.h"
#include "controls/FocusMark.h"
#include "controls/VbColour.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

class ClickableLabel : public QLabel
{
  public:
    ClickableLabel(Label *owner, QWidget *parent) : QLabel(parent), m_owner(owner) {}

  protected:
    void mousePressEvent(QMouseEvent *event) override { m_click.press(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { m_click.doublePress(event); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_click.release(event, rect()))
            m_owner->click();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!FocusMark::isPressKey(event) || !isClickableNow(this))
            return QLabel::keyPressEvent(event);
        // Repeats of a held key end here without a click and are not passed on to QLabel.
        if (!event->isAutoRepeat())
            m_owner->click();
    }
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (hasFocus())
            FocusMark::draw(this);
    }

  private:
    Label *m_owner;
    ClickGesture m_click;
};

} // namespace

Label::Label(QWidget *parent) : m_label(new ClickableLabel(this, parent))
{
    applyColours();
}

void Label::click()
{
    EventBoundary::run(Click);
    AccessibleControl::announceChanges();
}

QString Label::Caption() const
{
    return m_label->text();
}

void Label::setCaption(const QString &caption)
{
    m_label->setText(caption);
    m_label->setToolTip(QString());
    m_label->setAccessibleName(QString()); // read from the caption
}

void Label::setCaptionShortened(const QString &text)
{
    const int width = m_label->contentsRect().width();
    // Cut in the middle: a notice says what failed first and why last, often around a long path.
    m_label->setText(m_label->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    m_label->setToolTip(text);
    m_label->setAccessibleName(text);
}

void Label::setCaptionEndingWith(const QString &start, const QString &rest)
{
    const QFontMetrics metrics = m_label->fontMetrics();
    const int left = m_label->contentsRect().width() - metrics.horizontalAdvance(start);
    // When start alone is wider than the label, left is negative (100 - 120 = -20) and 0 is passed
    // instead.
    m_label->setText(start + metrics.elidedText(rest, Qt::ElideLeft, std::max(left, 0)));
    m_label->setToolTip(start + rest);
    m_label->setAccessibleName(start + rest);
}

void Label::setCaptionKeepingStart(const QString &text)
{
    const QFontMetrics metrics = m_label->fontMetrics();
    const int width = m_label->contentsRect().width();
    QString shown = text;
    if (metrics.horizontalAdvance(text) > width) {
        const QChar ellipsis(0x2026);
        const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
        // The ellipsis comes off so that the tests below see only the text's own characters; it is
        // put back at the end.
        QString start = cut.endsWith(ellipsis) ? cut.chopped(1) : cut;
        // Back to the end of the last whole word, without the punctuation that led on from it.
        const bool withinWord = start.size() < text.size() && !text.at(start.size()).isSpace() &&
                                !start.isEmpty() && !start.back().isSpace();
        // A cut inside a word goes back to the last space: "Cannot read the fol" becomes "Cannot
        // read the". A single long word has no space (-1) and stays cut where it is.
        const qsizetype space = start.lastIndexOf(u' ');
        if (withinWord && space > 0)
            start.truncate(space);
        // A bracket left open would end in mid-thought: cut before it instead.
        for (qsizetype at = start.size() - 1, depth = 0; at > 0; --at) {
            // Going backwards, ")" adds one and "(" takes one away, so -1 marks a bracket never
            // closed. In "Failed (disk (C:) was" the depth runs 1, 0, -1 and leaves "Failed ".
            depth += start.at(at) == u')' ? 1 : start.at(at) == u'(' ? -1 : 0;
            if (depth < 0) {
                start.truncate(at);
                depth = 0;
            }
        }
        // Strips what the cuts left dangling, so "Failed " ends as "Failed…".
        while (!start.isEmpty() &&
               (start.back().isSpace() || QStringLiteral(";:,(-").contains(start.back())))
            start.chop(1);
        shown = start + ellipsis;
    }
    m_label->setText(shown);
    m_label->setToolTip(text);
    m_label->setAccessibleName(text);
}

QString Label::wholeText() const
{
    return m_label->toolTip();
}

void Label::setForeColor(quint32 bgr)
{
    m_foreColor = bgr;
    applyColours();
}

void Label::setBackColor(quint32 bgr)
{
    // Setting a colour, even black (0), makes the label opaque from then on.
    m_opaque = true;
    m_backColor = bgr;
    applyColours();
}

void Label::applyColours()
{
    QPalette palette = m_label->palette();
    // All three groups are set so that the colours stay the same when the label is disabled or its
    // window inactive.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, VbColour::toQColor(m_foreColor));
        palette.setColor(group, QPalette::Window, VbColour::toQColor(m_backColor));
    }
    m_label->setPalette(palette);
    m_label->setAutoFillBackground(m_opaque);
}
