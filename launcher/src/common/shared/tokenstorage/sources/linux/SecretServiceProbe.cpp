/*
 * Asks the session bus whether the Secret Service has an owner and, if not, has the bus start it.
 * `reason` carries control as well as text: when it stays empty after the first question, the bus
 * answered "no owner", and only then is a start worth trying. Callers must therefore pass an empty
 * string.
 */
#include "SecretServiceProbe.h"

#include <gio/gio.h>

namespace io {
namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// Calls a method of the bus itself; null with the reason on failure.
GVariant* callBus(GDBusConnection* bus, const char* method, GVariant* arguments, const char* replyType,
                  std::string& reason) {
    GError* error = nullptr;
    // The call takes over the floating `arguments`, so callers do not free them, but they must
    // unref a non-null reply. A reply of another type than `replyType` comes back as an error.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, arguments,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, kKeyringCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        reason = error != nullptr ? error->message : "no reply from the session bus";
        if (error != nullptr) g_error_free(error);
    }
    return reply;
}

bool serviceOwned(GDBusConnection* bus, std::string& reason) {
    GVariant* reply = callBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)", reason);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

}  // namespace

bool secretServiceReachable(std::string& reason) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        reason = error != nullptr ? error->message : "no session bus";
        if (error != nullptr) g_error_free(error);
        return false;
    }
    // A session bus that goes away must not end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    bool reachable = serviceOwned(bus, reason);
    if (!reachable && reason.empty()) {
        // Any reply means success, as the bus answers both for a service it started and for one
        // already running. With the question before, the two calls can block for 2 x 5000 ms.
        GVariant* started =
            callBus(bus, "StartServiceByName", g_variant_new("(su)", kSecretServiceName, 0u), "(u)", reason);
        if (started != nullptr) {
            g_variant_unref(started);
            reachable = true;
        }
    }
    g_object_unref(bus);
    return reachable;
}

}  // namespace io
