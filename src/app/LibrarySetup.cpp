#include "app/LibrarySetup.h"

#include "files/SettingsFile.h"
#include "library/LibraryTask.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The library named may be on a share that hangs. Nothing is on screen yet, so a slow share may
// take a moment; past it, start-up reads the library without waiting and says what it finds.
constexpr std::chrono::milliseconds answerWithin{500};

// Runs `work` on a library thread and waits up to answerWithin for its answer; none when late.
template <typename Answer> std::optional<Answer> askLibrary(std::function<Answer()> work)
{
    auto answer = std::make_shared<std::optional<Answer>>();
    const LibraryTask task =
        LibraryTask::start([answer, work = std::move(work)] { answer->emplace(work()); });
    if (!task.waitFor(answerWithin))
        return std::nullopt;
    return *answer;
}

struct ChosenFolder
{
    QString root;
    bool holdsLibrary = false;
};

ChosenFolder lookAt(QString folder, const Settings &settings)
{
    folder = QDir::cleanPath(folder);
    // The "mp3" folder itself is an easy pick to make: its parent is meant.
    if (QFileInfo(folder).fileName() == u"mp3" &&
        !QFileInfo(folder + QStringLiteral("/mp3")).isDir())
        folder = QFileInfo(folder).path();
    return {folder,
            !SettingsFile::libraryProblem(SettingsFile::withChosenLibrary(settings, folder))};
}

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
        const QString folder = chooser.chooseFolder();
        if (folder.isEmpty())
            return Outcome::Quit;
        // Looked at and written on a library thread: the chosen folder may be on a share that
        // hangs, and so may the working folder.
        const std::optional<ChosenFolder> chosen =
            askLibrary<ChosenFolder>([folder, named = *settings, before = chooser.beforeLooking] {
                if (before)
                    before(folder);
                return lookAt(folder, named);
            });
        if (!chosen) {
            chooser.refuse(QStringLiteral("%1 does not answer: it may be on a share that is slow "
                                          "or gone. Choose it again once it answers, or choose "
                                          "another folder.")
                               .arg(QDir::toNativeSeparators(QDir::cleanPath(folder))));
            continue;
        }
        if (!chosen->holdsLibrary) {
            chooser.refuse(QStringLiteral("%1 holds no folder \"mp3\" with one folder per "
                                          "artist. Choose the folder that holds \"mp3\" (and "
                                          "\"MP3database\").")
                               .arg(QDir::toNativeSeparators(chosen->root)));
            continue;
        }
        const Settings toWrite = SettingsFile::withChosenLibrary(*settings, chosen->root);
        const std::optional<Result<void>> written = askLibrary<Result<void>>(
            [settingsPath, toWrite] { return SettingsFile::write(settingsPath, toWrite); });
        if (!written) {
            chooser.refuse(QStringLiteral("%1 could not be written: its folder does not answer.")
                               .arg(QDir::toNativeSeparators(settingsPath)));
            return Outcome::Quit;
        }
        if (!*written) {
            chooser.refuse(written->error().message);
            return Outcome::Quit;
        }
        return Outcome::Ready;
    }
}
