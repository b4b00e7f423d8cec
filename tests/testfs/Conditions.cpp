// Conditions: the delay, hang, EIO and empty states, and the request counts.
#include "Conditions.h"

#include <algorithm>
#include <cerrno>

namespace {

// Holds each request for as long as the current delay or hang demands, then tells it which error,
// if any, to answer with. A Request is counted and made to wait in its constructor, and leaves the
// in-flight tallies in its destructor; control calls can change the conditions meanwhile. They
// share one mutex, with one condition variable to wake held requests and another to wake
// waitForInFlight. The names below are indexed by the value of Kind, so their order must match
// that enumeration.
constexpr std::array<const char *, kindCount> kindNames = {
    "lookup",  "forget",  "getattr", "setattr", "readlink",   "mknod",  "mkdir",  "unlink",
    "rmdir",   "symlink", "rename",  "link",    "open",       "read",   "write",  "flush",
    "release", "fsync",   "opendir", "readdir", "releasedir", "statfs", "access", "create",
};

} // namespace

bool isAtOrUnder(const std::string &path, const std::string &prefix)
{
    if (prefix.empty() || path == prefix)
        return true;
    // The slash keeps the match to whole path components: prefix "A" covers "A/1" but not "AB".
    // The size test comes first so that the index stays inside the path.
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path[prefix.size()] == '/';
}

Conditions::Conditions(int delayMs) : m_delayMs(delayMs) {}

Conditions::Request::Request(Conditions &conditions, Kind kind)
    : m_conditions(conditions), m_kind(kind)
{
    std::unique_lock lock(conditions.m_mutex);
    // Counting comes before the wait, so that a request held by a hang already shows in counts()
    // and can satisfy waitForInFlight.
    ++conditions.m_counts[static_cast<std::size_t>(kind)];
    ++conditions.m_inFlight;
    ++conditions.m_inFlightOfKind[static_cast<std::size_t>(kind)];
    if (conditions.m_inFlight > conditions.m_maxInFlight)
        conditions.m_maxInFlight = conditions.m_inFlight;
    conditions.m_inFlightChanged.notify_all();
    // In slices of at most 50 ms, so that a signal (which cannot notify) still ends the wait.
    using Clock = std::chrono::steady_clock;
    constexpr auto slice = std::chrono::milliseconds(50);
    auto waitingSince = Clock::now();
    while (!conditions.m_stopping) {
        if (conditions.m_hanging) {
            conditions.m_released.wait_for(lock, slice);
            // The delay starts afresh after a hang: with a delay of 200 ms, a released request
            // still waits about 200 ms more.
            waitingSince = Clock::now();
            continue;
        }
        // Worked out anew on each pass, so setDelay also reaches requests already waiting: one 300
        // ms into a 1000 ms delay leaves at once when the delay becomes 200.
        const auto due = waitingSince + std::chrono::milliseconds(conditions.m_delayMs);
        const auto now = Clock::now();
        if (now >= due)
            break;
        conditions.m_released.wait_until(lock, std::min(due, now + slice));
    }
}

Conditions::Request::~Request()
{
    std::lock_guard lock(m_conditions.m_mutex);
    --m_conditions.m_inFlight;
    --m_conditions.m_inFlightOfKind[static_cast<std::size_t>(m_kind)];
    m_conditions.m_inFlightChanged.notify_all();
}

int Conditions::Request::failure(const std::string &path) const
{
    std::lock_guard lock(m_conditions.m_mutex);
    if (m_conditions.m_eioPrefix && isAtOrUnder(path, *m_conditions.m_eioPrefix))
        return EIO;
    // The empty path is spared, and EIO, tested earlier, wins where both conditions apply.
    if (m_conditions.m_empty && !path.empty())
        return ENOENT;
    return 0;
}

void Conditions::count(Kind kind)
{
    std::lock_guard lock(m_mutex);
    ++m_counts[static_cast<std::size_t>(kind)];
}

void Conditions::setDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_delayMs = ms;
    m_released.notify_all();
}

void Conditions::hang()
{
    std::lock_guard lock(m_mutex);
    // Needs no notification: a request sitting out its delay sees the flag when it next wakes,
    // before it can leave.
    m_hanging = true;
}

void Conditions::release()
{
    std::lock_guard lock(m_mutex);
    m_hanging = false;
    m_released.notify_all();
}

void Conditions::failWithEio(const std::string &prefix)
{
    std::lock_guard lock(m_mutex);
    m_eioPrefix = prefix;
}

void Conditions::stopFailing()
{
    std::lock_guard lock(m_mutex);
    m_eioPrefix.reset();
}

void Conditions::setEmpty(bool empty)
{
    std::lock_guard lock(m_mutex);
    m_empty = empty;
}

bool Conditions::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_empty;
}

std::optional<std::string> Conditions::eioPrefix() const
{
    std::lock_guard lock(m_mutex);
    return m_eioPrefix;
}

std::string Conditions::counts() const
{
    std::lock_guard lock(m_mutex);
    std::string lines;
    for (int kind = 0; kind < kindCount; ++kind) {
        lines += kindNames[static_cast<std::size_t>(kind)];
        lines += ' ' + std::to_string(m_counts[static_cast<std::size_t>(kind)]) + '\n';
    }
    lines += "in-flight " + std::to_string(m_inFlight) + '\n';
    for (int kind = 0; kind < kindCount; ++kind) {
        if (const int inFlight = m_inFlightOfKind[static_cast<std::size_t>(kind)]) {
            lines += std::string("in-flight ") + kindNames[static_cast<std::size_t>(kind)];
            lines += ' ' + std::to_string(inFlight) + '\n';
        }
    }
    lines += "max-in-flight " + std::to_string(m_maxInFlight) + '\n';
    return lines;
}

void Conditions::resetCounts()
{
    std::lock_guard lock(m_mutex);
    m_counts = {};
    // Requests still in flight carry over, so the maximum restarts from their number; zero would
    // be too low while some are held.
    m_maxInFlight = m_inFlight;
}

bool Conditions::waitForInFlight(int n, std::optional<Kind> kind, std::chrono::milliseconds timeout,
                                 int &reached)
{
    std::unique_lock lock(m_mutex);
    const auto inFlight = [&] {
        return kind ? m_inFlightOfKind[static_cast<std::size_t>(*kind)] : m_inFlight;
    };
    const bool met = m_inFlightChanged.wait_for(lock, timeout, [&] { return inFlight() >= n; });
    // Read under the same lock as the test, and set on a timeout too, so the caller learns how far
    // the number got.
    reached = inFlight();
    return met;
}

std::optional<Kind> Conditions::kindNamed(const std::string &name)
{
    for (int kind = 0; kind < kindCount; ++kind) {
        if (name == kindNames[static_cast<std::size_t>(kind)])
            return static_cast<Kind>(kind);
    }
    return std::nullopt;
}
