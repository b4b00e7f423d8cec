// CompanionProgram: the small programs Skalvor ships beside its own, found where an installation
// (and the build tree, laid out the same way) puts them: beside the running program or in
// ../libexec/skalvor.
#pragma once

#include <QString>

namespace CompanionProgram {

// The folder of the running program.
QString runningProgramDir();

// The absolute path of the companion `name`, or empty when it is missing. The environment
// variable `override`, when set, names another file to try first.
QString find(const QString &name, const char *override = nullptr);

} // namespace CompanionProgram
