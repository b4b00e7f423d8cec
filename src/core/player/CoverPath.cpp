/*
 * Swaps a path's ending by character count, without looking for a dot.
 */
#include "player/CoverPath.h"

QString CoverPath::forTrack(const QString &trackPath)
{
    if (trackPath.size() < 3)
        return QStringLiteral("pg");
    return trackPath.chopped(3) + QStringLiteral("jpg");
}
