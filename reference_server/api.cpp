// The service's construction, its day and its health check; the endpoints live in the rooms.
#include "reference_server/api.h"

#include <cstdio>

#include "base/json_writer.h"
#include "reference_server/common/crypto.h"
#include "reference_server/common/days.h"
#include "reference_server/sign_in/oidc.h"

namespace tarnvelle::server {

Api::Api(Storage& storage, const MarketData& market, const Clock& clock, Mailer& mailer)
    : storage_(storage), market_(market), clock_(clock), mailer_(mailer) {}

Api::~Api() = default;

void Api::set_oidc(std::unique_ptr<OidcClient> oidc) { oidc_ = std::move(oidc); }

// The mutex is held across the database calls, so threads of this instance never make two
// candidates. An empty secret_ means the secret is not yet loaded.
Result<std::string> Api::code_secret() {
  std::lock_guard<std::mutex> lock(secret_mutex_);
  if (!secret_.empty()) return secret_;
  std::optional<std::string> found;
  auto looked = storage_.read([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(stored, store::find_server_secret(tx));
    found = std::move(stored);
    return {};
  });
  if (!looked) return looked.failure();
  // The write runs only when the read found nothing.
  if (!found) {
    // Another instance may make one at the same moment: the first kept is everyone's.
    const std::string candidate = hex(random_bytes(32));
    auto kept = storage_.write([&](Transaction& tx) -> Result<void> {
      TRY_ASSIGN(secret, store::keep_server_secret(tx, candidate));
      // Takes what keep_server_secret gives back rather than the candidate, so memory holds the
      // stored value.
      found = std::move(secret);
      return {};
    });
    if (!kept) return kept.failure();
  }
  secret_ = *found;
  return secret_;
}

std::string Api::today() const { return day_of(clock_.now_seconds()); }

Reply Api::health() {
  // Any failure of the storage check makes the whole service report itself down.
  if (auto answered = storage_.check(); !answered) {
    std::fprintf(stderr, "tarnvelle-server: health: %s\n", answered.error().c_str());
    Reply down = error_reply(503, "The database does not answer.");
    // Asks clients to retry after five seconds rather than at once.
    down.headers.emplace_back("Retry-After", "5");
    return down;
  }
  json::Writer out;
  // The healthy reply also names the market data source in use.
  out.begin_object().key("status").string("ok").key("market_data").string(market_.source()).end_object();
  return json_reply(out.take());
}

}  // namespace tarnvelle::server
