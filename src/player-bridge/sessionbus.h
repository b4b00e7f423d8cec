// sessionbus.h: the calls the bridge makes on the D-Bus session bus. Every call has a bounded
// wait, never starts a service by bus activation, and gives a one-line reason when it fails.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

// A reply from the bus, released when it goes out of scope; empty (false) on failure.
class BusValue
{
  public:
    explicit BusValue(GVariant *value = nullptr) : value_(value) {}
    BusValue(BusValue &&other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    BusValue &operator=(BusValue &&other) noexcept;
    BusValue(const BusValue &) = delete;
    BusValue &operator=(const BusValue &) = delete;
    ~BusValue();

    explicit operator bool() const { return value_ != nullptr; }
    GVariant *get() const { return value_; }

  private:
    GVariant *value_;
};

// True when someone owns the name; a missing session bus is an error, not "not running".
bool busNameOwned(const std::string &name, std::string *error);

// Every name on the bus that starts with prefix, sorted.
std::vector<std::string> busNamesStartingWith(const std::string &prefix, std::string *error);

// Calls method on the object at path of the name's owner; args is consumed. The reply tuple, or
// an empty value with the reason in *error.
BusValue callOnBus(const std::string &name, const char *path, const char *interface,
                   const char *method, GVariant *args, std::string *error);

// One property, unboxed from its variant.
BusValue busProperty(const std::string &name, const char *path, const char *interface,
                     const char *property, std::string *error);
