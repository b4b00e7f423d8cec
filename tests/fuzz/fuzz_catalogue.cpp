// Fuzz target: catalogue files of any bytes (SQLite, Jet or neither) opened, loaded and searched.
#include "catalogue/CatalogueEngine.h"

#include <QFile>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("/tmp/skalvor-fuzz-catalogue-%1.mdb").arg(getpid());
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    if (auto catalogue = openCatalogue(path)) {
        (void)(*catalogue)->readArtists();
        (void)(*catalogue)->readTotals();
    }
    (void)searchCatalogueFile(path, FileNamePattern(QStringLiteral("a")));
    (void)searchCatalogueFile(path, FileNamePattern(QStringLiteral("%_e")));
    QFile::remove(path);
    return 0;
}
