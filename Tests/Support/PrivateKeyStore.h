#pragma once

// For tests of the real key store: they run only inside the private D-Bus
// session with its own unlocked gnome-keyring that scripts/test starts, and
// each names its own items, so a run can never touch a real item.

// GLib names a field `signals`, which Qt defines as a keyword: in a unit of
// several files this header may come after Qt's.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuarvelCore/Uuid.h"
#include "Support/UnguardedScope.h"

namespace quarvel::testing {

// Empty when a session bus is there; otherwise why the test cannot run.
inline std::string missingKeyStoreSession() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus != nullptr && *bus != '\0') return {};
  return "NO SECRET SERVICE SESSION: DBUS_SESSION_BUS_ADDRESS is unset. The key-store tests run "
         "under scripts/test, inside dbus-run-session with an unlocked gnome-keyring.";
}

// A service name no real item has.
inline std::string testService() {
  return "local.quarvel.tests." + Uuid::unique().toString();
}

inline void throwError(GError* error) {
  const std::string message = error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

// What the Secret Service itself holds for an item, read past the store under
// test: its label, attributes and value.
struct ItemOnService {
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string value;
};

inline std::vector<ItemOnService> itemsOnService(const std::string& service,
                                                 const std::string& account) {
  const UnguardedScope scope("test check of the key store");
  GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(query, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(query, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GError* error = nullptr;
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error != nullptr) throwError(error);
  GList* found = secret_service_search_sync(
      connection, nullptr, query,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  if (error != nullptr) throwError(error);
  std::vector<ItemOnService> items;
  for (GList* entry = found; entry != nullptr; entry = entry->next) {
    SecretItem* item = SECRET_ITEM(entry->data);
    ItemOnService seen;
    gchar* label = secret_item_get_label(item);
    seen.label = label;
    g_free(label);
    GHashTable* attributes = secret_item_get_attributes(item);
    GHashTableIter iterator;
    gpointer key, value;
    g_hash_table_iter_init(&iterator, attributes);
    while (g_hash_table_iter_next(&iterator, &key, &value)) {
      seen.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
    }
    g_hash_table_unref(attributes);
    if (SecretValue* secret = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(secret, &length);
      seen.value.assign(bytes, length);
      secret_value_unref(secret);
    }
    items.push_back(std::move(seen));
  }
  g_list_free_full(found, g_object_unref);
  g_object_unref(connection);
  g_hash_table_unref(query);
  return items;
}

}  // namespace quarvel::testing

#define QUARVEL_REQUIRE_KEY_STORE_SESSION()                                   \
  do {                                                                        \
    const std::string missing = ::quarvel::testing::missingKeyStoreSession(); \
    if (!missing.empty()) GTEST_SKIP() << missing;                            \
  } while (false)
