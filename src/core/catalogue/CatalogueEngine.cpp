/*
 * Tells a catalogue's database kind from its leading bytes, reads its file names into an index in
 * memory and searches that index. searchCatalogueFile reads the catalogue afresh on each call,
 * while CatalogueSearch::find keeps its last index in m_kept and reuses it as long as the path and
 * the file's status stay the same. Both go through readIndex, which opens the engine, fills the
 * index and finishes it before it is searched. Errors from opening or reading reach the caller
 * unchanged.
 */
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
    // The literal's closing zero byte counts too, so 16 bytes have to match.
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
    // Moves even when a tool sets the modified time back, so a rewrite of the same size still
    // shows.
    timespec changed{};

    bool operator==(const FileVersion &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// Empty when the status cannot be read; find then neither reuses an index nor keeps one.
std::optional<FileVersion> versionOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

Result<std::shared_ptr<const FileNameIndex>> readIndex(const QString &nativePath)
{
    auto opened = openCatalogue(nativePath);
    if (!opened)
        return opened.error();
    auto index = std::make_shared<FileNameIndex>();
    if (auto read = (*opened)->readFiles(*index); !read)
        return read.error();
    opened->reset(); // no connection stays open
    index->finish();
    return std::shared_ptr<const FileNameIndex>(std::move(index));
}

} // namespace

struct CatalogueSearch::Kept
{
    QString path;
    FileVersion version;
    std::shared_ptr<const FileNameIndex> index;
};

Result<QStringList> searchCatalogueFile(const QString &nativePath, const FileNamePattern &pattern)
{
    auto index = readIndex(nativePath);
    if (!index)
        return index.error();
    return (*index)->search(pattern, nativePath);
}

Result<QStringList> CatalogueSearch::find(const QString &nativePath, const FileNamePattern &pattern)
{
    const auto before = versionOf(nativePath);
    if (m_kept && before && m_kept->path == nativePath && m_kept->version == *before)
        return m_kept->index->search(pattern, nativePath);

    // Dropped before the reading, so a failed read leaves nothing kept and the old index need not
    // sit in memory beside the new one.
    m_kept.reset();
    auto index = readIndex(nativePath);
    if (!index)
        return index.error();
    auto found = (*index)->search(pattern, nativePath);
    // Kept only when the file did not change while it was read.
    const auto after = versionOf(nativePath);
    // If a build replaces the file during the read, the inode differs: this result is still
    // returned, but nothing is kept and the next find reads again.
    if (before && after && *before == *after)
        m_kept = std::make_shared<const Kept>(Kept{nativePath, *before, *index});
    return found;
}
