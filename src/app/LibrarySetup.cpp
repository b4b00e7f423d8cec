#include "app/LibrarySetup.h"

#include "files/SettingsFile.h"
#include "library/LibraryTask.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// The library named may be on a share that hangs. Nothing is on screen yet, so a slow share may
// take a moment; past it, start-up reads the library without waiting and says what it finds.
constexpr std::chrono::milliseconds answerWithin{500};

} // namespace

LibrarySetup::Outcome LibrarySetup::ensureLibrary(const QString &settingsPath,
                                                  const LibraryChooser &chooser)
{
    const auto settings = SettingsFile::read(settingsPath);
    if (!settings)
        return Outcome::Unknown;
    auto answer = std::make_shared<std::optional<QString>>();
    const LibraryTask check = LibraryTask::start(
        [answer, named = *settings] { *answer = SettingsFile::libraryProblem(named); });
    if (!check.waitFor(answerWithin))
        return Outcome::Late;
    const std::optional<QString> problem = *answer;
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
