// Error and Result: a failure carries a message a user can act on and its kind; the window decides
// how to show it. A Result is true on success.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

struct Error
{
    // What kind of failure it was, for callers that act on one kind and pass the others on.
    enum class Kind {
        Failed,        // anything not singled out below
        Missing,       // a file or folder that should be there is not
        Cancelled,     // the person stopped it; nothing was changed
        Refused,       // it looked wrong to go on (it would replace a catalogue with much less)
        CommandFailed, // a program that was started ended in failure; the message is its own
        Locked,        // another program holds the lock on it now; nothing was changed
        Inconsistent,  // it does not hold what it recorded of itself; only starting afresh helps
    };
    QString message;
    Kind kind = Kind::Failed;
};

template <typename T> class Result
{
  public:
    Result(T value) : m_data(std::move(value)) {}
    Result(Error error) : m_data(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }

    T &value() { return std::get<T>(m_data); }
    const T &value() const { return std::get<T>(m_data); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const Error &error() const { return std::get<Error>(m_data); }

  private:
    std::variant<T, Error> m_data;
};

// For operations that give nothing back but may fail: true on success, as every Result.
template <> class Result<void>
{
  public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }

    const Error &error() const { return *m_error; }

  private:
    std::optional<Error> m_error;
};
