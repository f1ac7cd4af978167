/*
 * Keeps an application's keychain items in the desktop's Secret Service, calling libsecret through
 * the table that loadSecretLibrary fills. Each operation has the same shape: start the
 * asynchronous call inside runWithDeadline, take an empty result as a call that did not complete,
 * and otherwise hand the result to the matching _finish function. The constructor loads the
 * library and remembers the outcome; lookup, write and remove test that flag before they use the
 * table, whose pointers may be null after a failed load. whyUnavailable does its own checks of the
 * bus, the library and the default collection, and answers in words.
 */
#include "tolvex/linux/secret_service_keychain_store.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "gio_call.h"
#include "secret_library.h"

namespace tolvex::linux_host {
namespace {

constexpr std::chrono::milliseconds kCallDeadline{2000};
// An error answer may be a race with another client (an object gone in the
// middle of the call); a deadline that ran out is never tried again.
constexpr int kProbeAttempts = 3;

// Reached only once the library has loaded: behind loaded_ in the store's methods, behind
// whyUnavailable's own check in the probe.
const SecretLibrary& libsecret() { return secretLibrary(); }

SecretSchema makeKeychainSchema() {
  SecretSchema schema{};  // the reserved members stay zero
  schema.name = "org.tolvex.Keychain";
  // Without flags libsecret matches the schema's name as well as the attributes, so renaming the
  // schema would hide the items already stored.
  schema.flags = SECRET_SCHEMA_NONE;
  // The zeroed entry after these two has a null name, which ends the list for libsecret.
  schema.attributes[0] = {"app", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

const SecretSchema* keychainSchema() {
  static const SecretSchema schema = makeKeychainSchema();
  return &schema;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { libsecret().g_hash_table_unref(table); }
};
using AttributeTable = std::unique_ptr<GHashTable, HashTableUnref>;

// Borrows the texts: the table must not outlive them.
AttributeTable itemAttributes(const std::string& appId, const std::string& key) {
  // The string hash and equality find names by content, not by address; a table made this way has
  // no destroy functions and frees neither keys nor values.
  AttributeTable table(libsecret().g_hash_table_new(libsecret().g_str_hash, libsecret().g_str_equal));
  libsecret().g_hash_table_insert(table.get(), const_cast<char*>("app"), const_cast<char*>(appId.c_str()));
  libsecret().g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
  return table;
}

// No error means the call never completed; a cancelled one ran out of time.
bool ranOutOfTime(const GErrorPtr& error) {
  // g_error_matches answers FALSE for a null error, so the missing error needs a test of its own
  // to count as a timeout.
  return !error ||
         libsecret().g_error_matches(error.get(), libsecret().g_io_error_quark(), G_IO_ERROR_CANCELLED) != FALSE;
}

std::string callProblem(std::string_view what, const GErrorPtr& error) {
  if (ranOutOfTime(error)) {
    return fmt::format("the Secret Service did not answer within {} ms", kCallDeadline.count());
  }
  // The error cannot be null here: ranOutOfTime has already claimed that case.
  return fmt::format("{} ({})", what, error->message);
}

// Why one look at the service found it unusable; `mayPass` when a retry
// might succeed: an error answer, not a deadline that ran out or a state.
struct ProbeFailure {
  std::string why;
  bool mayPass = false;
};

// Takes ownership of rawError. A null one gives the "within 2000 ms" text and no retry, whatever
// `what` says.
ProbeFailure callFailure(std::string_view what, GError* rawError) {
  const GErrorPtr error(rawError);
  return {callProblem(what, error), !ranOutOfTime(error)};
}

// Only the session and the default collection's own properties: loading the
// collections would fetch every item of every application, and one deleted
// meanwhile fails the whole call.
std::optional<ProbeFailure> probeService() {
  const auto gotService = runWithDeadline(
      [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        libsecret().secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, done, data);
      },
      kCallDeadline);
  GError* rawError = nullptr;
  const GObjectPtr<SecretService> service(
      gotService ? libsecret().secret_service_get_finish(gotService.get(), &rawError) : nullptr);
  if (!service) {
    return callFailure("the Secret Service is unavailable", rawError);
  }
  const auto gotCollection = runWithDeadline(
      [&service](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        libsecret().secret_collection_for_alias(service.get(), "default", SECRET_COLLECTION_NONE, cancellable, done,
                                                data);
      },
      kCallDeadline);
  if (!gotCollection) {
    // The empty text never shows, because callProblem words a null error as a missed deadline.
    return callFailure({}, nullptr);
  }
  const GObjectPtr<SecretCollection> collection(
      libsecret().secret_collection_for_alias_finish(gotCollection.get(), &rawError));
  // The error is tested before the collection, because a null collection without an error is an
  // answer of its own: no default is set.
  if (rawError != nullptr) {
    return callFailure("the Secret Service's default collection is unavailable", rawError);
  }
  if (!collection) {
    return ProbeFailure{"the Secret Service has no default collection"};
  }
  if (libsecret().secret_collection_get_locked(collection.get()) != FALSE) {
    return ProbeFailure{"the Secret Service's default collection is locked"};
  }
  return std::nullopt;
}

}  // namespace

// The reason for a failed load is dropped here; whyUnavailable can still report it, since the
// first load's outcome is kept.
SecretServiceKeychainStore::SecretServiceKeychainStore(std::string appId)
    : appId_(std::move(appId)), loaded_(loadSecretLibrary(nullptr)) {}

// Gives the first obstacle found, or none. Two calls of 2000 ms in each of three attempts allow
// about 12 seconds of waiting, but the first deadline missed ends the loop.
std::optional<std::string> SecretServiceKeychainStore::whyUnavailable() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    return "there is no session bus (DBUS_SESSION_BUS_ADDRESS is unset)";
  }
  if (std::string error; !loadSecretLibrary(&error)) {
    return error;
  }
  std::optional<ProbeFailure> failure;
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    failure = probeService();
    if (!failure || !failure->mayPass) {
      break;
    }
  }
  return failure ? std::optional(failure->why) : std::nullopt;
}

platform::KeychainLookup SecretServiceKeychainStore::lookup(const std::string& key) {
  if (!loaded_) {
    return platform::KeychainLookup::failed();
  }
  const auto attributes = itemAttributes(appId_, key);
  const auto result = runWithDeadline(
      [&attributes](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        libsecret().secret_password_lookupv(keychainSchema(), attributes.get(), cancellable, done, data);
      },
      kCallDeadline);
  if (!result) {
    return platform::KeychainLookup::failed();
  }
  GError* rawError = nullptr;
  SecretValue* value = libsecret().secret_password_lookup_binary_finish(result.get(), &rawError);
  const GErrorPtr error(rawError);
  if (value == nullptr) {
    // No value and no error: the service has no such item.
    return error ? platform::KeychainLookup::failed() : platform::KeychainLookup::absent();
  }
  gsize length = 0;
  const gchar* bytes = libsecret().secret_value_get(value, &length);
  // The bytes belong to the SecretValue, so they are copied before the unref; the explicit length
  // keeps any zero bytes inside the text.
  std::string text(bytes, length);
  libsecret().secret_value_unref(value);
  return platform::KeychainLookup::found(std::move(text));
}

// An item with the same attributes is replaced, so writing a key twice leaves one item.
bool SecretServiceKeychainStore::write(const std::string& key, const std::string& value) {
  if (!loaded_) {
    return false;
  }
  const auto attributes = itemAttributes(appId_, key);
  // Keyring tools show the label; lookups go by the attributes alone.
  const std::string label = fmt::format("{} ({})", key, appId_);
  SecretValue* secret = libsecret().secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  const auto result = runWithDeadline(
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        libsecret().secret_password_storev_binary(keychainSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), secret, cancellable, done, data);
      },
      kCallDeadline);
  // Released before the result is tested, so that the early return does not leak our reference.
  libsecret().secret_value_unref(secret);
  if (!result) {
    return false;
  }
  GError* rawError = nullptr;
  const bool stored = libsecret().secret_password_store_finish(result.get(), &rawError) != FALSE;
  // Held only to free the error; `stored` already carries the answer.
  const GErrorPtr error(rawError);
  return stored;
}

bool SecretServiceKeychainStore::remove(const std::string& key) {
  if (!loaded_) {
    return false;
  }
  const auto attributes = itemAttributes(appId_, key);
  const auto result = runWithDeadline(
      [&attributes](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        libsecret().secret_password_clearv(keychainSchema(), attributes.get(), cancellable, done, data);
      },
      kCallDeadline);
  if (!result) {
    return false;
  }
  // FALSE without an error means there was no item: removed all the same.
  GError* rawError = nullptr;
  libsecret().secret_password_clear_finish(result.get(), &rawError);
  const GErrorPtr error(rawError);
  return !error;
}

}  // namespace tolvex::linux_host
