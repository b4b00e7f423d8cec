// LibrarySetup: a first run, or a library brought over from Windows: when ini.dta names no
// library that is on this computer, the person is told why and may choose the library folder.
// ini.dta is written only after they chose one that holds a library.
#pragma once

#include <QString>
#include <functional>

struct LibraryChooser
{
    // Shows why there is no library and asks whether to choose its folder now.
    std::function<bool(const QString &problem)> offer;
    // The folder the person chose, or empty when they gave up.
    std::function<QString()> chooseFolder;
    // Tells why the chosen folder was not taken.
    std::function<void(const QString &why)> refuse;
    // Runs on the library thread before the chosen folder is looked at: tests stand a hung share
    // in with it.
    std::function<void(const QString &folder)> beforeLooking;
};

namespace LibrarySetup {

enum class Outcome {
    Ready,   // the settings file names a library that is here, as it was or as just chosen
    Quit,    // the person chose to quit, or was told why the choice could not be kept
    Unknown, // the settings file cannot be read: start-up says why
    Late,    // the library did not answer (a hung share): start-up reads it without waiting
};

Outcome ensureLibrary(const QString &settingsPath, const LibraryChooser &chooser);

} // namespace LibrarySetup
