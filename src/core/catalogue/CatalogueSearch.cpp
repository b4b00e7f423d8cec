// CatalogueSearch: the kept index, the readings on threads of their own, and the check that both
// still describe the file on disk.
#include "catalogue/CatalogueSearch.h"

#include "catalogue/CatalogueFile.h"
#include "library/LibraryTask.h"

#include <QFile>
#include <QPromise>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <sys/stat.h>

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
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

using Index = std::shared_ptr<const FileNameIndex>;

struct Kept
{
    QString path;
    FileVersion version;
    Index index;
};

// One reading of a catalogue's names, on a thread of its own. What it read is set once, before
// `done`; after that it is only read.
struct Reading
{
    explicit Reading(std::function<QString()> locateFile) : locate(std::move(locateFile))
    {
        future = promise.future();
        promise.start();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
    // Failed on this file as it still is: reading it again would fail again. A file replaced
    // or changed since, or a reading that was stopped, is read again.
    bool failedOn(const QString &nativePath, const std::optional<FileVersion> &version) const
    {
        return path == nativePath && !index && index.error().kind != Error::Kind::Cancelled &&
               versionBefore == version;
    }

    const std::function<QString()> locate;
    std::stop_source stop;
    QPromise<void> promise;
    QFuture<void> future;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QString path; // native, once located
    std::optional<FileVersion> versionBefore;
    Result<Index> index = Error{};
    std::shared_ptr<const Kept> kept; // unset when the reading failed or the file changed meanwhile
};

} // namespace

struct CatalogueSearch::Searcher::State : std::enable_shared_from_this<State>
{
    std::shared_ptr<Reading> current()
    {
        const std::lock_guard lock(mutex);
        return reading;
    }

    // Starts a reading that replaces the one before, which is stopped.
    std::shared_ptr<Reading> start(std::function<QString()> locate)
    {
        auto started = std::make_shared<Reading>(std::move(locate));
        std::shared_ptr<Reading> before;
        {
            const std::lock_guard lock(mutex);
            before = std::exchange(reading, started);
        }
        if (before)
            before->stop.request_stop();
        // Searches on library threads wait for it: it must not queue behind them.
        LibraryTask::startAtOnce([started, owner = weak_from_this()] { read(started, owner); });
        return started;
    }

    void stop()
    {
        if (auto under = current())
            under->stop.request_stop();
    }

    // A failed reading is given to the searches that waited for it; the next one reads again.
    void forget(const std::shared_ptr<Reading> &failed)
    {
        const std::lock_guard lock(mutex);
        if (reading == failed)
            reading.reset();
    }

    std::shared_ptr<const Kept> keptFor(const QString &nativePath,
                                        const std::optional<FileVersion> &version)
    {
        const std::lock_guard lock(mutex);
        if (kept && version && kept->path == nativePath && kept->version == *version)
            return kept;
        return nullptr;
    }

    void keep(std::shared_ptr<const Kept> read)
    {
        const std::lock_guard lock(mutex);
        kept = std::move(read);
    }

    static void read(std::shared_ptr<Reading> reading, std::weak_ptr<State> owner)
    {
        const std::stop_token stop = reading->stop.get_token();
        const QString path = stop.stop_requested() ? QString() : reading->locate();
        const auto before = versionOf(path);
        auto index = stop.stop_requested()
                         ? Result<Index>(Error{QStringLiteral("Reading %1 was stopped.").arg(path),
                                               Error::Kind::Cancelled})
                         : readFileNameIndex(path, stop);
        // Kept only when the file did not change while it was read.
        const auto after = versionOf(path);
        std::shared_ptr<const Kept> kept;
        if (index && before && after && *before == *after)
            kept = std::make_shared<const Kept>(Kept{path, *before, *index});
        if (const auto state = owner.lock(); state && kept) {
            const std::lock_guard lock(state->mutex);
            if (state->reading == reading)
                state->kept = kept;
        }
        {
            const std::lock_guard lock(reading->mutex);
            reading->path = path;
            reading->versionBefore = before;
            reading->index = std::move(index);
            reading->kept = std::move(kept);
            reading->done = true;
        }
        reading->ended.notify_all();
        reading->promise.finish();
    }

    std::mutex mutex;
    std::shared_ptr<Reading> reading; // the latest, under way or ended
    std::shared_ptr<const Kept> kept;
};

CatalogueSearch::CatalogueSearch()
{
    m_searcher.m_state = std::make_shared<Searcher::State>();
}

CatalogueSearch::~CatalogueSearch()
{
    stop();
}

CatalogueSearch::CatalogueSearch(CatalogueSearch &&) noexcept = default;

CatalogueSearch &CatalogueSearch::operator=(CatalogueSearch &&other) noexcept
{
    if (this != &other) {
        stop();
        m_searcher = std::move(other.m_searcher);
    }
    return *this;
}

void CatalogueSearch::prepare(std::function<QString()> locate)
{
    m_searcher.m_state->start(std::move(locate));
}

void CatalogueSearch::prepare(const QString &nativePath)
{
    prepare([nativePath] { return nativePath; });
}

void CatalogueSearch::stop()
{
    if (m_searcher.m_state)
        m_searcher.m_state->stop();
}

QFuture<void> CatalogueSearch::prepared() const
{
    const auto reading = m_searcher.m_state->current();
    return reading ? reading->future : QFuture<void>();
}

CatalogueSearch::Searcher CatalogueSearch::searcher() const
{
    return m_searcher;
}

Result<FileNameHits> CatalogueSearch::find(const QString &nativePath,
                                           const FileNamePattern &pattern) const
{
    return m_searcher.find(nativePath, pattern);
}

Result<FileNameHits> CatalogueSearch::Searcher::find(const QString &nativePath,
                                                     const FileNamePattern &pattern) const
{
    State &state = *m_state;
    // Waits for the reading under way, and for any that replaced it meanwhile.
    std::shared_ptr<Reading> waited;
    for (auto reading = state.current(); reading && reading != waited; reading = state.current()) {
        reading->wait();
        waited = reading;
        if (reading->failedOn(nativePath, versionOf(nativePath))) {
            state.forget(reading);
            return reading->index.error();
        }
    }
    const auto version = versionOf(nativePath);
    if (const auto kept = state.keptFor(nativePath, version))
        return FileNameIndex::find(kept->index, pattern, nativePath);

    // Read afresh here, on the searching thread.
    auto index = readFileNameIndex(nativePath);
    if (!index)
        return index.error();
    // Kept only when the file did not change while it was read.
    if (const auto after = versionOf(nativePath); version && after && *version == *after)
        state.keep(std::make_shared<const Kept>(Kept{nativePath, *version, *index}));
    return FileNameIndex::find(*index, pattern, nativePath);
}
