#pragma once
// The service's endpoints as plain functions from request parts to a Reply, so the HTTP
// layer stays thin. Each call that changes data runs in one database transaction.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <string_view>

#include "reference_server/common/rate_window.h"
#include "reference_server/program/clock.h"
#include "reference_server/limits.h"
#include "reference_server/sign_in/mailer.h"
#include "reference_server/market_data/market_data.h"
#include "reference_server/http/reply.h"
#include "reference_server/storage/storage.h"
#include "reference_server/storage/store.h"

namespace tarnvelle::server {

class OidcClient;

inline constexpr std::string_view kCallbackUrl = "tarnvelle://oauth/callback";
inline constexpr std::int64_t kEmailCodeSeconds = 10 * 60;
inline constexpr std::int64_t kSignInCodeSeconds = 5 * 60;
inline constexpr std::int64_t kBrowserStateSeconds = 15 * 60;
inline constexpr std::int64_t kTokenSeconds = 90LL * 24 * 3600;
inline constexpr std::int64_t kWrongTriesPerCode = 5;
inline constexpr std::string_view kBadChallenge =
    "The sign-in request needs a PKCE code challenge made with S256.";

// Who signed in at the browser step, as the provider or the e-mailed link vouches for it.
struct Identity {
  std::string email;
  std::string name;
};

class Api {
 public:
  Api(Storage& storage, const MarketData& market, const Clock& clock, Mailer& mailer);
  ~Api();
  void set_limits(const Limits& limits) { limits_ = limits; }
  const Limits& limits() const { return limits_; }
  // Where browsers and e-mailed links reach this service ("http://127.0.0.1:8787").
  void set_public_url(std::string url) { public_url_ = std::move(url); }
  // With a provider the browser sign-in goes through it; without one the sign-in page
  // e-mails a link to the address typed there.
  void set_oidc(std::unique_ptr<OidcClient> oidc);

  // Sign-in: no bearer token.
  // `client` is the caller's address, for the limits on sign-in messages.
  Reply start_email(std::string_view body, const std::string& client = "");
  Reply verify_email(std::string_view body);
  Reply exchange(std::string_view body);
  Reply browser_start(const std::string& redirect_uri, const std::string& challenge,
                      const std::string& method, const std::string& client = "");
  // The sign-in page's form (no provider): action "continue" (the default) or "cancel".
  Reply browser_form(const std::map<std::string, std::string>& form, const std::string& client = "");
  // The provider's return with its code (or its error) and our state.
  Reply browser_return(const std::map<std::string, std::string>& query);
  // The e-mailed link opened in a browser: on to the app's callback address.
  Reply browser_link(const std::string& code);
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
  // 200 while the database answers, 503 with a text when it does not.
  Reply health();

  // Stores a whole portfolio as the user's next revision, under the portfolio's lock.
  Result<std::int64_t> store_portfolio(const store::User& user, const store::NewRevision& portfolio);

  const Clock& clock() const { return clock_; }
  const MarketData& market() const { return market_; }
  Storage& storage() { return storage_; }
  // Bytes of Portfolio replies kept for reads of unchanged portfolios.
  std::size_t cached_reply_bytes();
  std::string today() const;

 private:
  // The reply that hands the user a new session token (stored by the caller's write).
  Reply session_reply(const store::User& user, const std::string& token);
  // Why one more sign-in message to `email` from `client` would pass a limit, and the
  // seconds until it would not; nothing when it may go. Call inside the write transaction
  // that records the message, under the address's and the sends' locks.
  struct MailRefusal {
    std::string text;
    std::int64_t retry_after = 0;
  };
  Result<std::optional<MailRefusal>> mail_limit(Transaction& tx, const std::string& email,
                                                const std::string& client, std::int64_t now);
  // The secret that keys e-mail code hashes and a browser sign-in's derived secrets; made
  // once (by whichever instance comes first) and then read from memory.
  Result<std::string> code_secret();
  // Marks the browser state used and gives it; nothing when unknown, used or expired.
  Result<std::optional<store::BrowserState>> take_browser_state(const std::string& state);
  // A one-time code for the app bound to the browser sign-in's challenge, sent to the callback.
  Reply browser_code_redirect(const std::string& challenge, const Identity& identity);
  // A secret of one browser sign-in derived from its state (the provider's nonce and PKCE verifier).
  Result<std::string> derived_secret(std::string_view label, const std::string& state);
  // The last Portfolio reply of each user with its revision: a read of an unchanged
  // portfolio (every change bumps the revision) is answered without valuing it again.
  std::optional<std::string> cached_reply(std::int64_t user_id, std::int64_t revision);
  void remember_reply(std::int64_t user_id, std::int64_t revision, const std::string& reply);

  Storage& storage_;
  const MarketData& market_;
  const Clock& clock_;
  Mailer& mailer_;
  Limits limits_;
  std::string public_url_;
  std::unique_ptr<OidcClient> oidc_;
  std::mutex secret_mutex_;
  std::string secret_;
  RateWindow browser_starts_{3600};  // by client address
  struct CachedReply {
    std::int64_t revision = 0;
    std::shared_ptr<const std::string> text;
    std::list<std::int64_t>::iterator used;  // its place in replies_used_
  };
  std::mutex replies_mutex_;
  std::map<std::int64_t, CachedReply> replies_;
  std::list<std::int64_t> replies_used_;  // users, the most recently read first
  std::size_t replies_bytes_ = 0;
};

// Trimmed and lower-cased; empty when the text is not a plausible address.
std::string normalize_email(std::string_view text);

}  // namespace tarnvelle::server
