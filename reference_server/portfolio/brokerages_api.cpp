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
  {
    std::lock_guard<std::mutex> lock(db_.mutex());
    auto listed = store::list_own_brokerages(db_, user.id);
    if (!listed) return internal_error(listed.error());
    own = std::move(*listed);
  }
  json::Writer out;
  out.begin_array();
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
  const std::string name_key = lower(name);
  for (const auto& shared : shared_brokerages()) {
    if (lower(std::string(shared.name)) == name_key) {
      return error_reply(409, "A brokerage with this name already exists.");
    }
  }
  store::Brokerage brokerage{random_uuid(), name};
  {
    std::lock_guard<std::mutex> lock(db_.mutex());
    auto count = store::count_own_brokerages(db_, user.id);
    if (!count) return internal_error(count.error());
    if (*count >= limits_.brokerages_per_account) {
      return error_reply(413, "An account can keep at most " +
                                  with_separators(limits_.brokerages_per_account) + " brokerages of its own.");
    }
    auto inserted = store::insert_brokerage(db_, user.id, brokerage, name_key);
    if (!inserted) return internal_error(inserted.error());
    if (!*inserted) return error_reply(409, "A brokerage with this name already exists.");
  }
  json::Writer out;
  out.begin_object().key("id").string(brokerage.id).key("name").string(brokerage.name).end_object();
  return json_reply(out.take(), 201);
}

}  // namespace tarnvelle::server
