// CatalogueFile: which engine reads a catalogue file, decided by the file's first bytes.
#include "catalogue/CatalogueFile.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/JetCatalogue.h"
#include "catalogue/SqliteCatalogue.h"

#include <QFile>
#include <QFileInfo>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Result<std::unique_ptr<CatalogueEngine>> openCatalogue(const QString &nativePath)
{
    QFile file(nativePath);
    // False for a folder as well as for a missing path, so both get the advice on building rather
    // than a system error.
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
    // A shorter file just gives fewer bytes; an empty one matches neither signature and ends in
    // the last error.
    const QByteArray head = file.read(32);
    file.close();
    if (head.startsWith(CatalogueSchema::sqliteSignature))
        return SqliteCatalogue::open(nativePath);
    // The text is 15 characters long and starts after four other bytes, so it fills bytes 4 to 18.
    if (head.size() >= 20 && (head.mid(4, 15) == "Standard Jet DB"))
        return JetCatalogue::open(nativePath);
    return Error{QStringLiteral("The file %1 is not a catalogue database (neither SQLite nor "
                                "Access/Jet). Build the catalogue with skalvor-catalogue.")
                     .arg(nativePath)};
}

// The token goes to both the index and the engine, so a stop can come back in two ways: as an
// error the engine returns, or as a Stopped exception, which is turned into a Cancelled error
// here.
Result<std::shared_ptr<const FileNameIndex>> readFileNameIndex(const QString &nativePath,
                                                               std::stop_token stop)
{
    auto opened = openCatalogue(nativePath);
    if (!opened)
        return opened.error();
    auto index = std::make_shared<FileNameIndex>();
    index->stopWhen(stop);
    try {
        if (auto read = (*opened)->readFiles(*index, stop); !read)
            return read.error();
    } catch (const FileNameIndex::Stopped &) {
        return Error{QStringLiteral("Reading %1 was stopped.").arg(nativePath),
                     Error::Kind::Cancelled};
    }
    opened->reset(); // no connection stays open
    // The names are all read, so the index lets go of the caller's token: finish() runs outside
    // the try block, where a Stopped would escape to the caller.
    index->stopWhen({});
    index->finish();
#ifdef __GLIBC__
    // Reading left freed blocks behind (grown arrays, the reader's buffers); a large index lives
    // as long as the window, so the memory goes back to the system now.
    ::malloc_trim(0);
#endif
    return std::shared_ptr<const FileNameIndex>(std::move(index));
}

Result<QStringList> searchCatalogueFile(const QString &nativePath, const FileNamePattern &pattern)
{
    // No token is passed, so this read cannot be stopped early, and the index lasts for this one
    // search only.
    auto index = readFileNameIndex(nativePath);
    if (!index)
        return index.error();
    return (*index)->search(pattern, nativePath);
}
