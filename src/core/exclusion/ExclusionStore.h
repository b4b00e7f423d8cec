// ExclusionStore: exclude.dta as a list of artist names, read exactly as stored and saved whole or
// not at all.
#pragma once

#include "files/Result.h"

#include <QStringList>

namespace ExclusionStore {

// The stored rows in file order, empty rows that are really stored included; a missing file is
// created empty and gives no rows.
Result<QStringList> read(const QString &nativePath);

// Refuses, before anything on disk changes, a row that cannot be stored or a file or folder that
// is read-only. Then writes a new file beside the old one and renames it over the old, so the
// file is always the whole old list or the whole new one.
Result<void> save(const QString &nativePath, const QStringList &rows);

} // namespace ExclusionStore
