// CatalogueLock: one build at a time writes a library's catalogue, from this computer or any other
// that reaches the library. The lock is a file beside the catalogue that names the host and the
// process holding it (QLockFile's format). A lock left by a crashed build on this host is taken
// over; one from another host never is by age alone, only when the person says so.
#pragma once

#include "files/Result.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QLockFile;

// Who holds a catalogue's lock, as its lock file says.
struct CatalogueLockHolder
{
    QString catalogueFolder; // the folder the catalogue and its lock are in
    QString lockFile;
    QString host;           // empty when the lock file does not say
    qint64 processId = 0;   // 0 when the lock file does not say
    QString program;        // the program's file name, such as skalvor-catalogue
    qint64 ageSeconds = -1; // since the lock was taken, by the lock file's time; -1 when unknown
    bool onThisHost = false;

    // "The catalogue in FOLDER is being updated by PROGRAM (process N) on HOST, for 3 minutes."
    QString description() const;
    // The same lock: taken by the same process on the same host.
    bool sameHolderAs(const CatalogueLockHolder &other) const;
};

// What to do while another build holds the lock.
struct CatalogueLockWait
{
    // Called on the waiting thread each time the lock is found held, about twice a second, with
    // its holder as it stands; false gives up. Unset: give up at once.
    std::function<bool(const CatalogueLockHolder &)> whileHeld;
    const std::atomic<bool> *cancelled = nullptr;
    // A holder the person chose to take the lock from: its lock file is removed while it still
    // names that holder, unless the holder is seen to be alive (a lock on the file is held).
    std::optional<CatalogueLockHolder> takeOverFrom;
};

class CatalogueLock
{
  public:
    // Takes the lock of the catalogue in catalogueFolder, making the folder when missing. Blocks
    // while it waits: never call it on the event thread. Fails with Error::Kind::Locked naming the
    // holder when the wait gives up, with Error::Kind::Cancelled when cancelled.
    static Result<std::shared_ptr<CatalogueLock>> take(const QString &catalogueFolder,
                                                       const CatalogueLockWait &wait = {});
    static QString fileName(); // the lock file's name in the catalogue's folder

    ~CatalogueLock(); // releases the lock when still held
    // Removes the lock file; does nothing when released already. It touches the library's disk.
    void release();
    bool held() const;
    // A file of this build's own, named after its host and process (the new catalogue while it is
    // written), that release() removes before the lock file: a scan dropped without being written
    // leaves nothing behind. An empty path forgets it (once it was renamed into place).
    void removeOnRelease(const QString &path);

    CatalogueLock(const CatalogueLock &) = delete;
    CatalogueLock &operator=(const CatalogueLock &) = delete;

  private:
    explicit CatalogueLock(std::unique_ptr<QLockFile> file);
    mutable std::mutex m_mutex;
    std::unique_ptr<QLockFile> m_file;
    QString m_ownFile;
};
