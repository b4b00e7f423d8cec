// CatalogueSearch: the kept index, the background reading and the check that both still describe
// the file on disk.
#include "catalogue/CatalogueSearch.h"

#include "catalogue/CatalogueFile.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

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

} // namespace

struct CatalogueSearch::Kept
{
    QString path;
    FileVersion version;
    std::shared_ptr<const FileNameIndex> index;
};

struct CatalogueSearch::Preparation
{
    explicit Preparation(const QString &nativePath) : path(nativePath)
    {
        thread = std::thread([this] {
            std::shared_ptr<const Kept> read;
            const auto before = versionOf(path);
            auto index = readFileNameIndex(path, &stop);
            // Kept only when the file did not change while it was read.
            const auto after = versionOf(path);
            if (index && before && after && *before == *after)
                read = std::make_shared<const Kept>(Kept{path, *before, *index});
            const std::lock_guard lock(mutex);
            kept = std::move(read);
            done = true;
            doneChanged.notify_all();
        });
    }
    ~Preparation()
    {
        stop = true;
        thread.join();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [this] { return done; });
    }
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        return doneChanged.wait_for(lock, time, [this] { return done; });
    }

    const QString path;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::shared_ptr<const Kept> kept; // unset when the reading failed or the file changed meanwhile
    std::thread thread;               // last: it starts once everything above is ready
};

CatalogueSearch::CatalogueSearch() = default;
CatalogueSearch::~CatalogueSearch() = default;
CatalogueSearch::CatalogueSearch(CatalogueSearch &&) noexcept = default;
CatalogueSearch &CatalogueSearch::operator=(CatalogueSearch &&) noexcept = default;

void CatalogueSearch::prepare(const QString &nativePath)
{
    m_preparation.reset();
    m_preparation = std::make_unique<Preparation>(nativePath);
}

bool CatalogueSearch::waitForPrepared(int milliseconds)
{
    return !m_preparation || m_preparation->waitFor(std::chrono::milliseconds(milliseconds));
}

Result<FileNameHits> CatalogueSearch::find(const QString &nativePath,
                                           const FileNamePattern &pattern)
{
    if (m_preparation && m_preparation->path == nativePath) {
        m_preparation->wait();
        if (m_preparation->kept)
            m_kept = m_preparation->kept;
        m_preparation.reset();
    }
    const auto before = versionOf(nativePath);
    if (m_kept && before && m_kept->path == nativePath && m_kept->version == *before)
        return FileNameIndex::find(m_kept->index, pattern, nativePath);

    m_kept.reset();
    auto index = readFileNameIndex(nativePath);
    if (!index)
        return index.error();
    auto found = FileNameIndex::find(*index, pattern, nativePath);
    // Kept only when the file did not change while it was read.
    const auto after = versionOf(nativePath);
    if (before && after && *before == *after)
        m_kept = std::make_shared<const Kept>(Kept{nativePath, *before, *index});
    return found;
}
