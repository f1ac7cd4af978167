#pragma once

// Only the declarations and types: every call goes through the table, so no
// object of ours refers to libsecret, GIO or GLib and the linker needs none.
#include <libsecret/secret.h>

#include <string>

namespace tolvex::linux_host {

// The libsecret, GIO and GLib functions the keychain calls.
#define TOLVEX_SECRET_LIBRARY_FUNCTIONS(X)                                                              \
  X(g_cancellable_cancel) X(g_cancellable_new) X(g_error_free) X(g_error_matches) X(g_hash_table_insert) \
  X(g_hash_table_new) X(g_hash_table_unref) X(g_io_error_quark) X(g_main_context_iteration)             \
  X(g_main_context_new) X(g_main_context_pop_thread_default) X(g_main_context_push_thread_default)       \
  X(g_main_context_unref) X(g_object_ref) X(g_object_unref) X(g_source_attach) X(g_source_destroy)      \
  X(g_source_set_callback) X(g_source_unref) X(g_str_equal) X(g_str_hash) X(g_timeout_source_new)       \
  X(secret_collection_for_alias) X(secret_collection_for_alias_finish) X(secret_collection_get_locked)  \
  X(secret_password_clear_finish) X(secret_password_clearv) X(secret_password_lookup_binary_finish)     \
  X(secret_password_lookupv) X(secret_password_store_finish) X(secret_password_storev_binary)           \
  X(secret_service_get) X(secret_service_get_finish) X(secret_value_get) X(secret_value_new)            \
  X(secret_value_unref)

// Those functions, each with its own type. Members have the functions' names;
// a name GLib also defines as a macro (g_object_ref) is called in parentheses.
struct SecretLibrary {
#define TOLVEX_SECRET_MEMBER(name) decltype(&::name) name = nullptr;
  TOLVEX_SECRET_LIBRARY_FUNCTIONS(TOLVEX_SECRET_MEMBER)
#undef TOLVEX_SECRET_MEMBER
};

// Loads libsecret, and with it GIO and GLib, the first time it is asked:
// a process that never uses the Secret Service never maps a dozen libraries
// at start-up, and a machine without libsecret still runs, on the file
// keychain. False, with why in `error`, when it cannot be loaded.
bool loadSecretLibrary(std::string* error);

// The table; only after loadSecretLibrary succeeded.
const SecretLibrary& secretLibrary();

}  // namespace tolvex::linux_host
