// Artwork: serves the pixels the build drew, wrapped rather than copied.
#include "design/Artwork.h"

#include "design/ArtworkPixels.h"

#include <cstring>

namespace {

QPixmap wrap(const ArtworkPixels::Image &image)
{
    // The pixels are constant data of the program: the image only points at them.
    return QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(image.pixels), image.width,
                                     image.height, qsizetype(image.width) * 4, image.format));
}

} // namespace

QPixmap Artwork::bitmap(const QString &name)
{
    for (int i = 0; i < ArtworkPixels::bitmapCount; ++i) {
        const ArtworkPixels::Image &image = ArtworkPixels::bitmaps[i];
        if (name == QLatin1StringView(image.name, qsizetype(std::strlen(image.name))))
            return wrap(image);
    }
    return {};
}

QPixmap Artwork::loudspeakerIcon()
{
    return wrap(ArtworkPixels::loudspeakerIcon);
}
