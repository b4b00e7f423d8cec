// TrackPath: a track as the window lists it, its folder and its name, carried as a value from the
// click to the command line, which alone quotes it.
#pragma once

#include <QString>

struct TrackPath
{
    QString folder; // in the library's own spelling, "\" between folders
    QString name;

    // The folder, "\" and the name.
    QString joined() const { return folder + u'\\' + name; }
};
