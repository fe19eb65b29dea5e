// The service's construction, its day and its health check; the endpoints live in the rooms.
#include "reference_server/api.h"

#include "base/json_writer.h"
#include "reference_server/common/days.h"
#include "reference_server/sign_in/oidc.h"

namespace tarnvelle::server {

Api::Api(Database& db, const MarketData& market, const Clock& clock, Mailer& mailer)
    : db_(db), market_(market), clock_(clock), mailer_(mailer) {}

Api::~Api() = default;

void Api::set_oidc(std::unique_ptr<OidcClient> oidc) { oidc_ = std::move(oidc); }

std::string Api::today() const { return day_of(clock_.now_seconds()); }

Reply Api::health() {
  json::Writer out;
  out.begin_object().key("status").string("ok").key("market_data").string(market_.source()).end_object();
  return json_reply(out.take());
}

}  // namespace tarnvelle::server
