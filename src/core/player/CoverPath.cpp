#include "player/CoverPath.h"

QString CoverPath::fromTrackArgument(const QString &trackArgument)
{
    const qsizetype keep = qMax<qsizetype>(0, trackArgument.size() - 4);
    const QString withJpg = trackArgument.left(keep) + QStringLiteral("jpg");
    return withJpg.mid(1);
}
