// Fuzz target: the cover-path rule on any track path, and its exact shape.
#include "player/CoverPath.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString track = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString cover = CoverPath::forTrack(track);
    // Drop three characters and add "jpg".
    const QString expected = track.size() >= 3
                                 ? track.left(track.size() - 3) + QStringLiteral("jpg")
                                 : QStringLiteral("pg");
    if (cover != expected)
        __builtin_trap();
    return 0;
}
