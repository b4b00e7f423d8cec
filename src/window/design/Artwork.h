// Artwork: the window's bitmaps and icon at their design pixel sizes, as the build drew them
// (see ArtworkDrawing.h).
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
