// Conditions: what the test file system does to each request (a delay, a hang, EIO, a root that
// looks empty) and how many requests of each kind it has had, changed while mounted.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

enum class Kind {
    lookup,
    forget,
    getattr,
    setattr,
    readlink,
    mknod,
    mkdir,
    unlink,
    rmdir,
    symlink,
    rename,
    link,
    open,
    read,
    write,
    flush,
    release,
    fsync,
    opendir,
    readdir,
    releasedir,
    statfs,
    access,
    create,
};
inline constexpr int kindCount = static_cast<int>(Kind::create) + 1;

// Whether PATH is PREFIX or lies under it, by whole names; "" is over everything.
bool isAtOrUnder(const std::string &path, const std::string &prefix);

class Conditions
{
  public:
    explicit Conditions(int delayMs);

    // Held by a handler from its start to its reply: counts the request, keeps it in flight,
    // waits out a hang and then the delay.
    class Request
    {
      public:
        Request(Conditions &conditions, Kind kind);
        ~Request();
        Request(const Request &) = delete;
        Request &operator=(const Request &) = delete;

        // The error the request answers instead of doing its work (0: none). The path is relative
        // to SOURCE, "" for its root.
        int failure(const std::string &path) const;

      private:
        Conditions &m_conditions;
        Kind m_kind;
    };

    // A request that is never answered (forget) is counted, but neither delayed nor in flight.
    void count(Kind kind);

    void setDelay(int ms);
    void hang();
    void release();
    // Every request at PREFIX or under it answers EIO; "" means every request.
    void failWithEio(const std::string &prefix);
    void stopFailing();
    void setEmpty(bool empty);
    bool empty() const;
    std::optional<std::string> eioPrefix() const;

    // Lines "kind N", "in-flight N", "in-flight kind N" for each kind now in flight, and
    // "max-in-flight N".
    std::string counts() const;
    void resetCounts();
    // Waits until at least N requests (of KIND, if given) are in flight; false after the timeout.
    // Gives the figure reached.
    bool waitForInFlight(int n, std::optional<Kind> kind, std::chrono::milliseconds timeout,
                         int &reached);
    static std::optional<Kind> kindNamed(const std::string &name);

    // Safe from a signal handler: hung requests go on, so that the loop can end.
    void stop() { m_stopping = true; }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released; // a hang released, a delay changed
    std::condition_variable m_inFlightChanged;
    std::atomic<bool> m_stopping{false};
    int m_delayMs;
    bool m_hanging = false;
    std::optional<std::string> m_eioPrefix;
    bool m_empty = false;
    std::array<std::uint64_t, kindCount> m_counts{};
    int m_inFlight = 0;
    std::array<int, kindCount> m_inFlightOfKind{};
    int m_maxInFlight = 0;
};
