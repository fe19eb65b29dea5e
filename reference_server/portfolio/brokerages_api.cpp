// Brokerages: the shared list and each account's own, added by name.
#include "base/json_writer.h"
#include "reference_server/api.h"
#include "reference_server/common/crypto.h"
#include "reference_server/common/parser_release.h"
#include "reference_server/common/text.h"
#include "reference_server/http/body.h"
#include "reference_server/market_data/catalogues.h"

namespace tarnvelle::server {

Reply Api::get_brokerages(const store::User& user) {
  std::vector<store::Brokerage> own;
  // The account's own rows are read inside a storage read; the JSON is built only after that read
  // has returned.
  auto listed = storage_.read([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(found, store::list_own_brokerages(tx, user.id));
    own = std::move(found);
    return {};
  });
  if (!listed) return internal_error(listed.error());
  json::Writer out;
  out.begin_array();
  // Shared brokerages come first, then the account's own, each as an id and a name.
  for (const auto& shared : shared_brokerages()) {
    out.begin_object().key("id").string(shared.id).key("name").string(shared.name).end_object();
  }
  for (const auto& brokerage : own) {
    out.begin_object().key("id").string(brokerage.id).key("name").string(brokerage.name).end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

Reply Api::create_brokerage(const store::User& user, std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  const ParserRelease release(parser);
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto name_text = json::required_text(*object, "name");
  if (!name_text) return error_reply(400, name_text.error());
  const std::string name = trim(*name_text);
  if (name.empty()) return error_reply(400, "Enter a brokerage name.");
  if (name.size() > 80) return error_reply(400, "The brokerage name is too long.");
  // The lower-cased name is the comparison key, so "Acme" clashes with a shared "ACME". Shared
  // names are checked before any storage work starts.
  const std::string name_key = lower(name);
  for (const auto& shared : shared_brokerages()) {
    if (lower(std::string(shared.name)) == name_key) {
      return error_reply(409, "A brokerage with this name already exists.");
    }
  }
  const store::Brokerage brokerage{random_uuid(), name};
  std::optional<Reply> refused;
  auto added = storage_.write([&](Transaction& tx) -> Result<void> {
    // Cleared at the start of each run of the body, so a refusal set by an earlier run of it does
    // not reach the result.
    refused.reset();
    // Counted and added under the account's lock, so instances together keep the limit.
    TRY_VOID(store::lock_brokerages(tx, user.id));
    TRY_ASSIGN(count, store::count_own_brokerages(tx, user.id));
    if (count >= limits_.brokerages_per_account) {
      refused = error_reply(413, "An account can keep at most " +
                                     with_separators(limits_.brokerages_per_account) + " brokerages of its own.");
      // Returning success with refused set ends the write without an insert; the refusal is
      // answered once the write returns.
      return {};
    }
    TRY_ASSIGN(inserted, store::insert_brokerage(tx, user.id, brokerage, name_key));
    // A false insert means the lower-cased name already exists among this account's brokerages, so
    // it is answered as a conflict.
    if (!inserted) refused = error_reply(409, "A brokerage with this name already exists.");
    return {};
  });
  if (!added) return internal_error(added.error());
  // A storage failure is checked first, so it is answered as an internal error even if a refusal
  // was also set.
  if (refused) return std::move(*refused);
  json::Writer out;
  out.begin_object().key("id").string(brokerage.id).key("name").string(brokerage.name).end_object();
  return json_reply(out.take(), 201);
}

}  // namespace tarnvelle::server
