// The four sign-in commands. The texts go to the service exactly as received; the two
// that yield a session read it strictly and return exactly its four members.
#include "analytics/records.h"
#include "api_client/api_request.h"
#include "api_client/service_commands.h"

namespace tarnvelle {

namespace {

// No token is sent and the writer's text becomes the body; the writer must be finished, with
// end_object called, before this call.
ApiRequest post_without_token(std::string path, json::Writer& body) {
  return ApiRequest{HttpMethod::Post, std::move(path), std::nullopt, body.take()};
}

}  // namespace

void add_sign_in_commands(CommandTable& table, const ServiceSettings& settings) {
  table.add("request_email_code", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(email, args.text("email"));
              TRY_ASSIGN(code_challenge, args.text("codeChallenge"));
              json::Writer body;
              // The arguments arrive in camelCase and are sent under snake_case keys:
              // codeChallenge goes out as code_challenge.
              body.begin_object().key("email").string(email);
              body.key("code_challenge").string(code_challenge).end_object();
              // The service's reply text is handed to the page as the command's result.
              return api_request(settings, post_without_token("/v1/auth/email/start", body));
            });

  table.add("verify_email_code", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(email, args.text("email"));
              TRY_ASSIGN(code, args.text("code"));
              TRY_ASSIGN(code_verifier, args.text("codeVerifier"));
              json::Writer body;
              body.begin_object().key("email").string(email).key("code").string(code);
              body.key("code_verifier").string(code_verifier).end_object();
              // Unlike request_email_code, the reply is read into a session and written again with
              // to_json, so only the session's members reach the page.
              TRY_ASSIGN(session, api_request_session(
                                      settings, post_without_token("/v1/auth/email/code", body)));
              return to_json(session);
            });

  table.add("exchange_auth_code", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(code, args.text("code"));
              TRY_ASSIGN(code_verifier, args.text("codeVerifier"));
              json::Writer body;
              body.begin_object().key("code").string(code);
              body.key("code_verifier").string(code_verifier).end_object();
              TRY_ASSIGN(session, api_request_session(
                                      settings, post_without_token("/v1/auth/native/exchange", body)));
              return to_json(session);
            });

  // Signing out locally must never wait on the service's answer: whatever happens, null.
  table.add("logout_remote", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              // A missing token fails the command before any request is made; after that the
              // outcome of the request is discarded.
              TRY_ASSIGN(token, args.text("token"));
              (void)api_request(settings, ApiRequest{HttpMethod::Post, "/v1/auth/logout",
                                                     std::move(token), std::nullopt});
              return std::string("null");
            });
}

}  // namespace tarnvelle
