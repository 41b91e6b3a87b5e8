/*
 * Opens libsecret once for the process and hands each caller a copy of the bound function table.
 * The module and its table are set together under the mutex, and only after every symbol is found,
 * so no caller sees a half-filled table. Later calls just copy it.
 */
#include "LibsecretLibrary.h"

#include "utils/support/NoDestructor.h"
#include "utils/support/ThreadAnnotations.h"

#include <gmodule.h>

namespace io {
namespace {

struct LibsecretLibrary {
    util::Mutex mutex;
    GModule* module GUARDED_BY(mutex) = nullptr;
    LibsecretFunctions functions GUARDED_BY(mutex);
};

// Built on first use and never destroyed, so calls made late in program exit still find a valid
// mutex.
LibsecretLibrary& library() {
    static util::NoDestructor<LibsecretLibrary> instance;
    return *instance;
}

template <class F>
bool bind(GModule* module, const char* name, F& slot) {
    gpointer symbol = nullptr;
    // A symbol can be found and still have a null address, which could not be called; both cases
    // count as missing.
    if (!g_module_symbol(module, name, &symbol) || symbol == nullptr) return false;
    slot = reinterpret_cast<F>(symbol);
    return true;
}

bool bindAll(GModule* module, LibsecretFunctions& f) {
    return bind(module, "secret_password_store_sync", f.passwordStoreSync) &&
           bind(module, "secret_password_clear_sync", f.passwordClearSync) &&
           bind(module, "secret_service_get_sync", f.serviceGetSync) &&
           bind(module, "secret_service_search_sync", f.serviceSearchSync) &&
           bind(module, "secret_collection_for_alias_sync", f.collectionForAliasSync) &&
           bind(module, "secret_collection_get_locked", f.collectionGetLocked) &&
           bind(module, "secret_item_get_label", f.itemGetLabel) &&
           bind(module, "secret_item_get_locked", f.itemGetLocked) &&
           bind(module, "secret_item_get_secret", f.itemGetSecret) &&
           bind(module, "secret_value_get_text", f.valueGetText) && bind(module, "secret_value_unref", f.valueUnref);
}

}  // namespace

bool loadLibsecret(LibsecretFunctions& functions) {
    LibsecretLibrary& lib = library();
    util::MutexLock lock(lib.mutex);
    if (lib.module == nullptr) {
        if (!g_module_supported()) return false;
        GModule* module = g_module_open("libsecret-1.so.0", G_MODULE_BIND_LAZY);
        if (module == nullptr) return false;
        // Bound into a local first: when one symbol is missing, the module is closed and the
        // shared state stays empty, so the next call starts over.
        LibsecretFunctions bound;
        if (!bindAll(module, bound)) {
            g_module_close(module);
            return false;
        }
        g_module_make_resident(module);
        lib.module = module;
        lib.functions = bound;
    }
    functions = lib.functions;
    return true;
}

}  // namespace io
