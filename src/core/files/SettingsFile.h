// SettingsFile: ini.dta in the working directory; record 1 the library root, record 2 the player
// command.
#pragma once

#include "files/Result.h"

#include <QString>

struct Settings
{
    QString libraryRoot;
    QString playerCommand;
};

namespace SettingsFile {

inline const QString fileName = QStringLiteral("ini.dta");

// Opens (creating it empty when missing), reads record 1 as a tagged record and record 2 as a
// text record, and closes. The end of the file is never tested: missing records read as empty.
Result<Settings> read(const QString &nativePath);

// Writes both records in place of the old file, all at once (the old file or the new one, never
// half of either); the root gets a trailing separator. With a backup path, the old file is kept
// there first.
Result<void> write(const QString &nativePath, const Settings &settings,
                   const QString &backupPath = QString());

// Why the settings name no library that is here, or nothing when they do.
std::optional<QString> libraryProblem(const Settings &settings);

// The settings after the person chose a library root: record 2 is kept unless it is empty or
// names a Windows program, which can never start here; then it is the bundled bridge.
Settings withChosenLibrary(const Settings &settings, const QString &root);

inline const QString bridgePlayer = QStringLiteral("skalvor-player");

} // namespace SettingsFile
