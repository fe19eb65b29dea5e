// The browser sign-in the app opens at /v1/auth/google/start. With an OpenID Connect provider
// the browser goes there and comes back with a code this service redeems; without one the
// page asks for an address and e-mails a link. Either way the app's callback address gets a
// one-time code bound to the app's PKCE challenge; nothing trusts an address typed in a form.
#include <cstdio>

#include "reference_server/api.h"
#include "reference_server/common/crypto.h"
#include "reference_server/sign_in/oidc.h"
#include "reference_server/sign_in/sign_in_page.h"
#include "reference_server/common/text.h"

namespace tarnvelle::server {

namespace {

std::string value_of(const std::map<std::string, std::string>& values, const std::string& key) {
  auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

std::string stored_hash(std::string_view value) { return sha256_hex(value); }

// Too many sign-ins wait on the provider: this one may try again in a moment.
Reply provider_busy_page() {
  Reply busy = message_page(503, "Sign-in busy",
                            "Many sign-ins are waiting for the sign-in provider. Try again in a moment.");
  busy.headers.emplace_back("Retry-After", "5");
  return busy;
}

Reply expired_page() {
  return message_page(400, "Sign-in expired", "Start the sign-in again from Tarnvelle.");
}

constexpr std::string_view kCancelled =
    "error=access_denied&error_description=The+sign-in+was+cancelled.";

}  // namespace

Result<std::string> Api::derived_secret(std::string_view label, const std::string& state) {
  TRY_ASSIGN(secret, code_secret());
  return hmac_sha256_hex(secret, std::string(label) + ":" + state);
}

Reply Api::browser_start(const std::string& redirect_uri, const std::string& challenge,
                         const std::string& method, const std::string& client) {
  // Refusals are shown in the browser; nothing is redirected to an address not our own.
  if (redirect_uri != kCallbackUrl) {
    return message_page(400, "Sign-in refused", "The sign-in request names an unknown return address.");
  }
  if (method != "S256" || !is_valid_s256_challenge(challenge)) {
    return message_page(400, "Sign-in refused", std::string(kBadChallenge));
  }
  // Each start keeps a stored state for a quarter of an hour: one address may start only so many.
  if (auto wait = browser_starts_.take(client_group(client), limits_.browser_starts_per_client, clock_.now_seconds())) {
    Reply refused = message_page(429, "Too many sign-ins",
                                 "Too many sign-ins were started from this computer. Try again later.");
    refused.headers.emplace_back("Retry-After", std::to_string(*wait));
    return refused;
  }
  // Only a start that must fetch the provider's addresses waits on it.
  const auto slot = oidc_ && oidc_->must_discover() ? oidc_->call_slot() : std::nullopt;
  if (oidc_ && oidc_->must_discover() && !slot) return provider_busy_page();
  const std::string state = random_token();
  const std::int64_t now = clock_.now_seconds();
  auto stored = storage_.write([&](Transaction& tx) -> Result<void> {
    TRY_VOID(store::purge_expired(tx, now));
    return store::insert_browser_state(tx, stored_hash(state), challenge, now + kBrowserStateSeconds);
  });
  if (!stored) return internal_error(stored.error());
  if (!oidc_) return email_sign_in_page(200, state, "", "");

  // The provider sees its own PKCE challenge and nonce, both derived from this sign-in's state.
  auto nonce = derived_secret("nonce", state);
  auto verifier = derived_secret("pkce", state);
  if (!nonce || !verifier) return internal_error(!nonce ? nonce.error() : verifier.error());
  auto address = oidc_->authorization_url(state, *nonce, base64url(sha256(*verifier)));
  if (!address) {
    std::fprintf(stderr, "tarnvelle-server: the sign-in provider: %s\n", address.error().c_str());
    return message_page(502, "Sign-in unavailable",
                        "The sign-in provider cannot be reached. Try again later.");
  }
  return redirect_page(*address);
}

Result<std::optional<store::BrowserState>> Api::take_browser_state(const std::string& state) {
  const std::string state_hash = stored_hash(state);
  std::optional<store::BrowserState> taken;
  auto done = storage_.write([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(found, store::take_browser_state(tx, state_hash));
    taken = std::move(found);
    return {};
  });
  if (!done) return done.failure();
  if (!taken || clock_.now_seconds() >= taken->expires_at) return std::optional<store::BrowserState>{};
  return taken;
}

Reply Api::browser_code_redirect(const std::string& challenge, const Identity& identity) {
  const std::string code = random_token();
  const std::int64_t now = clock_.now_seconds();
  const store::SignInCode sign_in{identity.email, identity.name, challenge, std::nullopt,
                                  now + kSignInCodeSeconds};
  auto stored = storage_.write(
      [&](Transaction& tx) { return store::insert_sign_in_code(tx, stored_hash(code), sign_in); });
  if (!stored) return internal_error(stored.error());
  return callback_redirect("code=" + code);
}

Reply Api::browser_return(const std::map<std::string, std::string>& query) {
  if (!oidc_) return message_page(404, "Sign-in refused", "No sign-in provider is set up here.");
  const std::string state = value_of(query, "state");
  // Redeeming the provider's code waits on the provider: a slot is taken before the state is
  // used up, so a sign-in asked to retry can.
  const auto slot = oidc_->call_slot();
  if (!slot) return provider_busy_page();
  // The state is used up first: a provider's answer counts once, whatever it says.
  auto taken = take_browser_state(state);
  if (!taken) return internal_error(taken.error());
  if (!*taken) return expired_page();
  if (query.count("error")) {
    return callback_redirect(value_of(query, "error") == "access_denied"
                                 ? std::string(kCancelled)
                                 : "error=server_error&error_description=The+sign-in+provider+"
                                   "refused+the+sign-in.");
  }
  const std::string code = value_of(query, "code");
  if (code.empty()) return message_page(400, "Sign-in failed", "The sign-in provider sent no code.");

  auto nonce = derived_secret("nonce", state);
  auto verifier = derived_secret("pkce", state);
  if (!nonce || !verifier) return internal_error(!nonce ? nonce.error() : verifier.error());
  auto verified = oidc_->redeem(code, *verifier, *nonce, clock_.now_seconds());
  if (!verified) {
    std::fprintf(stderr, "tarnvelle-server: browser sign-in refused: %s\n", verified.error().c_str());
    return message_page(400, "Sign-in failed",
                        "The sign-in provider's answer could not be accepted (" + verified.error() +
                            "). Start the sign-in again from Tarnvelle.");
  }
  Identity identity{normalize_email(verified->email), trim(verified->name)};
  if (identity.email.empty()) {
    return message_page(400, "Sign-in failed", "The sign-in provider gave an address this service cannot use.");
  }
  if (identity.name.empty() || identity.name.size() > 100) {
    identity.name = identity.email.substr(0, identity.email.find('@'));
  }
  return browser_code_redirect((*taken)->code_challenge, identity);
}

Reply Api::browser_form(const std::map<std::string, std::string>& form, const std::string& client) {
  const std::string state = value_of(form, "state");
  if (value_of(form, "action") == "cancel") return cancel_browser(state);
  // With a provider the address is the provider's to prove, never a form's.
  if (oidc_) return message_page(400, "Sign-in refused", "Start the sign-in again from Tarnvelle.");

  const std::string typed = value_of(form, "email");
  const std::string email = normalize_email(typed);
  const std::int64_t now = clock_.now_seconds();
  const std::string link_code = random_token();
  const std::string state_hash = stored_hash(state);
  // Set when the form is answered with a page instead of a message.
  std::optional<Reply> page;
  auto stored = storage_.write([&](Transaction& tx) -> Result<void> {
    page.reset();
    TRY_ASSIGN(found, store::find_browser_state(tx, state_hash));
    if (!found || found->used || now >= found->expires_at) {
      page = expired_page();
      return {};
    }
    // The same, still unused state serves the corrected form.
    if (email.empty()) {
      page = email_sign_in_page(400, state, typed, "Enter a valid email address.");
      return {};
    }
    TRY_VOID(store::lock_address(tx, email));
    TRY_VOID(store::lock_mail_sends(tx));
    TRY_ASSIGN(refusal, mail_limit(tx, email, client, now));
    if (refusal) {
      page = email_sign_in_page(429, state, typed, refusal->text);
      page->headers.emplace_back("Retry-After", std::to_string(refusal->retry_after));
      return {};
    }
    // Taken in one statement: a state sent twice at once sends one link.
    TRY_ASSIGN(taken, store::take_browser_state(tx, state_hash));
    if (!taken) {
      page = expired_page();
      return {};
    }
    store::SignInCode link{email, email.substr(0, email.find('@')), taken->code_challenge,
                           std::nullopt, now + kEmailCodeSeconds};
    TRY_VOID(store::insert_sign_in_code(tx, stored_hash(link_code), link));
    return store::record_mail(tx, email, client_group(client), now);
  });
  if (!stored) return internal_error(stored.error());
  if (page) return std::move(*page);

  MailMessage message;
  message.to = email;
  message.subject = "Your Tarnvelle sign-in link";
  message.body = "Open this link on the computer where Tarnvelle is waiting to finish signing in:\n" +
                 public_url_ + "/v1/auth/google/confirm?code=" + link_code +
                 "\n\nIt is valid for 10 minutes. If you did not ask to sign in, ignore this message.";
  if (auto sent = mailer_.send(message); !sent) {
    return message_page(502, "Message not sent", sent.error() + " Start the sign-in again from Tarnvelle.");
  }
  return message_page(200, "Check your e-mail",
                      "We sent a sign-in link to " + email +
                          ". Open it on this computer to finish signing in to Tarnvelle. "
                          "It is valid for 10 minutes.");
}

Reply Api::browser_link(const std::string& code) {
  // Only looks: the app's exchange uses the code up, so a mail scanner opening the link
  // takes nothing away.
  std::optional<store::SignInCode> found;
  if (!code.empty()) {
    auto looked = storage_.read([&](Transaction& tx) -> Result<void> {
      TRY_ASSIGN(sign_in, store::find_sign_in_code(tx, stored_hash(code)));
      found = std::move(sign_in);
      return {};
    });
    if (!looked) return internal_error(looked.error());
  }
  if (!found || clock_.now_seconds() >= found->expires_at) {
    return message_page(400, "Sign-in link expired",
                        "This sign-in link has expired or was used already. Start the sign-in "
                        "again from Tarnvelle.");
  }
  return callback_redirect("code=" + code);
}

Reply Api::cancel_browser(const std::string& state) {
  auto taken = take_browser_state(state);
  if (!taken) return internal_error(taken.error());
  if (!*taken) return expired_page();
  return callback_redirect(std::string(kCancelled));
}

}  // namespace tarnvelle::server
