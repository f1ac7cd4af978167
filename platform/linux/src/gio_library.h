#pragma once

// Only the declarations and types: every call goes through the table, so no
// object of ours refers to GIO or GLib and the linker needs neither.
#include <gio/gio.h>

#include <string>

namespace tolvex::linux_host {

// The GIO and GLib functions the desktop notifications call.
#define TOLVEX_GIO_LIBRARY_FUNCTIONS(X)                                                                  \
  X(g_cancellable_cancel) X(g_cancellable_new) X(g_dbus_address_get_for_bus_sync)                       \
  X(g_dbus_connection_call) X(g_dbus_connection_call_finish) X(g_dbus_connection_close)                \
  X(g_dbus_connection_new_for_address) X(g_dbus_connection_new_for_address_finish)                     \
  X(g_dbus_connection_signal_subscribe)                                                                \
  X(g_dbus_connection_signal_unsubscribe) X(g_error_free) X(g_error_matches) X(g_io_error_quark)        \
  X(g_free) X(g_main_context_invoke_full) X(g_main_context_new) X(g_main_context_pop_thread_default)              \
  X(g_main_context_push_thread_default) X(g_main_context_unref) X(g_main_loop_new) X(g_main_loop_quit)  \
  X(g_main_loop_run) X(g_main_loop_unref) X(g_object_unref) X(g_source_attach) X(g_source_set_callback) \
  X(g_source_unref) X(g_strfreev) X(g_timeout_source_new) X(g_variant_builder_add)                      \
  X(g_utf8_make_valid) X(g_variant_builder_init) X(g_variant_get) X(g_variant_is_of_type)                \
  X(g_variant_new) X(g_variant_new_boolean) X(g_variant_new_string) X(g_variant_unref)

// Those functions, each with its own type; members have the functions' names.
struct GioLibrary {
#define TOLVEX_GIO_MEMBER(name) decltype(&::name) name = nullptr;
  TOLVEX_GIO_LIBRARY_FUNCTIONS(TOLVEX_GIO_MEMBER)
#undef TOLVEX_GIO_MEMBER
};

// Loads GIO, and with it GLib, the first time it is asked: a process that
// shows no desktop notification never maps them, and a machine without them
// still runs, without notifications. False, with why in `error`, when it
// cannot be loaded.
bool loadGioLibrary(std::string* error);

// The table; only after loadGioLibrary succeeded.
const GioLibrary& gioLibrary();

}  // namespace tolvex::linux_host
