// Sign-in: e-mail codes, the browser start and page, the one-time code exchange, tokens.
#include <algorithm>
#include <cctype>

#include "base/json_writer.h"
#include "reference_server/common/text.h"
#include "reference_server/api.h"
#include "reference_server/http/body.h"
#include "reference_server/common/crypto.h"
#include "reference_server/sign_in/oidc.h"

namespace tarnvelle::server {

namespace {

// Hash under which a random one-time value is stored.
std::string stored_hash(std::string_view value) { return sha256_hex(value); }

constexpr std::string_view kCodeExpired = "The code has expired. Request a new code.";
constexpr std::string_view kTooManyTries = "Too many wrong codes. Request a new code.";
constexpr std::string_view kTooManyTriesToday =
    "Too many wrong codes were tried for this address today. Sign in with the link in the e-mail.";
constexpr std::string_view kVerifierMismatch = "The code verifier does not match this sign-in.";
constexpr std::string_view kSignInCodeInvalid = "The sign-in code is not valid or has expired.";

}  // namespace

std::string normalize_email(std::string_view text) {
  std::string email = trim(text);
  for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = email.find('@');
  if (email.size() < 3 || email.size() > 254 || at == std::string::npos || at == 0 ||
      at + 1 >= email.size() || email.find('@', at + 1) != std::string::npos) {
    return {};
  }
  for (unsigned char c : email) {
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
        c == '(' || c == ')' || c == '\\') {
      return {};
    }
  }
  return email;
}

Result<std::optional<Api::MailRefusal>> Api::mail_limit(Transaction& tx, const std::string& email,
                                                        const std::string& client, std::int64_t now) {
  constexpr std::int64_t kWindow = 3600;
  struct Check {
    store::MailScope scope;
    const std::string& key;
    std::int64_t limit;
    std::string_view text;
  };
  // An address's share is counted per client: starts from elsewhere cannot use up the
  // owner's. No client can fill the overall share alone, as its own share is far smaller.
  const std::string group = client_group(client);
  const Check checks[] = {
      {store::MailScope::address_from_client, email, limits_.mails_per_address,
       "Too many codes were requested for this address. Try again later."},
      {store::MailScope::client, group, limits_.mails_per_client,
       "Too many sign-in messages were requested from this computer. Try again later."},
      {store::MailScope::overall, email, limits_.mails_overall,
       "The service is sending too many sign-in messages. Try again later."},
  };
  for (const auto& check : checks) {
    TRY_ASSIGN(oldest,
               store::nth_newest_mail(tx, check.scope, check.key, check.limit, now - kWindow, group));
    if (!oldest) continue;
    // Another message may go once the oldest of the counted ones leaves the hour.
    const std::int64_t wait = std::max<std::int64_t>(1, *oldest + kWindow - now);
    return std::optional<MailRefusal>{MailRefusal{std::string(check.text), wait}};
  }
  return std::optional<MailRefusal>{};
}

Reply Api::session_reply(const store::User& user, const std::string& token) {
  json::Writer out;
  out.begin_object()
      .key("access_token").string(token)
      .key("name").string(user.name)
      .key("email").string(user.email)
      .key("picture").string(user.picture)
      .end_object();
  return json_reply(out.take());
}

Reply Api::start_email(std::string_view body, const std::string& client) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto email_text = json::text_or(*object, "email", "");
  auto challenge = json::text_or(*object, "code_challenge", "");
  auto method = json::text_or(*object, "code_challenge_method", "S256");
  if (!email_text || !challenge || !method) return error_reply(400, "The request is not complete.");
  const std::string email = normalize_email(*email_text);
  if (email.empty()) return error_reply(400, "Enter a valid email address.");
  if (*method != "S256" || !is_valid_s256_challenge(*challenge)) return error_reply(400, kBadChallenge);

  const std::int64_t now = clock_.now_seconds();
  const std::string code = [] {
    std::string digits = std::to_string(random_below(10000));
    return std::string(4 - digits.size(), '0') + digits;
  }();
  const std::string link_code = random_token();
  auto secret = code_secret();
  if (!secret) return internal_error(secret.error());
  const std::string code_hash = hmac_sha256_hex(*secret, email + ":" + code);
  const std::string challenge_text(*challenge);
  // The limits are counted and the message recorded under the address's lock and the
  // sends' lock, so instances sharing the database never let through more than one would.
  std::optional<MailRefusal> refused;
  auto stored = storage_.write([&](Transaction& tx) -> Result<void> {
    refused.reset();
    TRY_VOID(store::lock_address(tx, email));
    TRY_VOID(store::lock_mail_sends(tx));
    TRY_VOID(store::purge_expired(tx, now));
    TRY_ASSIGN(refusal, mail_limit(tx, email, client, now));
    if (refusal) {
      refused = std::move(refusal);
      return {};
    }
    TRY_VOID(store::record_mail(tx, email, client_group(client), now));
    TRY_ASSIGN(id, store::insert_email_code(tx, email, code_hash, challenge_text, now,
                                            now + kEmailCodeSeconds));
    store::SignInCode link{email, email.substr(0, email.find('@')), challenge_text, id,
                           now + kEmailCodeSeconds};
    return store::insert_sign_in_code(tx, stored_hash(link_code), link);
  });
  if (!stored) return internal_error(stored.error());
  if (refused) {
    Reply reply = error_reply(429, refused->text);
    reply.headers.emplace_back("Retry-After", std::to_string(refused->retry_after));
    return reply;
  }

  MailMessage message;
  message.to = email;
  message.subject = "Your Tarnvelle sign-in code";
  message.body = "Your Tarnvelle sign-in code is " + code +
                 ".\n\nIt is valid for 10 minutes. You can also open this link on the computer "
                 "where Tarnvelle is waiting:\n" +
                 std::string(kCallbackUrl) + "?code=" + link_code +
                 "\n\nIf you did not ask to sign in, ignore this message.";
  if (auto sent = mailer_.send(message); !sent) return error_reply(502, sent.error());

  json::Writer out;
  out.begin_object().key("sent").boolean(true).key("expires_in").integer(kEmailCodeSeconds).end_object();
  return json_reply(out.take());
}

Reply Api::verify_email(std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto email_text = json::text_or(*object, "email", "");
  auto code = json::text_or(*object, "code", "");
  auto verifier = json::text_or(*object, "code_verifier", "");
  if (!email_text || !code || !verifier) return error_reply(400, "The request is not complete.");
  const std::string email = normalize_email(*email_text);
  const bool four_digits = code->size() == 4 && std::all_of(code->begin(), code->end(), [](char c) {
                             return c >= '0' && c <= '9';
                           });
  if (email.empty() || !four_digits) {
    return error_reply(400, "Enter the four-digit code sent to this email address.");
  }

  const std::int64_t now = clock_.now_seconds();
  auto secret = code_secret();
  if (!secret) return internal_error(secret.error());
  const std::string code_hash = hmac_sha256_hex(*secret, email + ":" + std::string(*code));
  const std::string verifier_text(*verifier);
  const std::string token = random_token();
  // The tries are read, judged and counted under the address's lock: instances sharing the
  // database together allow no more wrong codes than one would.
  Reply reply;
  auto done = storage_.write([&](Transaction& tx) -> Result<void> {
    reply = Reply{};
    TRY_VOID(store::lock_address(tx, email));
    TRY_ASSIGN(active, store::active_email_code(tx, email));
    if (!active || now >= active->expires_at) {
      reply = error_reply(400, kCodeExpired);
      return {};
    }
    const store::EmailCode& pending = *active;
    if (pending.wrong_tries >= kWrongTriesPerCode) {
      reply = error_reply(429, kTooManyTries);
      return {};
    }
    // Guesses are bounded per address over a day, however many codes are asked for: with
    // ten a day an even chance at a four-digit code takes about two years.
    TRY_ASSIGN(tried, store::wrong_tries_since(tx, email, now - 86400));
    if (tried >= limits_.wrong_codes_per_address) {
      reply = error_reply(429, kTooManyTriesToday);
      return {};
    }
    const bool code_ok = constant_time_equal(code_hash, pending.code_hash);
    const bool verifier_ok = verifier_matches_challenge(verifier_text, pending.code_challenge);
    if (!code_ok || !verifier_ok) {
      // Every failed try counts against the code, whichever part was wrong.
      TRY_VOID(store::add_wrong_try(tx, pending.id));
      reply = error_reply(400, code_ok ? kVerifierMismatch : "The code is not correct.");
      return {};
    }
    TRY_VOID(store::retire_email_code(tx, pending.id));
    TRY_ASSIGN(user, store::find_or_create_user(tx, email, email.substr(0, email.find('@')), now));
    TRY_VOID(store::insert_token(tx, stored_hash(token), user.id, now, now + kTokenSeconds));
    reply = session_reply(user, token);
    return {};
  });
  if (!done) return internal_error(done.error());
  return reply;
}

Reply Api::exchange(std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto code = json::text_or(*object, "code", "");
  auto verifier = json::text_or(*object, "code_verifier", "");
  if (!code || !verifier) return error_reply(400, "The request is not complete.");
  if (code->empty()) return error_reply(400, kSignInCodeInvalid);

  const std::int64_t now = clock_.now_seconds();
  const std::string code_hash = stored_hash(*code);
  const std::string verifier_text(*verifier);
  const std::string token = random_token();
  Reply reply;
  auto done = storage_.write([&](Transaction& tx) -> Result<void> {
    reply = Reply{};
    // Taking the code uses it up, whatever happens next: a code is good for one try only,
    // and one statement takes it, so it is exchanged once across every instance.
    TRY_ASSIGN(taken, store::take_sign_in_code(tx, code_hash));
    if (!taken) {
      reply = error_reply(400, kSignInCodeInvalid);
      return {};
    }
    if (now >= taken->expires_at || !verifier_matches_challenge(verifier_text, taken->code_challenge)) {
      reply = error_reply(400, now >= taken->expires_at ? kSignInCodeInvalid : kVerifierMismatch);
      return {};
    }
    TRY_ASSIGN(user, store::find_or_create_user(tx, taken->email, taken->name, now));
    TRY_VOID(store::insert_token(tx, stored_hash(token), user.id, now, now + kTokenSeconds));
    reply = session_reply(user, token);
    return {};
  });
  if (!done) return internal_error(done.error());
  return reply;
}

std::optional<store::User> Api::authenticate(const std::string& authorization, Reply& refusal) {
  constexpr std::string_view prefix = "Bearer ";
  if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0) {
    refusal = error_reply(401, "Sign in to continue.");
    return std::nullopt;
  }
  const std::string token_hash = stored_hash(trim(std::string_view(authorization).substr(prefix.size())));
  const std::int64_t now = clock_.now_seconds();
  std::optional<store::User> user;
  auto looked = storage_.read_statement([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(found, store::user_for_token(tx, token_hash, now));
    user = std::move(found);
    return {};
  });
  if (!looked) {
    refusal = internal_error(looked.error());
    return std::nullopt;
  }
  if (!user) {
    refusal = error_reply(401, "Your session has ended. Sign in again.");
    return std::nullopt;
  }
  return user;
}

Reply Api::logout(const std::string& authorization) {
  Reply refusal;
  if (!authenticate(authorization, refusal)) return refusal;
  const std::string token_hash = stored_hash(trim(std::string_view(authorization).substr(7)));
  auto removed = storage_.write([&](Transaction& tx) { return store::delete_token(tx, token_hash); });
  if (!removed) return internal_error(removed.error());
  return no_content();
}

}  // namespace tarnvelle::server
