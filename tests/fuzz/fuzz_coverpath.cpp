// Fuzz target: the cover-path rule on any track argument, and its exact shape.
#include "player/CoverPath.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString track = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString cover = CoverPath::fromTrackArgument(track);
    // Drop the closing quote and three characters, add "jpg", drop the opening quote.
    const QString expected = track.size() >= 5
                                 ? track.mid(1, track.size() - 5) + QStringLiteral("jpg")
                                 : QStringLiteral("pg");
    if (cover != expected)
        __builtin_trap();
    return 0;
}
