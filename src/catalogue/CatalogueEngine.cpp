/*
 * Picks the database engine by the signature in the file's first bytes, whatever the file is
 * called, and returns it behind the common engine type. A search then runs on either engine: it
 * takes the matching paths and sorts them by their order key. Errors from an engine are passed on
 * unchanged.
 */
#include "catalogue/CatalogueEngine.h"

#include "catalogue/JetCatalogue.h"
#include "catalogue/SqliteCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

Result<std::unique_ptr<CatalogueEngine>> openCatalogue(const QString &nativePath)
{
    QFile file(nativePath);
    // A folder fails this test as well as a missing path, so both get this message.
    if (!QFileInfo(nativePath).isFile()) {
        return Error{QStringLiteral("The catalogue %1 does not exist. Build it with "
                                    "skalvor-catalogue, or check the library root in ini.dta "
                                    "(record 1).")
                         .arg(nativePath)};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Error{QStringLiteral("The catalogue %1 cannot be opened for reading: %2.")
                         .arg(nativePath, file.errorString())};
    }
    const QByteArray head = file.read(32);
    file.close();
    // The zero byte in the literal counts, so 16 bytes are compared.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return SqliteCatalogue::open(nativePath);
    // The Jet name fills bytes 4 to 18, after four other bytes.
    if (head.size() >= 20 && (head.mid(4, 15) == "Standard Jet DB"))
        return JetCatalogue::open(nativePath);
    return Error{QStringLiteral("The file %1 is not a catalogue database (neither SQLite nor "
                                "Access/Jet). Build the catalogue with skalvor-catalogue.")
                     .arg(nativePath)};
}

Result<QStringList> searchCatalogue(CatalogueEngine &engine, const FileNamePattern &pattern)
{
    auto paths = engine.matchingPaths(pattern);
    if (!paths)
        return paths.error();
    // Each key is made once, not at every comparison; equal keys keep the engine's order.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(size_t(paths->size()));
    for (qsizetype i = 0; i < paths->size(); ++i)
        keyed.emplace_back(FileNamePattern::orderKey(paths->at(i)), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList ordered;
    ordered.reserve(paths->size());
    for (const auto &entry : keyed)
        ordered << paths->at(entry.second);
    return ordered;
}
