/*
 * Looks for a helper program in a short list of places and returns the first that is an executable
 * file.
 */
#include "files/CompanionProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace CompanionProgram {

QString runningProgramDir()
{
    // Linux keeps this link pointing at the running executable; resolving it finds the real folder
    // even when the program was started through a symbolic link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

QString find(const QString &name, const char *override)
{
    const QString here = runningProgramDir();
    QStringList candidates{here + QLatin1Char('/') + name,
                           QDir::cleanPath(here + QStringLiteral("/../libexec/skalvor/") + name)};
    // An override that names no executable file is passed over, and the usual places are tried.
    const QString named = override ? qEnvironmentVariable(override) : QString();
    if (!named.isEmpty())
        candidates.prepend(named);
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

} // namespace CompanionProgram
