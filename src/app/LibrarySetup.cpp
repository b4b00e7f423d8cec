#include "app/LibrarySetup.h"

#include "files/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

LibrarySetup::Outcome LibrarySetup::ensureLibrary(const QString &settingsPath,
                                                  const LibraryChooser &chooser)
{
    const auto settings = SettingsFile::read(settingsPath);
    if (!settings)
        return Outcome::Unknown;
    const auto problem = SettingsFile::libraryProblem(*settings);
    if (!problem)
        return Outcome::Ready;
    if (!chooser.offer(*problem))
        return Outcome::Quit;
    for (;;) {
        QString folder = chooser.chooseFolder();
        if (folder.isEmpty())
            return Outcome::Quit;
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
            return Outcome::Quit;
        }
        return Outcome::Ready;
    }
}
