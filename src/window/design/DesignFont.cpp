#include "design/DesignFont.h"

#include <QFontMetrics>
#include <QList>
#include <QStringList>
#include <QWidget>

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
    QList<QFont> loaded;
    auto loadFontOf = [&loaded](const QWidget *widget) {
        const QFont &font = widget->font();
        if (loaded.contains(font))
            return;
        loaded << font;
        // A font is loaded the first time it is measured.
        QFontMetrics(font).height();
    };
    loadFontOf(window);
    for (const QWidget *widget : window->findChildren<QWidget *>())
        loadFontOf(widget);
}
