// Error and Result: a failure carries a message a user can act on; the window decides how to show
// it.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

struct Error
{
    QString message;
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

// For operations that give nothing back but may fail.
using Status = std::optional<Error>;
