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

} // namespace SettingsFile
