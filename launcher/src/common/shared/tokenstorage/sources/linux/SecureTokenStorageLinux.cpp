/*
 * Keeps tokens as items of the user's default keyring through libsecret. Each operation opens its
 * own Session, which checks the library, the bus and the service in turn, and drops it at the end,
 * so a keyring that comes or goes is noticed by the next call. An item carries its key twice: as
 * the "tokenkey" attribute, used for lookup, and as its label, from which removeAllButExcluded
 * recovers the keys. Failures go to the log, and callers see just false or nothing.
 */
#include "SecureTokenStorageLinux.h"

#include "../PlatformBackend.h"
#include "SecretServiceProbe.h"

#include <gio/gio.h>

#include <string>

namespace io {

// One keyring call: the bound functions, the shared Secret Service object (its calls bounded by
// the keyring time-out) and the schema of the storage, built afresh.
class SecureTokenStorageLinux::Session {
public:
    // Takes over the caller's reference to `service`. `fn` refers to the backend's own table, so a
    // session must not outlive its backend.
    Session(const LibsecretFunctions& functions, SecretService* service, const std::string& name)
        : fn(functions), service(service), schemaName(name) {
        // Points into this object's own string, which is why `schemaName` is a member and not a
        // view of the argument.
        schema.name = schemaName.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0].name = "tokenkey";
        schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    }
    ~Session() {
        if (service != nullptr) g_object_unref(service);
    }
    // Builds the schema again instead of copying it, since a copied `schema.name` would point into
    // the other object's string. Clearing the other's service leaves a single owner to unref it.
    Session(Session&& other) noexcept : Session(other.fn, other.service, other.schemaName) { other.service = nullptr; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session& operator=(Session&&) = delete;

    // The items of the schema matching `attributes`; null when none or on failure (`error` set).
    GList* search(GHashTable* attributes, SecretSearchFlags flags, GError** error) const {
        return fn.serviceSearchSync(service, &schema, attributes, flags, nullptr, error);
    }

    // The items whose "tokenkey" is the key; null when none, a failed search counting as none.
    GList* searchKey(std::string_view key, SecretSearchFlags flags) const {
        const std::string value(key);
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        // The table has no free functions and only borrows both strings, so `value` must live
        // until the search is done.
        g_hash_table_insert(attributes, const_cast<char*>("tokenkey"), const_cast<char*>(value.c_str()));
        GError* error = nullptr;
        GList* items = search(attributes, flags, &error);
        g_hash_table_unref(attributes);
        if (error != nullptr) g_error_free(error);
        return items;
    }

    const LibsecretFunctions& fn;
    SecretService* service;
    const std::string schemaName;
    SecretSchema schema{};
};

namespace {

void freeItems(GList* items) {
    // The caller owns the list and one reference to each item; both are released here.
    if (items != nullptr) g_list_free_full(items, g_object_unref);
}

}  // namespace

std::unique_ptr<SecureTokenStorageBackend> makePlatformBackend(std::string_view name) {
    return std::make_unique<SecureTokenStorageLinux>(name);
}

namespace {
std::optional<LibsecretFunctions> loadFunctions() {
    LibsecretFunctions functions;
    if (!loadLibsecret(functions)) return std::nullopt;
    return functions;
}
}  // namespace

// The functions are loaded before delegating because the base class needs to know at construction
// whether they were found, and that flag is const.
SecureTokenStorageLinux::SecureTokenStorageLinux(std::string_view name)
    : SecureTokenStorageLinux(name, loadFunctions()) {}

// Availability means only that libsecret was loaded. It stays fixed for this object, and whether
// the service answers is checked anew by `open`.
SecureTokenStorageLinux::SecureTokenStorageLinux(std::string_view name, std::optional<LibsecretFunctions> functions)
    : SecureTokenStorageBackend(name, functions.has_value()), secret_(functions) {}

// Takes ownership of `error` and frees it, so callers must not touch it afterwards. Null is
// allowed and logs `what` alone.
void SecureTokenStorageLinux::logError(const char* what, GError* error) {
    STSLogMessage message(__FILE__, __LINE__, logCallback3);
    message << what;
    if (error != nullptr) {
        message << ": " << error->message;
        g_error_free(error);
    }
}

// The checks run from cheapest to dearest: a missing library costs no bus traffic, and the probe
// fails within its time-out before libsecret tries to connect.
std::optional<SecureTokenStorageLinux::Session> SecureTokenStorageLinux::open() {
    if (!secret_) {
        STSLogMessage(__FILE__, __LINE__, logCallback3) << "Libsecret not found";
        return std::nullopt;
    }
    std::string reason;
    if (!secretServiceReachable(reason)) {
        STSLogMessage(__FILE__, __LINE__, logCallback3) << "Secret Service not reachable: " << reason;
        return std::nullopt;
    }
    GError* error = nullptr;
    SecretService* service = secret_->serviceGetSync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) {
        logError("Failed to connect to the Secret Service", error);
        return std::nullopt;
    }
    if (error != nullptr) g_error_free(error);
    // Set on every open because libsecret hands out a shared service object, not one made for this
    // session.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), kKeyringCallTimeoutMs);
    return std::optional<Session>(std::in_place, *secret_, service, name());
}

bool SecureTokenStorageLinux::create(std::string_view key, std::string_view value) {
    if (key.empty() || value.empty()) return false;
    const auto session = open();
    if (!session) return false;

    // Writing to a locked collection would ask the user to unlock it: refuse instead.
    GError* error = nullptr;
    SecretCollection* collection = session->fn.collectionForAliasSync(session->service, SECRET_COLLECTION_DEFAULT,
                                                                      SECRET_COLLECTION_NONE, nullptr, &error);
    if (collection == nullptr) {
        logError("No default keyring collection", error);
        return false;
    }
    if (error != nullptr) g_error_free(error);
    // The lock state is read before the unref, which may free the collection.
    const bool locked = session->fn.collectionGetLocked(collection) != FALSE;
    g_object_unref(collection);
    if (locked) {
        logError("Default keyring collection is locked", nullptr);
        return false;
    }

    const std::string label(key);
    const std::string secret(value);
    // The item's label is the whole key, and cleanup depends on that when it reads keys back from
    // labels. The final null ends the variable attribute list and is cast because a bare `nullptr`
    // is not a `char*` there.
    const gboolean stored =
        session->fn.passwordStoreSync(&session->schema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                      nullptr, &error, "tokenkey", label.c_str(), static_cast<char*>(nullptr));
    if (error != nullptr || stored == FALSE) {
        logError("Failed to store token in keyring", error);
        return false;
    }
    return true;
}

bool SecureTokenStorageLinux::update(std::string_view key, std::string_view value) {
    // The keyring replaces the secret of the item whose attributes match.
    return create(key, value);
}

bool SecureTokenStorageLinux::remove(std::string_view key) {
    if (key.empty()) return false;
    const auto session = open();
    if (!session) return false;
    const std::string label(key);
    GError* error = nullptr;
    // Deletes unlocked items only: a locked one stays and the removal fails.
    const gboolean removed = session->fn.passwordClearSync(&session->schema, nullptr, &error, "tokenkey", label.c_str(),
                                                           static_cast<char*>(nullptr));
    // FALSE without an error means that nothing was deleted, which also counts as a failed
    // removal.
    if (error != nullptr || removed == FALSE) {
        logError("Failed to remove token from keyring", error);
        return false;
    }
    return true;
}

bool SecureTokenStorageLinux::exists(std::string_view key) {
    if (key.empty()) return false;
    const auto session = open();
    if (!session) return false;
    // Without SECRET_SEARCH_ALL at most one item comes back, which is enough here, and a locked
    // item counts as found because no secret is loaded.
    GList* items = session->searchKey(key, SECRET_SEARCH_NONE);
    const bool found = items != nullptr;
    freeItems(items);
    return found;
}

std::optional<std::string> SecureTokenStorageLinux::read(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const auto session = open();
    if (!session) return std::nullopt;
    // Loads the secret of an unlocked item; a locked item is never unlocked and reads as nothing.
    GList* items = session->searchKey(key, SECRET_SEARCH_LOAD_SECRETS);
    std::optional<std::string> result;
    if (items != nullptr) {
        auto* item = static_cast<SecretItem*>(items->data);
        if (SecretValue* value = session->fn.itemGetSecret(item)) {
            // The text belongs to `value` and must be copied before the unref. It is null when the
            // secret is not text, and the result then stays empty.
            if (const gchar* text = session->fn.valueGetText(value)) result = std::string(text);
            session->fn.valueUnref(value);
        }
    }
    freeItems(items);
    return result;
}

void SecureTokenStorageLinux::removeAllButExcluded(const std::vector<std::string>& excludedKeys) {
    // An empty list would match no item and so remove every token; it is taken as a caller that
    // does not know its keys.
    if (excludedKeys.empty()) {
        STSLogMessage(__FILE__, __LINE__, logCallback1)
            << "Skipping removeAllButExcluded due to no excluded keys; at least one key should be specified as in use";
        return;
    }
    // Labels are collected first and removed after the inner block, when the session and its items
    // are released, because `remove` opens a session of its own.
    std::vector<std::string> unused;
    {
        const auto session = open();
        if (!session) return;
        STSLogMessage(__FILE__, __LINE__, logCallback1) << "Removing unused tokens";

        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        GError* error = nullptr;
        // The empty attribute table leaves the schema name as the only filter, so items of other
        // storage names are not touched.
        GList* items = session->search(attributes, SECRET_SEARCH_ALL, &error);
        g_hash_table_unref(attributes);
        if (items == nullptr || error != nullptr) {
            STSLogMessage(__FILE__, __LINE__, logCallback1)
                << "Failed to query credentials for cleanup of unused tokens";
            if (error != nullptr) g_error_free(error);
            freeItems(items);
            return;
        }
        for (GList* node = items; node != nullptr; node = node->next) {
            gchar* label = session->fn.itemGetLabel(static_cast<SecretItem*>(node->data));
            if (label == nullptr) continue;
            const std::string whole(label);
            g_free(label);
            // "abc|x" gives "abc". Without a "|", `find` returns npos and the whole label is the
            // identifier. The comparison is exact, so "abc" does not keep "abcd|x".
            const std::string identifier = whole.substr(0, whole.find('|'));
            bool excluded = false;
            for (const std::string& key : excludedKeys)
                excluded = excluded || key == identifier;
            if (!excluded) unused.push_back(whole);
        }
        freeItems(items);
    }
    for (const std::string& label : unused)
        (void)remove(label);
}

}  // namespace io
