#pragma once
// The service's endpoints as plain functions from request parts to a Reply, so the HTTP
// layer stays thin. Each call that changes data runs in one database transaction.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <string_view>

#include "server/clock.h"
#include "server/database.h"
#include "server/mailer.h"
#include "server/market_data.h"
#include "server/reply.h"
#include "server/store.h"

namespace tarnvelle::server {

inline constexpr std::string_view kCallbackUrl = "tarnvelle://oauth/callback";
inline constexpr std::int64_t kEmailCodeSeconds = 10 * 60;
inline constexpr std::int64_t kSignInCodeSeconds = 5 * 60;
inline constexpr std::int64_t kBrowserStateSeconds = 15 * 60;
inline constexpr std::int64_t kTokenSeconds = 90LL * 24 * 3600;
inline constexpr std::int64_t kWrongTriesPerCode = 5;
inline constexpr std::int64_t kCodesPerHour = 5;

// Who signed in at the browser step, as an identity provider vouches for it.
struct Identity {
  std::string email;
  std::string name;
};

class Api;

// The seam for the browser sign-in: the local provider shows this service's own page;
// an external provider would redirect to its site and later call Api::finish_browser.
class IdentityProvider {
 public:
  virtual ~IdentityProvider() = default;
  virtual Reply begin(const std::string& state) = 0;
};

class Api {
 public:
  Api(Database& db, const MarketData& market, const Clock& clock, Mailer& mailer);
  void set_identity_provider(std::unique_ptr<IdentityProvider> provider);

  // Sign-in: no bearer token.
  Reply start_email(std::string_view body);
  Reply verify_email(std::string_view body);
  Reply exchange(std::string_view body);
  Reply browser_start(const std::string& redirect_uri, const std::string& challenge,
                      const std::string& method);
  // The local sign-in page's form: action "continue" or "cancel".
  Reply browser_form(const std::map<std::string, std::string>& form);
  Reply finish_browser(const std::string& state, const Identity& identity);
  Reply cancel_browser(const std::string& state);

  // Bearer checks: the user of an Authorization header, or the 401 reply.
  std::optional<store::User> authenticate(const std::string& authorization, Reply& refusal);
  Reply logout(const std::string& authorization);

  Reply get_portfolio(const store::User& user);
  Reply put_portfolio(const store::User& user, std::string_view body);
  Reply get_currencies();
  Reply get_languages();
  Reply get_brokerages(const store::User& user);
  Reply create_brokerage(const store::User& user, std::string_view body);
  Reply get_gics_classifications();
  Reply get_transactions(const store::User& user);
  Reply create_transaction(const store::User& user, std::string_view body);
  Reply get_quote(const std::string& symbol, const std::string& market);
  Reply get_classification(const std::string& symbol, const std::string& market);
  Reply get_performance_history(const store::User& user, const std::string& since_revision,
                                const std::optional<std::string>& benchmark_from);
  Reply get_performance(const store::User& user, const std::string& from);
  Reply health();

  // Used by the demo seed: stores a whole portfolio as of `day`.
  Result<std::int64_t> store_portfolio(const store::User& user, const std::string& payload_json,
                                       const std::string& day, const std::string& source);

  const Clock& clock() const { return clock_; }
  const MarketData& market() const { return market_; }
  Database& database() { return db_; }
  std::string today() const;

 private:
  Reply issue_session(const store::User& user);
  // The last Portfolio reply of each user with its revision: a read of an unchanged
  // portfolio (every change bumps the revision) is answered without valuing it again.
  std::optional<std::string> cached_reply(std::int64_t user_id, std::int64_t revision);
  void remember_reply(std::int64_t user_id, std::int64_t revision, const std::string& reply);

  Database& db_;
  const MarketData& market_;
  const Clock& clock_;
  Mailer& mailer_;
  std::unique_ptr<IdentityProvider> provider_;
  std::mutex replies_mutex_;
  std::map<std::int64_t, std::pair<std::int64_t, std::shared_ptr<const std::string>>> replies_;
};

// The local identity provider: a small page asking for a name and an e-mail address.
std::unique_ptr<IdentityProvider> make_local_identity_provider();

// Trimmed and lower-cased; empty when the text is not a plausible address.
std::string normalize_email(std::string_view text);

}  // namespace tarnvelle::server
