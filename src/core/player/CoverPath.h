// CoverPath: the picture beside a track, by the character-count rule on the quoted track path.
#pragma once

#include <QString>

namespace CoverPath {

// Drops the closing quote and the last three characters, appends "jpg", drops the opening quote:
// "F\Song.mp3" gives F\Song.jpg, and "F\a.mpeg" gives F\a.mjpg.
QString fromTrackArgument(const QString &trackArgument);

} // namespace CoverPath
