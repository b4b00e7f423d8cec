// RecordedNames: whether a name or path read from a catalogue can stand for a folder's entry.
// Anyone who can write a shared library can write its catalogue, so what it records is checked
// before a walk enters or records anything by it.
#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace RecordedNames {

// A single entry's name: not empty, not "." or "..", no "/" or NUL, and short enough for the file
// system to hold (NAME_MAX bytes once encoded).
bool isEntryName(QStringView name);
// The same of a name in UTF-8, as a folder's record holds its tracks.
bool isEntryName(QByteArrayView utf8);

// A folder's path relative to the mp3 folder, "/" between names; empty for the mp3 folder itself.
bool isRelativePath(QStringView path);

} // namespace RecordedNames
