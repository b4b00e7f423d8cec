#include "app/LibrarySetup.h"

#include "files/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

bool LibrarySetup::ensureLibrary(const QString &settingsPath, const LibraryChooser &chooser)
{
    const auto settings = SettingsFile::read(settingsPath);
    if (!settings)
        return false;
    const auto problem = SettingsFile::libraryProblem(*settings);
    if (!problem)
        return true;
    if (!chooser.offer(*problem))
        return false;
    for (;;) {
        QString folder = chooser.chooseFolder();
        if (folder.isEmpty())
            return false;
        folder = QDir::cleanPath(folder);
        // The "mp3" folder itself is an easy pick to make: its parent is meant.
        if (QFileInfo(folder).fileName() == u"mp3" &&
            !QFileInfo(folder + QStringLiteral("/mp3")).isDir())
            folder = QFileInfo(folder).path();
        const Settings chosen = SettingsFile::withChosenLibrary(*settings, folder);
        if (SettingsFile::libraryProblem(chosen)) {
            chooser.refuse(QStringLiteral("%1 holds no folder \"mp3\" with one folder per "
                                          "artist. Choose the folder that holds \"mp3\" (and "
                                          "\"MP3database\").")
                               .arg(QDir::toNativeSeparators(folder)));
            continue;
        }
        if (auto written = SettingsFile::write(settingsPath, chosen); !written) {
            chooser.refuse(written.error().message);
            return false;
        }
        return true;
    }
}
