// Owns org.freedesktop.secrets on the session bus and never answers a call,
// like a hung service. Prints "ready" once it owns the name.
#include <gio/gio.h>
#include <unistd.h>

namespace {

// A GDBus filter owns the message it is given: returning it passes it on, while releasing it and
// returning null drops it. Replies have to pass, or the RequestName call in main would never
// finish.
GDBusMessage* dropCalls(GDBusConnection* /*connection*/, GDBusMessage* message, gboolean incoming,
                        gpointer /*data*/) {
  if (incoming != FALSE && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    return 1;
  }
  // Installed before the name is requested, so no call sent to the name can slip past it.
  g_dbus_connection_add_filter(bus, &dropCalls, nullptr, nullptr);
  // Makes the request fail at once if the name is taken, rather than wait in line; main then exits
  // with 1 and prints nothing.
  constexpr guint32 kDoNotQueue = 4;
  constexpr guint32 kPrimaryOwner = 1;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 result = 0;
  if (reply == nullptr) {
    return 1;
  }
  g_variant_get(reply, "(u)", &result);
  if (result != kPrimaryOwner) {
    return 1;
  }
  static_cast<void>(::write(STDOUT_FILENO, "ready\n", 6));
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
