// Artwork: the window's bitmaps and icon, drawn in code at their design pixel sizes.
#pragma once

#include <QPixmap>
#include <QString>

namespace Artwork {

// The bitmap of an image or picture box by its control name ("Image1" ... "Image12",
// "Picture2", "Picture3", "Picture4"); a null pixmap for any other name.
QPixmap bitmap(const QString &controlName);

// The 32 x 32 loudspeaker of the window and the desktop entry.
QPixmap loudspeakerIcon();

} // namespace Artwork
