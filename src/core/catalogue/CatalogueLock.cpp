// CatalogueLock: the catalogue's lock file, who holds it, keeping it fresh while a build runs, and
// taking over one that has gone stale.
#include "catalogue/CatalogueLock.h"

#include "files/LibraryLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QtDebug>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long each try waits for the holder to let go before the caller hears of it again.
constexpr std::chrono::milliseconds waitStep{500};
// The refresh count is written at a fixed width, so that a refresh rewrites it in place.
constexpr int counterWidth = 20;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString duration(qint64 seconds)
{
    const auto count = [](qint64 n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    if (seconds < 2 * 60)
        return count(seconds, "second", "seconds");
    if (seconds < 2 * 60 * 60)
        return count(seconds / 60, "minute", "minutes");
    if (seconds < 2 * 24 * 60 * 60)
        return count(seconds / (60 * 60), "hour", "hours");
    return count(seconds / (24 * 60 * 60), "day", "days");
}

// Time that goes on while the computer sleeps: a build that slept past the stale limit may have
// lost its lock.
std::chrono::nanoseconds sinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

// This computer's host name as a file name can hold it.
QString hostInNames()
{
    QString host = hostName();
    for (QChar &c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'.')
            c = u'_';
    }
    return host;
}

// Whether a process on this host still runs this program: a process that has ended but not been
// reaped runs nothing, and one of another user, whose program cannot be seen, counts as running.
bool processRunning(qint64 pid, const QString &program)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return false;
    char target[4096];
    const QByteArray exe = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t size = ::readlink(exe.constData(), target, sizeof target);
    if (size < 0)
        return errno != ENOENT;
    if (program.isEmpty())
        return true;
    QString running = QFileInfo(QFile::decodeName(QByteArray(target, size))).fileName();
    if (running.endsWith(QStringLiteral(" (deleted)"))) // its program was replaced since it began
        running.chop(10);
    return running == program;
}

// A lock file's lines: process id, program, host name, machine id and boot id (as QLockFile
// writes them, so that older versions still read who holds it), then the token and the count of
// refreshes.
struct LockFileText
{
    bool named = false; // it names its holder
    qint64 processId = 0;
    QString program;
    QString host;
    QByteArray machineId;
    QByteArray bootId;
    QByteArray token;
};

LockFileText parse(const QByteArray &bytes)
{
    LockFileText text;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 4) // three lines and the end of the last
        return text;
    bool isNumber = false;
    text.processId = lines.at(0).toLongLong(&isNumber);
    text.named = isNumber && text.processId > 0;
    text.program = QString::fromUtf8(lines.at(1));
    text.host = QString::fromUtf8(lines.at(2));
    text.machineId = lines.value(3);
    text.bootId = lines.value(4);
    text.token = lines.value(5);
    return text;
}

// Only a lock of this very computer since its last start has a process that can be looked for:
// cloned machines share machine ids, containers share boots, and two computers may share a name.
bool ofThisComputer(const LockFileText &text)
{
    const QByteArray machineId = QSysInfo::machineUniqueId();
    const QByteArray bootId = QSysInfo::bootUniqueId();
    return text.named && !text.host.isEmpty() && text.host == hostName() && !machineId.isEmpty() &&
           text.machineId == machineId && !bootId.isEmpty() && text.bootId == bootId;
}

// A file's bytes and status, read through one descriptor, so that a share answers for the file
// as it is now (a stat by name may come from its cache).
struct FileSeen
{
    QByteArray bytes;
    struct stat status = {};
};

// 0, or the error number.
int readFile(const QString &path, FileSeen &seen)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fstat(fd, &seen.status) != 0)
        error = errno;
    char buffer[4096];
    seen.bytes.clear();
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0 || seen.bytes.size() > 64 * 1024)
            break;
        seen.bytes.append(buffer, got);
    }
    ::close(fd);
    return error;
}

bool writeAll(int fd, const QByteArray &bytes, off_t at = 0)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), at + off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool linksUnsupported(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EXDEV || error == EMLINK;
}

// A file of this build's own beside the lock: what the lock is made from, in one step, and what
// tells the share's clock, as writing it sets its time.
class ClockFile
{
  public:
    ClockFile(QString path, QByteArray content)
        : m_path(std::move(path)), m_content(std::move(content))
    {
    }
    ~ClockFile() { remove(); }
    ClockFile(const ClockFile &) = delete;
    ClockFile &operator=(const ClockFile &) = delete;

    const QString &path() const { return m_path; }

    // Writes it again and returns the share's time of that write in nanoseconds, or the error
    // number negated.
    qint64 touch()
    {
        const int fd =
            ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return -errno;
        struct stat status = {};
        const bool done = writeAll(fd, m_content) &&
                          ::ftruncate(fd, off_t(m_content.size())) == 0 && ::fsync(fd) == 0 &&
                          ::fstat(fd, &status) == 0;
        const int error = errno;
        ::close(fd);
        m_made = true;
        return done ? nanoseconds(status.st_mtim) : -qint64(error);
    }

    void remove()
    {
        if (m_made)
            ::unlink(QFile::encodeName(m_path).constData());
        m_made = false;
    }

  private:
    QString m_path;
    QByteArray m_content;
    bool m_made = false;
};

enum class Made { Yes, Exists, Failed };

// Makes the lock file at path holding content, never one that does not say whose it is when links
// can be made (a link of a file already written); where they cannot, by an exclusive create.
Made makeLockFile(const QString &path, ClockFile &clock, const QByteArray &content, int &error)
{
    if (const qint64 made = clock.touch(); made < 0) {
        error = int(-made);
        return Made::Failed;
    }
    const QByteArray from = QFile::encodeName(clock.path());
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) == 0) {
        clock.remove();
        return Made::Yes;
    }
    error = errno;
    if (error == EEXIST)
        return Made::Exists;
    // A share may report a link that was made as failed (an answer lost and the request sent
    // again): two names on the file say it was.
    struct stat status = {};
    if (::stat(from.constData(), &status) == 0 && status.st_nlink == 2) {
        clock.remove();
        return Made::Yes;
    }
    if (!linksUnsupported(error))
        return Made::Failed;
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return error == EEXIST ? Made::Exists : Made::Failed;
    }
    // Until this is written and synced the lock says nothing; others judge it by its age alone.
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(to.constData());
        return Made::Failed;
    }
    return Made::Yes;
}

CatalogueLockHolder holderFrom(const QString &path, const QString &folder, const FileSeen &seen,
                               qint64 shareNow)
{
    CatalogueLockHolder holder;
    holder.catalogueFolder = folder;
    holder.lockFile = path;
    const LockFileText text = parse(seen.bytes);
    if (text.named) {
        holder.processId = text.processId;
        holder.program = text.program;
        holder.host = text.host;
        holder.token = text.token;
        holder.onThisHost = ofThisComputer(text);
    }
    if (shareNow > 0)
        holder.unrefreshedSeconds =
            std::max<qint64>(0, (shareNow - nanoseconds(seen.status.st_mtim)) / 1'000'000'000);
    return holder;
}

// A lock of this very computer whose process has ended.
bool goneFromThisComputer(const FileSeen &seen)
{
    const LockFileText text = parse(seen.bytes);
    return ofThisComputer(text) && !processRunning(text.processId, text.program);
}

// Any lock, whatever computer made it, that has gone unrefreshed past the limit by the share's
// clock. A share may show a file's time from its cache (sshfs for 20 s, NFS for up to a minute):
// see also Watched.
bool unrefreshedPastLimit(const FileSeen &seen, qint64 shareNow, const CatalogueLockTiming &timing)
{
    if (shareNow <= 0)
        return false;
    const qint64 unrefreshed = shareNow - nanoseconds(seen.status.st_mtim);
    return unrefreshed >=
           std::chrono::duration_cast<std::chrono::nanoseconds>(timing.staleAfter).count();
}

bool isStale(const FileSeen &seen, qint64 shareNow, const CatalogueLockTiming &timing)
{
    return goneFromThisComputer(seen) || unrefreshedPastLimit(seen, shareNow, timing);
}

// Removes the lock file while it still holds what `expected` says, under a lock of its own so
// that two builds taking over never remove each other's new lock. False when it was not removed.
bool removeLockFile(const QString &path, ClockFile &clock, const QByteArray &ownContent,
                    const std::function<bool(const FileSeen &)> &expected,
                    const CatalogueLockTiming &timing)
{
    const QString removing = path + QStringLiteral(".rmlock");
    int error = 0;
    Made made = makeLockFile(removing, clock, ownContent, error);
    if (made == Made::Exists) {
        // Held by a taker that died at it: it is held for a moment only.
        FileSeen seen;
        if (readFile(removing, seen) == 0 && isStale(seen, clock.touch(), timing))
            ::unlink(QFile::encodeName(removing).constData());
        made = makeLockFile(removing, clock, ownContent, error);
    }
    if (made != Made::Yes)
        return false;
    FileSeen seen;
    const int read = readFile(path, seen);
    const bool removed = read == ENOENT || (read == 0 && expected(seen) &&
                                            ::unlink(QFile::encodeName(path).constData()) == 0);
    FileSeen mine;
    if (readFile(removing, mine) == 0 && mine.bytes == ownContent)
        ::unlink(QFile::encodeName(removing).constData());
    return removed;
}

// What builds of this computer that are gone left of their clock files, and a lock for removing
// locks that a build killed at it left.
void removeLeftoversOfGoneBuilds(const QString &folder, ClockFile &clock,
                                 const CatalogueLockTiming &timing)
{
    const QString removing = folder + u'/' + CatalogueLock::fileName() + QStringLiteral(".rmlock");
    if (FileSeen seen; readFile(removing, seen) == 0 && isStale(seen, clock.touch(), timing))
        ::unlink(QFile::encodeName(removing).constData());
    clock.remove();
    const QString prefix = CatalogueLock::fileName() + u'.' + hostInNames() + u'-';
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("*.new")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QStringView rest = QStringView(name).mid(prefix.size());
        bool isNumber = false;
        const qint64 pid = rest.left(rest.indexOf(u'.')).toLongLong(&isNumber);
        if (isNumber && pid > 0 && pid != QCoreApplication::applicationPid() &&
            pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) == -1 &&
            errno == ESRCH)
            QFile::remove(folder + u'/' + name);
    }
}

// How long a waiting build has seen the lock file's bytes stay the same. A share that shows an
// old time from its cache still shows a live holder's refreshes in the bytes, which are read anew
// at each open: a lock is taken over as stale only once they stood still for two refreshes.
class Watched
{
  public:
    bool stillForLong(const QByteArray &bytes, const CatalogueLockTiming &timing)
    {
        const auto now = sinceBoot();
        if (!m_since || bytes != m_bytes) {
            m_bytes = bytes;
            m_since = now;
        }
        return now - *m_since >= 2 * timing.refreshEvery;
    }

  private:
    QByteArray m_bytes;
    std::optional<std::chrono::nanoseconds> m_since;
};

Error lockedError(const CatalogueLockHolder &holder, const CatalogueLockTiming &timing)
{
    QString message = holder.description() + QStringLiteral(" Nothing was changed; try again when "
                                                            "that update has finished.");
    if (!holder.onThisHost) {
        message +=
            QStringLiteral(" If it has stopped (the computer was switched off or lost the "
                           "library, or the program stopped), its lock is taken over once "
                           "it has gone unrefreshed for %1.")
                .arg(duration(
                    std::chrono::duration_cast<std::chrono::seconds>(timing.staleAfter).count()));
    }
    return Error{message, Error::Kind::Locked};
}

QByteArray lockContent(const QByteArray &token, qint64 refreshes)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
           hostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n' + token + '\n' +
           QByteArray::number(refreshes).rightJustified(counterWidth, '0') + '\n';
}

QByteArray newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

QString CatalogueLockHolder::description() const
{
    QString text;
    if (processId > 0) {
        text = QStringLiteral("The catalogue in %1 is being updated by %2 (process %3) on %4")
                   .arg(native(catalogueFolder),
                        program.isEmpty() ? QStringLiteral("a program") : program,
                        QString::number(processId),
                        host.isEmpty() ? QStringLiteral("an unnamed computer") : host);
        if (unrefreshedSeconds >= 0)
            text += QStringLiteral("; its lock was last refreshed %1 ago")
                        .arg(duration(unrefreshedSeconds));
    } else {
        text =
            QStringLiteral("The catalogue in %1 is locked by %2, which does not say who holds it")
                .arg(native(catalogueFolder), native(lockFile));
        if (unrefreshedSeconds >= 0)
            text += QStringLiteral("; it was written %1 ago").arg(duration(unrefreshedSeconds));
    }
    return text + u'.';
}

bool CatalogueLockHolder::sameHolderAs(const CatalogueLockHolder &other) const
{
    if (!token.isEmpty() || !other.token.isEmpty())
        return token == other.token;
    return host == other.host && processId == other.processId && program == other.program;
}

CatalogueLockTiming CatalogueLockTiming::current()
{
    CatalogueLockTiming timing;
    bool isNumber = false;
    const int refreshMs = qEnvironmentVariableIntValue("SKALVOR_LOCK_REFRESH_MS", &isNumber);
    if (isNumber && refreshMs > 0) {
        timing.refreshEvery = std::chrono::milliseconds(refreshMs);
        timing.staleAfter = 12 * timing.refreshEvery;
    }
    return timing;
}

QString CatalogueLock::fileName()
{
    return LibraryLayout::catalogueFileName() + QStringLiteral(".lock");
}

Result<std::shared_ptr<CatalogueLock>> CatalogueLock::take(const QString &catalogueFolder,
                                                           const CatalogueLockWait &wait)
{
    if (std::error_code failed; !std::filesystem::create_directories(
                                    QFile::encodeName(catalogueFolder).toStdString(), failed) &&
                                failed) {
        return Error{
            QStringLiteral("Cannot create the folder %1 for the catalogue (%2). Check "
                           "that the library is mounted and that you may write to it.")
                .arg(native(catalogueFolder), QString::fromLocal8Bit(failed.message().c_str()))};
    }
    const CatalogueLockTiming timing = CatalogueLockTiming::current();
    const QString path = catalogueFolder + u'/' + fileName();
    const QByteArray token = newToken();
    const QByteArray content = lockContent(token, 0);
    ClockFile clock(path + u'.' + hostInNames() + u'-' +
                        QString::number(QCoreApplication::applicationPid()) + u'.' +
                        QString::fromLatin1(token.left(8)) + QStringLiteral(".new"),
                    content);
    std::optional<CatalogueLockHolder> takeOverFrom = wait.takeOverFrom;
    std::optional<CatalogueLockHolder> tookOverFrom;
    Watched watched;
    for (;;) {
        int error = 0;
        const Made made = makeLockFile(path, clock, content, error);
        if (made == Made::Yes) {
            clock.remove();
            removeLeftoversOfGoneBuilds(catalogueFolder, clock, timing);
            std::shared_ptr<CatalogueLock> lock(new CatalogueLock(path, content, timing));
            lock->m_tookOverFrom = std::move(tookOverFrom);
            return lock;
        }
        if (made == Made::Failed) {
            const bool permission = error == EACCES || error == EPERM || error == EROFS;
            return Error{QStringLiteral("Cannot create the lock file %1 (%2), so the catalogue "
                                        "cannot be updated. Check that the library is mounted and "
                                        "that you may write to %3.")
                             .arg(native(path),
                                  permission ? QStringLiteral("no permission")
                                             : QString::fromLocal8Bit(std::strerror(error)),
                                  native(catalogueFolder))};
        }
        const qint64 shareNow = clock.touch();
        FileSeen seen;
        if (readFile(path, seen) == ENOENT)
            continue; // let go of meanwhile
        const CatalogueLockHolder holder = holderFrom(path, catalogueFolder, seen, shareNow);
        if (takeOverFrom && holder.sameHolderAs(*takeOverFrom)) {
            const CatalogueLockHolder agreed = *std::exchange(takeOverFrom, std::nullopt);
            const auto stillTheirs = [&](const FileSeen &now) {
                CatalogueLockHolder current = holderFrom(path, catalogueFolder, now, shareNow);
                return current.sameHolderAs(agreed);
            };
            if (!removeLockFile(path, clock, content, stillTheirs, timing)) {
                return Error{holder.description() +
                                 QStringLiteral(" It cannot be taken over: its lock file %1 "
                                                "could not be removed. Wait for it to finish.")
                                     .arg(native(path)),
                             Error::Kind::Locked};
            }
            continue; // the person knows
        }
        const bool unrefreshed = unrefreshedPastLimit(seen, shareNow, timing);
        const bool stillForLong = watched.stillForLong(seen.bytes, timing);
        if (goneFromThisComputer(seen) || (unrefreshed && stillForLong)) {
            // Removed only while it is the very file judged: a refresh since changes it.
            const auto unchanged = [&](const FileSeen &now) {
                return now.bytes == seen.bytes &&
                       nanoseconds(now.status.st_mtim) == nanoseconds(seen.status.st_mtim);
            };
            if (removeLockFile(path, clock, content, unchanged, timing)) {
                qWarning().noquote() << QStringLiteral("Took over the catalogue's lock, which had "
                                                       "gone stale: %1")
                                            .arg(holder.description());
                tookOverFrom = holder;
                continue;
            }
        }
        if (wait.cancelled && wait.cancelled->load())
            return Error{QString(), Error::Kind::Cancelled};
        // A lock that looks stale is watched a little longer, whoever asked to wait, and taken
        // over without asking anyone once it stays as it is.
        const bool waitOn = wait.whileHeld && wait.whileHeld(holder);
        if (!waitOn && !unrefreshed)
            return lockedError(holder, timing);
        for (auto waited = std::chrono::milliseconds(0); waited < waitStep;
             waited += std::chrono::milliseconds(50)) {
            if (wait.cancelled && wait.cancelled->load())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

CatalogueLock::CatalogueLock(QString path, const QByteArray &content, CatalogueLockTiming timing)
    : m_path(std::move(path)), m_identity(content.chopped(counterWidth + 1)), m_timing(timing),
      m_refreshed(sinceBoot())
{
    m_refresher = std::thread([this] { refreshWhileHeld(); });
}

CatalogueLock::~CatalogueLock()
{
    release();
}

void CatalogueLock::refreshWhileHeld()
{
    std::unique_lock guard(m_mutex);
    while (m_held && !m_lost) {
        if (m_wake.wait_for(guard, m_timing.refreshEvery, [this] { return !m_held; }))
            return;
        guard.unlock();
        const bool refreshed = refreshOnce();
        guard.lock();
        if (refreshed)
            m_refreshed = sinceBoot();
    }
}

bool CatalogueLock::refreshOnce()
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            std::lock_guard guard(m_mutex);
            m_lost = true;
            m_lostSeen = true;
        }
        return false;
    }
    QByteArray now(int(m_identity.size()), '\0');
    const ssize_t got = ::pread(fd, now.data(), size_t(now.size()), 0);
    if (got < 0) {
        ::close(fd);
        return false;
    }
    now.truncate(got);
    if (now != m_identity) {
        ::close(fd);
        std::lock_guard guard(m_mutex);
        m_lost = true;
        m_lostSeen = true;
        return false;
    }
    const QByteArray counter =
        QByteArray::number(m_refreshes + 1).rightJustified(counterWidth, '0');
    // Writing moves the file's time on the share's clock, which is what others judge it by.
    const bool written = writeAll(fd, counter, off_t(m_identity.size())) && ::fsync(fd) == 0;
    ::close(fd);
    if (written)
        ++m_refreshes;
    return written;
}

Result<void> CatalogueLock::confirm() const
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_held)
            return Error{QStringLiteral("The catalogue's lock %1 was let go of already; nothing "
                                        "was written.")
                             .arg(native(m_path)),
                         Error::Kind::Locked};
        const auto unrefreshed = sinceBoot() - m_refreshed;
        if (!m_lost && unrefreshed > m_timing.staleAfter / 2) {
            return Error{
                QStringLiteral("The catalogue's lock %1 could not be kept fresh for %2 (the "
                               "library stopped answering, or the computer slept), so another "
                               "computer may have taken it over. Nothing was written; update "
                               "the catalogue again.")
                    .arg(
                        native(m_path),
                        duration(
                            std::chrono::duration_cast<std::chrono::seconds>(unrefreshed).count())),
                Error::Kind::Locked};
        }
    }
    FileSeen seen;
    const int read = readFile(m_path, seen);
    if (read == 0 && seen.bytes.startsWith(m_identity))
        return {};
    if (read != 0 && read != ENOENT) {
        return Error{QStringLiteral("Cannot read the catalogue's lock %1 (%2); nothing was "
                                    "written. Check that the library is mounted, then update the "
                                    "catalogue again.")
                         .arg(native(m_path), QString::fromLocal8Bit(std::strerror(read))),
                     Error::Kind::Locked};
    }
    QString now = QStringLiteral("it is gone");
    if (read == 0) {
        const CatalogueLockHolder holder = holderFrom(m_path, QFileInfo(m_path).path(), seen, 0);
        now = holder.processId > 0
                  ? QStringLiteral("it now names %1 (process %2) on %3")
                        .arg(holder.program, QString::number(holder.processId), holder.host)
                  : QStringLiteral("it now names nobody");
    }
    return Error{QStringLiteral("Another build took over the catalogue's lock %1 (%2). Nothing "
                                "was written; update the catalogue again when that build has "
                                "finished.")
                     .arg(native(m_path), now),
                 Error::Kind::Locked};
}

void CatalogueLock::release()
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_held)
            return;
        m_held = false;
    }
    m_wake.notify_all();
    if (m_refresher.joinable() && m_refresher.get_id() != std::this_thread::get_id())
        m_refresher.join();
    // While the lock is still this build's: no other build can have made a file of its name.
    QString ownFile;
    {
        std::lock_guard guard(m_mutex);
        ownFile = std::exchange(m_ownFile, QString());
    }
    if (!ownFile.isEmpty())
        QFile::remove(ownFile);
    // A lock left unrefreshed too long may be another's by now; it is left to go stale.
    {
        std::lock_guard guard(m_mutex);
        if (m_lost || sinceBoot() - m_refreshed > m_timing.staleAfter / 2)
            return;
    }
    FileSeen seen;
    if (readFile(m_path, seen) == 0 && seen.bytes.startsWith(m_identity))
        ::unlink(QFile::encodeName(m_path).constData());
}

void CatalogueLock::removeOnRelease(const QString &path)
{
    std::lock_guard guard(m_mutex);
    m_ownFile = path;
}

bool CatalogueLock::held() const
{
    std::lock_guard guard(m_mutex);
    return m_held;
}
