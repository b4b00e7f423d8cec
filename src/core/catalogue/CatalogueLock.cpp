// CatalogueLock: the catalogue's lock file, who holds it, and taking it over from a build that is
// gone.
#include "catalogue/CatalogueLock.h"

#include "library/LibraryLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long each try waits for the holder to let go before the caller hears of it again.
constexpr int waitStepMs = 500;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString duration(qint64 seconds)
{
    const auto count = [](qint64 n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    if (seconds < 60)
        return QStringLiteral("less than a minute");
    if (seconds < 2 * 60 * 60)
        return count(seconds / 60, "minute", "minutes");
    if (seconds < 2 * 24 * 60 * 60)
        return count(seconds / (60 * 60), "hour", "hours");
    return count(seconds / (24 * 60 * 60), "day", "days");
}

// Whether a process on this host still runs this program, as QLockFile tells: a process that has
// ended but not been reaped runs nothing, and one of another user, whose program cannot be seen,
// counts as running.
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

// What a lock file says, in QLockFile's lines: process id, program, host name, and since Qt 5.10
// the machine's and the boot's ids.
struct LockFileText
{
    bool named = false; // it names its holder
    qint64 processId = 0;
    QString program;
    QString host;
    QByteArray machineId;
    QByteArray bootId;
};

LockFileText readLockFile(const QString &path)
{
    LockFileText text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return text;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 4) // three lines and the end of the last
        return text;
    bool isNumber = false;
    text.processId = lines.at(0).toLongLong(&isNumber);
    text.named = isNumber && text.processId > 0;
    text.program = QString::fromUtf8(lines.at(1));
    text.host = QString::fromUtf8(lines.at(2));
    text.machineId = lines.value(3);
    text.bootId = lines.value(4);
    return text;
}

// As QLockFile tells its own host: by the machine's id where both sides know it, else by name,
// so that two computers that share a name are still told apart.
bool onThisHost(const LockFileText &text)
{
    const QByteArray machineId = QSysInfo::machineUniqueId();
    if (!text.machineId.isEmpty() && !machineId.isEmpty())
        return text.machineId == machineId;
    return text.host == QSysInfo::machineHostName();
}

// A holder on this host that is gone: the host was started again since, or its process ended.
bool goneFromThisHost(const LockFileText &text)
{
    if (!text.named || !onThisHost(text))
        return false;
    if (!text.bootId.isEmpty() && text.bootId != QSysInfo::bootUniqueId())
        return true;
    return !processRunning(text.processId, text.program);
}

std::optional<CatalogueLockHolder> holderOf(const QString &path, const QString &folder,
                                            LockFileText &text)
{
    CatalogueLockHolder holder;
    holder.catalogueFolder = folder;
    holder.lockFile = path;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt; // let go of meanwhile
    const QDateTime since = info.lastModified().toUTC();
    if (since.isValid())
        holder.ageSeconds = std::max<qint64>(0, since.secsTo(QDateTime::currentDateTimeUtc()));
    // A lock file that does not say who holds it (cut short by a full disk) is named as such, and
    // is nobody's on this host.
    text = readLockFile(path);
    if (text.named) {
        holder.processId = text.processId;
        holder.program = text.program;
        holder.host = text.host;
        holder.onThisHost = onThisHost(text);
    }
    return holder;
}

// QLockFile removes a lock only while it holds flock() on it, so that a live holder's lock is never
// removed; some shares refuse flock() (NFS without its lock service, some SMB mounts), and there a
// stale lock would stay for ever. Then the lock file still naming the holder is proof enough.
bool removeLockOf(const QString &path, const CatalogueLockHolder &holder,
                  bool onlyWhenProvenGone = false)
{
    // As QLockFile does, so that two takers never remove each other's new lock.
    QLockFile removing(path + QStringLiteral(".rmlock"));
    if (!removing.tryLock())
        return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    bool removable = flocked || (errno != EWOULDBLOCK && !onlyWhenProvenGone);
    struct stat opened, named;
    removable = removable && ::fstat(fd, &opened) == 0 && ::stat(name.constData(), &named) == 0 &&
                opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
    if (removable) {
        const LockFileText now = readLockFile(path);
        removable = now.named ? now.processId == holder.processId && now.host == holder.host &&
                                    now.program == holder.program
                              : holder.processId == 0;
    }
    removable = removable && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removable;
}

Error lockedError(const CatalogueLockHolder &holder)
{
    QString message = holder.description() + QStringLiteral(" Nothing was changed; try again when "
                                                            "that update has finished.");
    if (!holder.onThisHost) {
        message += QStringLiteral(" If it has stopped (the computer was switched off or lost the "
                                  "library, or the program stopped), remove the lock file %1 and "
                                  "try again.")
                       .arg(native(holder.lockFile));
    }
    return Error{message, Error::Kind::Locked};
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
    } else {
        text =
            QStringLiteral("The catalogue in %1 is locked by %2, which does not say who holds it")
                .arg(native(catalogueFolder), native(lockFile));
    }
    if (ageSeconds >= 0)
        text += QStringLiteral(", for %1").arg(duration(ageSeconds));
    return text + u'.';
}

bool CatalogueLockHolder::sameHolderAs(const CatalogueLockHolder &other) const
{
    return host == other.host && processId == other.processId && program == other.program;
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
    const QString path = catalogueFolder + u'/' + fileName();
    auto file = std::make_unique<QLockFile>(path);
    // A build may run for many minutes and a holder on another host cannot be seen from here: age
    // alone never makes a lock stale. A dead holder on this host still does.
    file->setStaleLockTime(0);
    std::optional<CatalogueLockHolder> takeOverFrom = wait.takeOverFrom;
    int waitMs = 0;
    bool unnamedBefore = false; // the lock was found unnamed on the try before this one
    for (;;) {
        if (file->tryLock(waitMs))
            return std::shared_ptr<CatalogueLock>(new CatalogueLock(std::move(file)));
        waitMs = waitStepMs;
        if (file->error() != QLockFile::LockFailedError) {
            const bool permission = file->error() == QLockFile::PermissionError;
            return Error{QStringLiteral("Cannot create the lock file %1%2, so the catalogue cannot "
                                        "be updated. Check that the library is mounted and that "
                                        "you may write to %3.")
                             .arg(native(path),
                                  permission ? QStringLiteral(" (no permission)") : QString(),
                                  native(catalogueFolder))};
        }
        LockFileText text;
        const std::optional<CatalogueLockHolder> holder = holderOf(path, catalogueFolder, text);
        if (!holder) {
            waitMs = 0;
            continue;
        }
        if (takeOverFrom && holder->sameHolderAs(*takeOverFrom)) {
            takeOverFrom.reset();
            if (removeLockOf(path, *holder)) {
                waitMs = 0;
                continue;
            }
            return Error{holder->description() +
                             QStringLiteral(" It cannot be taken over: that process still holds "
                                            "the lock file %1. Wait for it to finish.")
                                 .arg(native(path)),
                         Error::Kind::Locked};
        }
        // Where flock() is refused QLockFile cannot remove a dead holder's lock itself.
        if (goneFromThisHost(text) && removeLockOf(path, *holder)) {
            waitMs = 0;
            continue;
        }
        // QLockFile locks its file with flock() right after making it, and writes its name next:
        // a lock still unnamed half a second later that nobody holds was made by a build killed
        // in between. Where flock() cannot prove that, the person is asked as before.
        if (!text.named && unnamedBefore && removeLockOf(path, *holder, true)) {
            unnamedBefore = false;
            waitMs = 0;
            continue;
        }
        unnamedBefore = !text.named;
        if (wait.cancelled && wait.cancelled->load())
            return Error{QString(), Error::Kind::Cancelled};
        if (!wait.whileHeld || !wait.whileHeld(*holder))
            return lockedError(*holder);
    }
}

CatalogueLock::CatalogueLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}

CatalogueLock::~CatalogueLock()
{
    release();
}

void CatalogueLock::release()
{
    std::lock_guard guard(m_mutex);
    // While the lock is still held: no other build of this process can have made a file of the
    // same name meanwhile.
    if (!m_ownFile.isEmpty()) {
        QFile::remove(m_ownFile);
        m_ownFile.clear();
    }
    if (m_file)
        m_file->unlock();
}

void CatalogueLock::removeOnRelease(const QString &path)
{
    std::lock_guard guard(m_mutex);
    m_ownFile = path;
}

bool CatalogueLock::held() const
{
    std::lock_guard guard(m_mutex);
    return m_file && m_file->isLocked();
}
