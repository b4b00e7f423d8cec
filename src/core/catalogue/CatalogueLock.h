// CatalogueLock: one build at a time writes a library's catalogue, from this computer or any other
// that reaches the library through a share. The lock is a file beside the catalogue, made whole in
// one step, that names its holder and a random token; the holder rewrites it every few seconds
// while it works. Another computer's lock is stale only once it has gone unrefreshed for far
// longer than that, as the share's own clock tells; a fresh one is taken over only when the person
// says so. Process ids and flock() are trusted only for a lock of this very computer and boot.
#pragma once

#include "files/Result.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Who holds a catalogue's lock, as its lock file says.
struct CatalogueLockHolder
{
    QString catalogueFolder; // the folder the catalogue and its lock are in
    QString lockFile;
    QString host;         // empty when the lock file does not say
    qint64 processId = 0; // 0 when the lock file does not say
    QString program;      // the program's file name, such as skalvor-catalogue
    QByteArray token;     // the holder's own random token; empty in locks of older versions
    // Since the lock file was last written, by the share's clock; -1 when unknown.
    qint64 unrefreshedSeconds = -1;
    // The same host name, machine id and boot id as this computer's: its process can be seen.
    bool onThisHost = false;

    // "The catalogue in FOLDER is being updated by PROGRAM (process N) on HOST; its lock was
    // last refreshed 5 seconds ago."
    QString description() const;
    // The same lock: the same token, or for a lock without one, the same process on the same host.
    bool sameHolderAs(const CatalogueLockHolder &other) const;
};

// What to do while another build holds the lock.
struct CatalogueLockWait
{
    // Called on the waiting thread each time the lock is found held, about twice a second, with
    // its holder as it stands; false gives up. Unset: give up at once.
    std::function<bool(const CatalogueLockHolder &)> whileHeld;
    const std::atomic<bool> *cancelled = nullptr;
    // A holder the person chose to take the lock from, fresh or not: its lock file is removed
    // while it still names that holder.
    std::optional<CatalogueLockHolder> takeOverFrom;
};

// How often a holder refreshes its lock, and how long unrefreshed makes a lock stale.
struct CatalogueLockTiming
{
    std::chrono::milliseconds refreshEvery{5000};
    // Well above a share's attribute cache (sshfs keeps a file's times for 20 s) and a slow
    // write, so that a live holder never looks stale.
    std::chrono::milliseconds staleAfter{60000};

    // The default, or a shorter one for tests from SKALVOR_LOCK_REFRESH_MS (stale after 12 of
    // those periods).
    static CatalogueLockTiming current();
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
    // Stops refreshing and removes the lock file if it is still this lock's; does nothing when
    // released already. It touches the library's disk.
    void release();
    bool held() const;
    // Right before the catalogue is replaced: fails, naming why, when the lock file no longer
    // names this lock or it could not be refreshed in time (the share went away, the computer
    // slept), as another computer may have taken it over meanwhile. It reads the lock file.
    Result<void> confirm() const;
    // The lock file was found to name another build: whatever this build does now is wasted.
    bool lost() const { return m_lostSeen.load(std::memory_order_relaxed); }
    // The stale lock this one replaced without asking anyone, to be named to the person.
    const std::optional<CatalogueLockHolder> &tookOverFrom() const { return m_tookOverFrom; }
    // A file of this build's own, named after its host and process (the new catalogue while it is
    // written), that release() removes before the lock file: a scan dropped without being written
    // leaves nothing behind. An empty path forgets it (once it was renamed into place).
    void removeOnRelease(const QString &path);

    CatalogueLock(const CatalogueLock &) = delete;
    CatalogueLock &operator=(const CatalogueLock &) = delete;

  private:
    CatalogueLock(QString path, const QByteArray &content, CatalogueLockTiming timing);
    void refreshWhileHeld();
    bool refreshOnce();

    const QString m_path;
    const QByteArray m_identity; // what the lock file holds before its count of refreshes
    qint64 m_refreshes = 0;      // the refresher's own
    const CatalogueLockTiming m_timing;
    std::optional<CatalogueLockHolder> m_tookOverFrom;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = true;
    bool m_lost = false;
    std::atomic<bool> m_lostSeen{false};  // m_lost, for readers that must not wait
    std::chrono::nanoseconds m_refreshed; // since boot, sleep included
    QString m_ownFile;
    std::thread m_refresher;
};
