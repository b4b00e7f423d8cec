// ArtworkDrawing: the window's bitmaps and icon as drawn in code at their design pixel sizes. The
// build draws them once (ArtworkBaker) and the window shows those pixels, so start-up draws none.
#pragma once

#include <QPixmap>
#include <QString>

namespace ArtworkDrawing {

// Every name bitmap() draws, in the order the baked table keeps them.
inline constexpr const char *bitmapNames[] = {
    "Image1", "Image2",  "Image3",  "Image4",  "Image5",   "Image6",   "Image7",  "Image8",
    "Image9", "Image10", "Image11", "Image12", "Picture2", "Picture3", "Picture4"};

// The bitmap of an image or picture box by its control name; a null pixmap for any other name.
QPixmap bitmap(const QString &controlName);

// The 32 x 32 loudspeaker of the window and the desktop entry.
QPixmap loudspeakerIcon();

} // namespace ArtworkDrawing
