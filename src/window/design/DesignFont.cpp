#include "design/DesignFont.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace {

// A hidden control, or one with an empty caption, draws no text: loading its font would only make
// start-up longer.
bool drawsTextAtFirstPaint(const QWidget *widget)
{
    if (!widget->isVisibleTo(widget->window()))
        return false;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return !button->text().isEmpty();
    return qobject_cast<const QAbstractItemView *>(widget) != nullptr;
}

} // namespace

void DesignFont::installSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Arial Narrow"),
        {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    // Two families serve every face, so start-up loads few fonts.
    QFont::insertSubstitutions(QStringLiteral("Impact"), {QStringLiteral("Liberation Sans Narrow"),
                                                          QStringLiteral("DejaVu Sans Condensed")});
}

QFont DesignFont::make(const QString &face, qreal points, bool bold)
{
    QFont font(face);
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    // Impact is a heavy face by nature; its substitutes need the weight spelled out.
    font.setWeight(bold || face == u"Impact" ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void DesignFont::load(const QWidget *window)
{
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        // Measured once, a control's font is loaded. Each control is measured, not each distinct
        // font: two equal fonts can still each need loading (a font met before its substitutes
        // were set keeps what it found then).
        if (drawsTextAtFirstPaint(widget))
            QFontMetrics(widget->font()).height();
    }
}
