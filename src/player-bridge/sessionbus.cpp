// sessionbus.cpp: one shared session-bus connection and the few calls made on it.
#include "sessionbus.h"

#include <algorithm>

namespace {

// Long enough for a player busy loading a track, short enough that a hung one is reported.
constexpr int callTimeoutMs = 10000;

// Returns null with the reason in *error when the connection fails. bus then stays null, so the
// next call tries to connect again; a connection once made is handed to later callers as it is.
GDBusConnection *sessionBus(std::string *error)
{
    // Kept for the life of the process.
    static GDBusConnection *bus = nullptr;
    if (bus)
        return bus;
    GError *gerror = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
    if (!bus && gerror) {
        *error = std::string("no D-Bus session bus: ") + gerror->message;
        g_error_free(gerror);
    } else if (!bus) {
        *error = "no D-Bus session bus";
    }
    return bus;
}

// Changes the message in place and returns a copy of it, so the caller can still free gerror
// afterwards.
std::string stripRemotePrefix(GError *gerror)
{
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads better without the
    // error's D-Bus name.
    g_dbus_error_strip_remote_error(gerror);
    return gerror->message;
}

} // namespace

BusValue &BusValue::operator=(BusValue &&other) noexcept
{
    // Without this test a self-move would release the value and end up empty.
    if (this != &other) {
        if (value_)
            g_variant_unref(value_);
        value_ = other.value_;
        other.value_ = nullptr;
    }
    return *this;
}

BusValue::~BusValue()
{
    if (value_)
        g_variant_unref(value_);
}

BusValue callOnBus(const std::string &name, const char *path, const char *interface,
                   const char *method, GVariant *args, std::string *error)
{
    GDBusConnection *bus = sessionBus(error);
    if (!bus) {
        // g_variant_new gives a floating reference, which the bus call would have taken over. No
        // call is made here, so the reference is sunk and dropped to keep the promise that args is
        // consumed.
        if (args)
            g_variant_unref(g_variant_ref_sink(args));
        return BusValue();
    }
    GError *gerror = nullptr;
    // The null reply type accepts a reply of whatever shape, so callers check or know the type
    // before unpacking.
    GVariant *reply = g_dbus_connection_call_sync(bus, name.c_str(), path, interface, method, args,
                                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  callTimeoutMs, nullptr, &gerror);
    if (!reply) {
        *error = name + " did not take " + method + ": " + stripRemotePrefix(gerror);
        g_error_free(gerror);
    }
    return BusValue(reply);
}

BusValue busProperty(const std::string &name, const char *path, const char *interface,
                     const char *property, std::string *error)
{
    BusValue reply = callOnBus(name, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, property), error);
    if (!reply)
        return reply;
    GVariant *boxed = nullptr;
    // Unpacking "v" gives a new reference to the inner value, so it outlives the reply tuple and
    // the returned BusValue must release it.
    g_variant_get(reply.get(), "(v)", &boxed);
    return BusValue(boxed);
}

// False means either that nobody owns the name or that the call failed. *error is written only on
// failure, so it must be empty beforehand to tell the two apart.
bool busNameOwned(const std::string &name, std::string *error)
{
    BusValue reply =
        callOnBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "NameHasOwner", g_variant_new("(s)", name.c_str()), error);
    // "(b)" writes a gboolean, which is an int; a C++ bool would be too small to receive it.
    gboolean owned = FALSE;
    if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(b)")))
        g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

std::vector<std::string> busNamesStartingWith(const std::string &prefix, std::string *error)
{
    std::vector<std::string> names;
    BusValue reply = callOnBus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", nullptr, error);
    if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(as)")))
        return names;
    GVariantIter *iter = nullptr;
    const gchar *name = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    // "&s" lends a pointer into the variant's own data: nothing to free, but the name must be
    // copied to outlast the reply.
    while (g_variant_iter_next(iter, "&s", &name))
        if (std::string(name).starts_with(prefix))
            names.emplace_back(name);
    g_variant_iter_free(iter);
    std::sort(names.begin(), names.end());
    return names;
}
