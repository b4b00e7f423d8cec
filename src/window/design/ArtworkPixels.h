// ArtworkPixels: the artwork's pixels as the build drew them; ArtworkBaker writes their
// definitions into the build folder.
#pragma once

#include <QImage>

namespace ArtworkPixels {

struct Image
{
    const char *name;
    int width;
    int height;
    QImage::Format format;
    const quint32 *pixels; // width * height, row by row
};

// One for each of ArtworkDrawing::bitmapNames, in that order.
extern const Image bitmaps[];
extern const int bitmapCount;
extern const Image loudspeakerIcon;

} // namespace ArtworkPixels
