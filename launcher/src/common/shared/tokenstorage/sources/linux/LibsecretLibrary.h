#pragma once
// LibsecretLibrary: libsecret, loaded at run time from "libsecret-1.so.0" with GModule, its
// functions bound by name. The program is never linked with libsecret; its headers give the types.
//
// Only calls that never show a prompt are bound: searches load the secrets of unlocked items
// and never unlock, clearing deletes unlocked items only, and writes go to a default collection
// that was found unlocked before.
#include <libsecret/secret.h>

namespace io {

struct LibsecretFunctions {
    decltype(&secret_password_store_sync) passwordStoreSync = nullptr;
    decltype(&secret_password_clear_sync) passwordClearSync = nullptr;
    decltype(&secret_service_get_sync) serviceGetSync = nullptr;
    decltype(&secret_service_search_sync) serviceSearchSync = nullptr;
    decltype(&secret_collection_for_alias_sync) collectionForAliasSync = nullptr;
    decltype(&secret_collection_get_locked) collectionGetLocked = nullptr;
    decltype(&secret_item_get_label) itemGetLabel = nullptr;
    decltype(&secret_item_get_locked) itemGetLocked = nullptr;
    decltype(&secret_item_get_secret) itemGetSecret = nullptr;
    decltype(&secret_value_get_text) valueGetText = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
};

// The process-wide library; loaded by the first call that succeeds, then kept for the life of
// the process (its GObject types cannot be unloaded). A failed load is tried again next time.
// Thread-safe: one process-wide mutex. True with `functions` filled when every function is found.
[[nodiscard]] bool loadLibsecret(LibsecretFunctions& functions);

}  // namespace io
