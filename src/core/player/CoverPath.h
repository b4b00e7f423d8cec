// CoverPath: the picture beside a track, by the character-count rule on the track's path.
#pragma once

#include <QString>

namespace CoverPath {

// Drops the last three characters and appends "jpg": F\Song.mp3 gives F\Song.jpg, and F\a.mpeg
// gives F\a.mjpg. A path shorter than three characters gives "pg".
QString forTrack(const QString &trackPath);

} // namespace CoverPath
