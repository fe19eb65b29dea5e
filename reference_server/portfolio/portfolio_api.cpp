// The portfolio: read (answered from the last reply while the revision is unchanged) and
// saved whole, each save a new revision with its day's snapshot.
#include <mutex>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "reference_server/api.h"
#include "reference_server/common/days.h"
#include "reference_server/common/parser_release.h"
#include "reference_server/common/text.h"
#include "reference_server/portfolio/portfolio_json.h"

namespace tarnvelle::server {

namespace {

// A save with more rows than the limits allow, refused with a text naming the limit.
std::optional<Reply> row_limit_refusal(json::Element root, const Limits& limits) {
  struct Rows {
    const char* member;
    std::size_t limit;
    const char* what;
  };
  for (const Rows& rows : {Rows{"holdings", limits.holdings_per_save, "holdings"},
                           Rows{"cash_balances", limits.balances_per_save, "cash balances"}}) {
    auto value = json::member(root, rows.member);
    json::Array array;
    if (!value || value->get_array().get(array)) continue;  // the reader names a wrong shape
    if (array.size() > rows.limit) {
      return error_reply(413, std::string("A portfolio can hold at most ") +
                                  with_separators(static_cast<std::int64_t>(rows.limit)) + " " +
                                  rows.what + "; this one has " +
                                  with_separators(static_cast<std::int64_t>(array.size())) + ".");
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Api::cached_reply(std::int64_t user_id, std::int64_t revision) {
  std::lock_guard<std::mutex> lock(replies_mutex_);
  auto found = replies_.find(user_id);
  if (found == replies_.end() || found->second.revision != revision) return std::nullopt;
  replies_used_.splice(replies_used_.begin(), replies_used_, found->second.used);
  return *found->second.text;
}

void Api::remember_reply(std::int64_t user_id, std::int64_t revision, const std::string& reply) {
  std::lock_guard<std::mutex> lock(replies_mutex_);
  auto found = replies_.find(user_id);
  if (found != replies_.end()) {
    if (found->second.revision > revision) return;  // a newer one is kept
    replies_bytes_ -= found->second.text->size();
    replies_used_.erase(found->second.used);
    replies_.erase(found);
  }
  // The cache is bounded by its bytes: the replies read least recently make room, and a
  // reply larger than the whole cache is not kept.
  const std::size_t most = limits_.reply_cache_bytes;
  if (reply.size() > most) return;
  while (replies_bytes_ + reply.size() > most && !replies_used_.empty()) {
    auto oldest = replies_.find(replies_used_.back());
    replies_bytes_ -= oldest->second.text->size();
    replies_.erase(oldest);
    replies_used_.pop_back();
  }
  replies_used_.push_front(user_id);
  replies_[user_id] = CachedReply{revision, std::make_shared<const std::string>(reply), replies_used_.begin()};
  replies_bytes_ += reply.size();
}

std::size_t Api::cached_reply_bytes() {
  std::lock_guard<std::mutex> lock(replies_mutex_);
  return replies_bytes_;
}

Reply Api::get_portfolio(const store::User& user) {
  {
    std::int64_t revision = 0;
    auto current = storage_.read_statement([&](Transaction& tx) -> Result<void> {
      TRY_ASSIGN(found, store::portfolio_revision(tx, user.id));
      revision = found;
      return {};
    });
    if (!current) return internal_error(current.error());
    if (auto cached = cached_reply(user.id, revision)) return json_reply(std::move(*cached));
  }
  store::StoredPortfolio stored;
  auto loaded = storage_.read_statement([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(found, store::load_portfolio(tx, user.id));
    stored = std::move(found);
    return {};
  });
  if (!loaded) return internal_error(loaded.error());
  auto payload = read_stored_payload(stored.payload);
  if (!payload) return internal_error("stored portfolio unreadable: " + payload.error());
  std::string reply = portfolio_reply_text(*payload, stored.revision);
  remember_reply(user.id, stored.revision, reply);
  return json_reply(std::move(reply));
}

Result<std::int64_t> Api::store_portfolio(const store::User& user, const store::NewRevision& portfolio) {
  std::int64_t revision = 0;
  const std::size_t kept = storage_.settings().kept_revisions;
  auto done = storage_.write([&](Transaction& tx) -> Result<void> {
    // Under the lock a trade takes to read and change the portfolio: no save comes between.
    TRY_VOID(store::lock_portfolio(tx, user.id));
    TRY_ASSIGN(claimed, store::store_revision(tx, user.id, portfolio, kept));
    revision = claimed;
    return {};
  });
  if (!done) return done.failure();
  return revision;
}

Reply Api::put_portfolio(const store::User& user, std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  const ParserRelease release(parser);
  auto root = json::parse(parser, body);
  if (!root) return error_reply(400, "The request body is not valid JSON.");
  // Counted before the rows are read: an oversized save costs no more than its parse.
  if (auto refusal = row_limit_refusal(*root, limits_)) return *refusal;
  auto read = read_portfolio_payload(*root);
  if (!read) return error_reply(400, read.error());
  PerformanceHistoryPayload payload{std::move(read->holdings), std::move(read->cash_balances)};
  assign_missing_ids(payload);
  store::NewRevision portfolio{stored_payload_text(payload),
                               static_cast<std::int64_t>(payload.holdings.size()),
                               static_cast<std::int64_t>(payload.cash_balances.size()),
                               clock_.now_seconds(), today(), read->snapshot_source.substr(0, 64)};
  auto revision = store_portfolio(user, portfolio);
  if (!revision) return internal_error(revision.error());
  std::string reply = portfolio_reply_text(payload, *revision);
  remember_reply(user.id, *revision, reply);
  return json_reply(std::move(reply));
}

}  // namespace tarnvelle::server
