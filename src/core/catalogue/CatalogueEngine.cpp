#include "catalogue/CatalogueEngine.h"

#include "catalogue/JetCatalogue.h"
#include "catalogue/SqliteCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

Result<std::unique_ptr<CatalogueEngine>> openCatalogue(const QString &nativePath)
{
    QFile file(nativePath);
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
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return SqliteCatalogue::open(nativePath);
    if (head.size() >= 20 && (head.mid(4, 15) == "Standard Jet DB"))
        return JetCatalogue::open(nativePath);
    return Error{QStringLiteral("The file %1 is not a catalogue database (neither SQLite nor "
                                "Access/Jet). Build the catalogue with skalvor-catalogue.")
                     .arg(nativePath)};
}

namespace {

// What identifies one version of a file: a replaced or rewritten file differs in one of these.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileVersion &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileVersion> versionOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

struct CachedIndex
{
    QString path;
    FileVersion version;
    std::shared_ptr<const FileNameIndex> index;
};

} // namespace

Result<QStringList> searchCatalogueFile(const QString &nativePath, const FileNamePattern &pattern)
{
    static std::optional<CachedIndex> cache;
    const auto before = versionOf(nativePath);
    if (cache && before && cache->path == nativePath && cache->version == *before)
        return cache->index->search(pattern, nativePath);

    cache.reset();
    auto opened = openCatalogue(nativePath);
    if (!opened)
        return opened.error();
    auto index = std::make_shared<FileNameIndex>();
    if (auto failed = (*opened)->readFiles(*index); !failed.ok())
        return failed.error();
    opened->reset(); // no connection stays open
    index->finish();
    auto found = index->search(pattern, nativePath);
    // Kept only when the file did not change while it was read.
    const auto after = versionOf(nativePath);
    if (before && after && *before == *after)
        cache = CachedIndex{nativePath, *before, index};
    return found;
}
