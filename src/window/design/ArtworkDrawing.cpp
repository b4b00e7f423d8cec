// ArtworkDrawing: gradients, antialiased paths and emblems, painted at design pixel sizes.
#include "design/ArtworkDrawing.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Filled at once because a new QPixmap holds undefined pixels. What a shape leaves uncovered stays
// black, like the window's backdrop.
QPixmap canvas(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::black);
    return p;
}

// The gradient runs from y = 0 to h of the canvas, not of the shape painted with it. A shape that
// starts lower down therefore begins part way through the colours.
QLinearGradient vertical(int h, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A half disc whose curved side faces left (curvedLeft) or right, filled with a soft highlight.
QPixmap halfDisc(int w, int h, const QColor &light, const QColor &dark, bool curvedLeft)
{
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The ellipse is twice the canvas width, so half of it falls outside. With w = 40, curvedLeft
    // spans x 0 to 80 and keeps the left half, its flat side on the right edge; otherwise it spans
    // -40 to 40 and keeps the right half.
    const QRectF ellipse = curvedLeft ? QRectF(0, 0, 2.0 * w, h) : QRectF(-w, 0, 2.0 * w, h);
    path.addEllipse(ellipse);
    QPainterPath clip;
    clip.addRect(0, 0, w, h);
    // The highlight sits near the flat side and above the middle: for 40 x 58 and curvedLeft it is
    // centred at (32, 20.3) with a radius of 46.4.
    QRadialGradient g(curvedLeft ? QPointF(w * 0.8, h * 0.35) : QPointF(w * 0.2, h * 0.35),
                      h * 0.8);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    painter.fillPath(path.intersected(clip), g);
    return p;
}

QPixmap segmentedLine(int w, int h)
{
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const int segment = 56, gap = 4;
    // Segments start every 60 pixels and the last is shortened to fit. For w = 522 the ninth
    // starts at 480 and is 42 wide instead of 56.
    for (int x = 0; x < w; x += segment + gap) {
        QRectF r(x, h * 0.25, qMin(segment, w - x), h * 0.5);
        painter.setBrush(vertical(h, QColor(40, 60, 170), QColor(10, 20, 90)));
        painter.setPen(Qt::NoPen);
        // The radius is half the segment's height of h * 0.5, which makes both ends semicircles.
        painter.drawRoundedRect(r, h * 0.25, h * 0.25);
    }
    return p;
}

QPixmap roundedBar(int w, int h, const QColor &top, const QColor &bottom)
{
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vertical(h, top, bottom));
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), h / 2.0, h / 2.0);
    painter.setBrush(QColor(255, 255, 255, 40));
    // A faint white gloss over the upper part of the bar, blended at alpha 40 of 255. For 140 x 40
    // it starts at (13.3, 3) and is 113.3 wide and 13.3 high.
    painter.drawRoundedRect(QRectF(h / 3.0, 3, w - 2 * h / 3.0, h / 3.0), h / 6.0, h / 6.0);
    return p;
}

QPixmap gradientBlock(int w, int h, const QColor &top, const QColor &bottom, qreal radius)
{
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vertical(h, top, bottom));
    painter.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);
    return p;
}

QPixmap titleBanner()
{
    QPixmap p = canvas(229, 54);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // The pill spans x 2 to 62 and the clip cuts it at 33, leaving its rounded left end. The rest
    // of the banner stays black; MainWindow places the title text from that cut onwards (1800 -
    // 1305 twips is 33 pixels).
    pill.addRoundedRect(QRectF(2, 4, 60, 46), 23, 23);
    QPainterPath clip;
    clip.addRect(0, 0, 33, 54);
    painter.fillPath(pill.intersected(clip),
                     vertical(54, QColor(235, 60, 50), QColor(140, 10, 10)));
    return p;
}

QPixmap oliveBlock()
{
    QPixmap p = canvas(44, 44);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(22, 0);
    // Starts at the top of the circle, (22, 0), and sweeps clockwise, as the negative angle asks,
    // to (22, 44). The result is flat on the left and round on the right.
    path.arcTo(QRectF(0, 0, 44, 44), 90, -180);
    path.lineTo(0, 44);
    path.closeSubpath();
    painter.fillPath(path, vertical(44, QColor(150, 150, 40), QColor(80, 80, 10)));
    return p;
}

// An upright bar 62 wide that turns right into a foot 34 high. The inner corner curves from (62,
// 76) to (76, 90), and the outer corner at the bottom left is rounded over 24 pixels.
QPixmap elbow()
{
    const int w = 99, h = 124, bar = 62, foot = 34;
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(bar, 0);
    path.lineTo(bar, h - foot - 14);
    path.quadTo(bar, h - foot, bar + 14, h - foot);
    path.lineTo(w, h - foot);
    path.lineTo(w, h);
    path.lineTo(24, h);
    path.quadTo(0, h, 0, h - 24);
    path.closeSubpath();
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(30, 70, 200));
    g.setColorAt(1, QColor(70, 120, 240));
    painter.fillPath(path, g);
    return p;
}

QPixmap sideBar()
{
    const int w = 98, h = 536;
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(0, 30);
    path.quadTo(0, 0, 30, 0);
    // The bar takes 62 of the 98 pixels; the 36 to its right stay black.
    path.lineTo(w - 36, 0);
    path.lineTo(w - 36, h);
    path.lineTo(0, h);
    path.closeSubpath();
    painter.fillPath(path, vertical(h, QColor(30, 70, 200), QColor(0, 150, 150)));
    return p;
}

QPixmap emblem(const QString &text, const QColor &textColour)
{
    const int w = 70, h = 68;
    QPixmap p = canvas(w, h);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(w / 2.0, h / 2.0);
    const struct
    {
        qreal r;
        QColor colour;
    } rings[] = {{33, QColor(20, 50, 190)},
                 {27, QColor(200, 30, 30)},
                 {21, QColor(40, 90, 230)},
                 {16, QColor(150, 15, 15)}};
    // Largest first, since each disc covers the middle of the one before; in the reverse order
    // only the largest would show. The black disc of radius 13 then leaves 3 pixels of the
    // innermost ring.
    for (const auto &ring : rings) {
        // The light comes from the upper left: the centre moves by a third of the radius each way.
        // The far edge is then about 1.47 radii away, within the gradient's 1.6.
        QRadialGradient g(c - QPointF(ring.r / 3, ring.r / 3), ring.r * 1.6);
        g.setColorAt(0, ring.colour.lighter(150));
        g.setColorAt(1, ring.colour.darker(130));
        painter.setBrush(g);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(c, ring.r, ring.r);
    }
    painter.setBrush(Qt::black);
    painter.drawEllipse(c, 13, 13);
    QFont font(QStringLiteral("Liberation Sans"));
    // Longer text gets the smaller size so that it stays within the black disc, 26 pixels across.
    font.setPixelSize(text.size() > 1 ? 14 : 20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(textColour);
    painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
    return p;
}

} // namespace

// Keep the names in step with bitmapNames, which the baker loops over: a listed name without a
// branch here yields a null pixmap and stops the build, and a branch whose name is not listed is
// never baked. The sizes of Picture2, Picture3 and Picture4 must also match their boxes in
// MainWindow, where they are drawn unscaled.
QPixmap ArtworkDrawing::bitmap(const QString &name)
{
    if (name == u"Image9")
        return roundedBar(140, 40, QColor(170, 70, 210), QColor(80, 20, 120));
    if (name == u"Image3")
        return gradientBlock(76, 58, QColor(60, 200, 90), QColor(10, 80, 30), 8);
    if (name == u"Image4")
        return halfDisc(40, 58, QColor(255, 215, 90), QColor(170, 120, 10), true);
    if (name == u"Image5")
        return titleBanner();
    if (name == u"Image12")
        return oliveBlock();
    if (name == u"Image11")
        return roundedBar(295, 39, QColor(215, 200, 140), QColor(140, 125, 70));
    if (name == u"Image10")
        return gradientBlock(72, 56, QColor(80, 140, 255), QColor(10, 30, 120), 6);
    if (name == u"Image8")
        return halfDisc(40, 58, QColor(255, 215, 90), QColor(170, 120, 10), false);
    if (name == u"Image7")
        return segmentedLine(522, 16);
    if (name == u"Image6")
        return elbow();
    if (name == u"Image2")
        return segmentedLine(525, 13);
    if (name == u"Image1")
        return sideBar();
    if (name == u"Picture3")
        return emblem(QStringLiteral("All"), QColor(255, 230, 0));
    if (name == u"Picture2")
        return emblem(QStringLiteral("?"), QColor(255, 0, 255));
    if (name == u"Picture4")
        return halfDisc(31, 52, QColor(160, 160, 50), QColor(80, 80, 10), true);
    return {};
}

QPixmap ArtworkDrawing::loudspeakerIcon()
{
    QPixmap p(32, 32);
    // Transparent, unlike canvas(), so the icon keeps an alpha channel and shows whatever lies
    // behind it.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(3, 12);
    body.lineTo(10, 12);
    body.lineTo(18, 5);
    body.lineTo(18, 27);
    body.lineTo(10, 20);
    body.lineTo(3, 20);
    body.closeSubpath();
    painter.fillPath(body, vertical(32, QColor(80, 140, 255), QColor(20, 50, 160)));
    painter.setPen(QPen(QColor(255, 215, 90), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree. Both arcs run from -50 to +50 degrees around three
    // o'clock, so they open towards the speaker, and both are centred on y = 16 like its body.
    painter.drawArc(QRectF(14, 10, 10, 12), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(13, 5, 16, 22), -50 * 16, 100 * 16);
    return p;
}
