/*
 * Stores, finds, changes and removes secrets through libsecret's blocking calls. Each operation
 * first turns service and account into an attribute table, then connects, then makes its request,
 * so an unusable name fails before the bus is touched. The smart pointers release what libsecret
 * and GLib hand out on every way out, early returns included. Failures are reduced to two answers:
 * `notFound` when the service replied without a match, and `unavailable` for everything else.
 */
#include "QuarvelSystem/SecretServiceKeyStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "QuarvelSystem/SessionBus.h"

namespace quarvel {
namespace {

// Items are found by service and account alone, whoever stored them, as
// generic passwords are; the schema name written with new items does not
// narrow the search.
const SecretSchema* itemSchema() {
  // Static because callers get a bare pointer to it. The entry with a null name ends the attribute
  // list.
  static const SecretSchema schema = {"local.quarvel.GenericPassword",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// These deleters let unique_ptr give back C objects through their own release functions.
// unique_ptr skips null, so a call that returned nothing, or set no error, needs no special
// handling.
struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableRelease {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueRelease {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};

using Service = std::unique_ptr<SecretService, GObjectRelease>;
using Attributes = std::unique_ptr<GHashTable, HashTableRelease>;
using Value = std::unique_ptr<SecretValue, ValueRelease>;
using Error = std::unique_ptr<GError, ErrorRelease>;

// The attribute texts go to D-Bus as C strings: a NUL inside would cut them
// short and name another item, so such a name is refused.
bool isAttributeText(std::string_view text) {
  // The search for NUL is needed besides the UTF-8 check, so that the text is refused whatever the
  // check makes of a NUL.
  return text.find('\0') == std::string_view::npos &&
         g_utf8_validate(text.data(), text.size(), nullptr);
}

std::expected<Attributes, KeyStoreError> attributesOf(std::string_view service,
                                                      std::string_view account) {
  if (!isAttributeText(service) || !isAttributeText(account)) {
    return std::unexpected(KeyStoreError::unavailable);
  }
  // The table frees its keys and values with g_free, so even the literal keys must be duplicated.
  // The values are copied by length, because a string_view need not end in NUL.
  Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attributes.get(), g_strdup("service"),
                      g_strndup(service.data(), service.size()));
  g_hash_table_insert(attributes.get(), g_strdup("account"),
                      g_strndup(account.data(), account.size()));
  return attributes;
}

// The process's shared connection to the service, with a session that
// carries secrets encrypted over the bus.
std::expected<Service, KeyStoreError> connect(const Environment& environment) {
  // Asked before libsecret is called, since connecting without a bus could make GLib start one.
  if (!sessionBusAvailable(environment)) return std::unexpected(KeyStoreError::unavailable);
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  Error error(raw);
  if (service == nullptr || error) {
    // The reference is still a bare pointer here, so a service returned along with an error has to
    // be released by hand.
    if (service != nullptr) g_object_unref(service);
    return std::unexpected(KeyStoreError::unavailable);
  }
  return Service(service);
}

Value valueOf(const SecretBytes& bytes) {
  // The explicit length keeps NUL bytes inside a key; a text length would stop at the first one.
  // libsecret copies the bytes, so the value does not depend on the caller's buffer.
  return Value(secret_value_new(reinterpret_cast<const gchar*>(bytes.data()),
                                static_cast<gssize>(bytes.size()), "application/octet-stream"));
}

}  // namespace

SecretServiceKeyStore::SecretServiceKeyStore(Environment environment)
    : environment_(std::move(environment)) {}

std::expected<SecretBytes, KeyStoreError> SecretServiceKeyStore::find(
    std::string_view service, std::string_view account) const {
  auto attributes = attributesOf(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  auto connection = connect(environment_);
  if (!connection) return std::unexpected(connection.error());
  GError* raw = nullptr;
  Value value(secret_service_lookup_sync(connection->get(), itemSchema(), attributes->get(),
                                         nullptr, &raw));
  // The error is wrapped right after the call that may set it, so each return below frees it.
  Error error(raw);
  if (error) return std::unexpected(KeyStoreError::unavailable);
  // A null value with no error means that the search worked and matched nothing.
  if (!value) return std::unexpected(KeyStoreError::notFound);
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (bytes == nullptr && length > 0) return std::unexpected(KeyStoreError::unavailable);
  // Copied into the result while `value` still owns the bytes, which go when it is released on
  // return. An empty secret is a valid result, even if libsecret gives a null pointer for it.
  return SecretBytes(std::string_view(bytes, length));
}

std::expected<void, KeyStoreError> SecretServiceKeyStore::add(std::string_view service,
                                                              std::string_view account,
                                                              std::string_view label,
                                                              const SecretBytes& bytes) {
  auto attributes = attributesOf(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  if (!isAttributeText(label)) return std::unexpected(KeyStoreError::unavailable);
  auto connection = connect(environment_);
  if (!connection) return std::unexpected(connection.error());
  // The C call needs a NUL-terminated label, which a string_view does not promise.
  const std::string labelText(label);
  const Value value = valueOf(bytes);
  GError* raw = nullptr;
  // No collection named: the default one (the "login" keyring).
  const gboolean stored =
      secret_service_store_sync(connection->get(), itemSchema(), attributes->get(), nullptr,
                                labelText.c_str(), value.get(), nullptr, &raw);
  Error error(raw);
  if (!stored || error) return std::unexpected(KeyStoreError::unavailable);
  return {};
}

std::expected<void, KeyStoreError> SecretServiceKeyStore::update(std::string_view service,
                                                                 std::string_view account,
                                                                 const SecretBytes& bytes) {
  auto attributes = attributesOf(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  auto connection = connect(environment_);
  if (!connection) return std::unexpected(connection.error());
  GError* raw = nullptr;
  // Asks for all matches, not just the first, and for locked ones to be unlocked, because a secret
  // cannot be set on a locked item. The cast is needed because combining the two flags gives an
  // integer in C++.
  GList* items = secret_service_search_sync(
      connection->get(), itemSchema(), attributes->get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &raw);
  Error error(raw);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return std::unexpected(KeyStoreError::unavailable);
  }
  // An empty GList is a null pointer, so there is nothing to free here.
  if (items == nullptr) return std::unexpected(KeyStoreError::notFound);
  const Value value = valueOf(bytes);
  // One failure does not stop the loop: the remaining items are still tried. With three matches
  // and the second failing, the first and third may hold the new secret although the call reports
  // `unavailable`.
  bool failed = false;
  // Only the secret changes; the item keeps its label and attributes.
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    GError* itemRaw = nullptr;
    const gboolean set =
        secret_item_set_secret_sync(SECRET_ITEM(entry->data), value.get(), nullptr, &itemRaw);
    Error itemError(itemRaw);
    if (!set || itemError) failed = true;
  }
  // The search gave a reference to each item along with the list, so both are released, and only
  // after the last item was used.
  g_list_free_full(items, g_object_unref);
  if (failed) return std::unexpected(KeyStoreError::unavailable);
  return {};
}

std::expected<void, KeyStoreError> SecretServiceKeyStore::remove(std::string_view service,
                                                                 std::string_view account) {
  auto attributes = attributesOf(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  auto connection = connect(environment_);
  if (!connection) return std::unexpected(connection.error());
  GError* raw = nullptr;
  const gboolean removed =
      secret_service_clear_sync(connection->get(), itemSchema(), attributes->get(), nullptr, &raw);
  Error error(raw);
  if (error) return std::unexpected(KeyStoreError::unavailable);
  // A false result without an error means that no item was removed.
  if (!removed) return std::unexpected(KeyStoreError::notFound);
  return {};
}

}  // namespace quarvel
