// Colours as the window design writes them: &H00BBGGRR&, red in the low byte.
#pragma once

#include <QColor>
#include <QtGlobal>

namespace VbColour {

constexpr quint32 red = 0x000000FF;
constexpr quint32 yellow = 0x0000FFFF;
constexpr quint32 black = 0x00000000;

inline QColor toQColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace VbColour
