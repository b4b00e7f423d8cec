// DesignFont: the window design's font faces, with substitutes chosen here rather than left to
// fontconfig (which maps the missing faces to a monospace or symbol font).
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace DesignFont {

void installSubstitutes();

// Sizes are design points on a 96-dpi screen, so text fits its design box on every screen.
QFont make(const QString &face, qreal points, bool bold);

// Loads the font of every control of the window that will show text, so that the first paint
// finds each one ready; start-up does it while the catalogue is read.
void load(const QWidget *window);

} // namespace DesignFont
