// Fuzz target: catalogue files of any bytes (SQLite, Jet or neither) opened, loaded and searched;
// and the same bytes taken as what the Access reader program wrote, to try the stream's decoding.
#include "catalogue/CatalogueFile.h"
#include "catalogue/JetCatalogue.h"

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

    // cat prints the file as if it were the reader's output (and then fails on the table
    // arguments, which name no files). Padded to whole pages so that it counts as not cut short.
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
        file.write(QByteArray(qsizetype((4096 - size % 4096) % 4096), '\0'));
    }
    const JetReaderOptions cat{QStringLiteral("/bin/cat"), 5000};
    if (auto reader = JetCatalogue::open(path, cat)) {
        (void)(*reader)->readArtists();
        FileNameIndex index;
        (void)(*reader)->readFiles(index);
    }
    QFile::remove(path);
    return 0;
}
