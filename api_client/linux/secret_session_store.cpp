#include "api_client/linux/secret_session_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include "platform/linux/glib_handles.h"

namespace tarnvelle {

namespace {

const SecretSchema* session_schema() {
  static const SecretSchema schema = {
      kSessionServiceName,
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
template <class T>
using Owned = glib::Object<T>;

// Takes a GError and gives its message as the failure text.
Failure store_failure(GError* error) { return glib::take_failure(error, "The credential store failed."); }

std::unique_ptr<GHashTable, HashTableUnref> session_attributes() {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kSessionServiceName));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(kSessionAccountName));
  return std::unique_ptr<GHashTable, HashTableUnref>(attributes);
}

// A connection of its own for each call rather than libsecret's shared one: the shared
// one keeps item objects whose locked state goes stale without a running main loop.
Result<Owned<SecretService>> connect() {
  GError* error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return store_failure(error);
  return Owned<SecretService>(service);
}

// Every matching item, locked ones included, so a locked keyring is seen as such.
Result<std::vector<Owned<SecretItem>>> find_items(SecretService* service) {
  GError* error = nullptr;
  auto attributes = session_attributes();
  GList* found = secret_service_search_sync(service, session_schema(), attributes.get(),
                                            SECRET_SEARCH_ALL, nullptr, &error);
  if (error) return store_failure(error);
  std::vector<Owned<SecretItem>> items;
  for (GList* node = found; node; node = node->next) {
    items.emplace_back(static_cast<SecretItem*>(node->data));
  }
  g_list_free(found);
  return items;
}

// The default keyring, or null when there is none.
Result<Owned<SecretCollection>> default_collection(SecretService* service) {
  GError* error = nullptr;
  Owned<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  if (error) return store_failure(error);
  return collection;
}

bool any_locked(const std::vector<Owned<SecretItem>>& items) {
  for (const auto& item : items) {
    if (secret_item_get_locked(item.get())) return true;
  }
  return false;
}

std::unique_ptr<SecretValue, ValueUnref> text_value(const std::string& secret) {
  return std::unique_ptr<SecretValue, ValueUnref>(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
}

}  // namespace

Result<std::optional<std::string>> SecretSessionStore::read() {
  TRY_ASSIGN(service, connect());
  TRY_ASSIGN(items, find_items(service.get()));
  if (items.empty()) {
    // A locked keyring may hide the session from the search: that is not "no session".
    TRY_ASSIGN(collection, default_collection(service.get()));
    if (collection && secret_collection_get_locked(collection.get())) return fail(kKeyringLockedText);
    return std::optional<std::string>{};
  }
  if (any_locked(items)) return fail(kKeyringLockedText);
  SecretItem* item = items.front().get();
  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item, nullptr, &error)) return store_failure(error);
  std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
  if (!value) return fail("The credential store returned no secret for the session.");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>{std::string(bytes, length)};
}

Result<void> SecretSessionStore::write(const std::string& secret) {
  TRY_ASSIGN(service, connect());
  TRY_ASSIGN(items, find_items(service.get()));
  if (any_locked(items)) return fail(kKeyringLockedText);
  auto value = text_value(secret);
  GError* error = nullptr;
  if (!items.empty()) {
    if (!secret_item_set_secret_sync(items.front().get(), value.get(), nullptr, &error)) {
      return store_failure(error);
    }
    return {};
  }
  // A new item goes to the default keyring, and only when that keyring is open: writing
  // into a locked one would ask for a password from a command that must not block.
  TRY_ASSIGN(collection, default_collection(service.get()));
  if (!collection) return fail("The credential store has no default keyring to keep the session in.");
  if (secret_collection_get_locked(collection.get())) return fail(kKeyringLockedText);
  auto attributes = session_attributes();
  Owned<SecretItem> created(secret_item_create_sync(collection.get(), session_schema(),
                                                    attributes.get(), "Tarnvelle session",
                                                    value.get(), SECRET_ITEM_CREATE_REPLACE,
                                                    nullptr, &error));
  if (!created) return store_failure(error);
  return {};
}

Result<void> SecretSessionStore::remove() {
  TRY_ASSIGN(service, connect());
  TRY_ASSIGN(items, find_items(service.get()));
  if (any_locked(items)) return fail(kKeyringLockedText);
  for (const auto& item : items) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(item.get(), nullptr, &error)) return store_failure(error);
  }
  return {};
}

}  // namespace tarnvelle
