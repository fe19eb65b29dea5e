// The data, sign-in and session commands through the command table, against a loopback
// HTTPS service (requests as the service receives them) and an in-memory session store.
#include <gtest/gtest.h>

#include "analytics/records.h"
#include "bridge/dispatcher.h"
#include "api_client/linux/loopback_https_server.h"
#include "api_client/service_commands.h"

namespace tarnvelle {
namespace {

using testing::LoopbackHttpsServer;
using testing::ScriptedReply;

// Builds a JSON reply from a status and body; the last two fields are the same for every scripted
// reply in this file.
ScriptedReply scripted(int status, std::string body) {
  return ScriptedReply{status, std::move(body), "application/json", {}, false};
}

class ServiceCommandsTest : public ::testing::Test {
 protected:
  // Both command groups use the loopback server's base URL and its CA file, so requests go over
  // HTTPS to a server inside this process.
  ServiceCommandsTest() {
    const ServiceSettings settings{server.base_url(), server.ca_file()};
    add_data_commands(table, settings);
    add_sign_in_commands(table, settings);
  }
  Result<std::string> run(const std::string& name, const std::string& arguments) {
    return run_command(table, name, arguments);
  }
  LoopbackHttpsServer server;
  CommandTable table;
};

// Each case names a command, its JSON arguments and the request the server must see. from, symbol,
// market and benchmarkFrom are trimmed and percent-encoded. An empty from is still sent, but a
// blank or null benchmarkFrom is left out. A negative sinceRevision becomes 0 and the i64 maximum
// passes intact. Payloads are re-serialized compactly, so 1.50 becomes 1.5. Brokerage names and
// emails are sent untrimmed.
TEST_F(ServiceCommandsTest, RequestsAsTheServiceReceivesThem) {
  struct Case {
    const char* command;
    const char* arguments;
    const char* method;
    const char* target;
    std::optional<std::string> authorization;
    const char* body;
  };
  const Case cases[] = {
      {"get_portfolio", R"({"token":"t"})", "GET", "/v1/portfolio", "Bearer t", ""},
      {"get_currencies", R"({"token":"t"})", "GET", "/v1/currencies", "Bearer t", ""},
      {"get_languages", R"({"token":"t"})", "GET", "/v1/languages", "Bearer t", ""},
      {"get_brokerages", R"({"token":"t"})", "GET", "/v1/brokerages", "Bearer t", ""},
      {"get_gics_classifications", R"({"token":"t"})", "GET", "/v1/gics-classifications", "Bearer t", ""},
      {"get_transactions", R"({"token":"t"})", "GET", "/v1/transactions", "Bearer t", ""},
      {"get_performance", R"({"token":"t","from":" 2024-01-01 "})", "GET",
       "/v1/analytics/performance?from=2024-01-01", "Bearer t", ""},
      {"get_performance", R"({"token":"t","from":""})", "GET", "/v1/analytics/performance?from=", "Bearer t", ""},
      {"get_performance_history", R"({"token":"t","sinceRevision":-5})", "GET",
       "/v1/analytics/performance-history?since_revision=0", "Bearer t", ""},
      {"get_performance_history", R"({"token":"t","sinceRevision":7,"benchmarkFrom":"   "})", "GET",
       "/v1/analytics/performance-history?since_revision=7", "Bearer t", ""},
      {"get_performance_history", R"({"token":"t","sinceRevision":7,"benchmarkFrom":null})", "GET",
       "/v1/analytics/performance-history?since_revision=7", "Bearer t", ""},
      {"get_performance_history", R"({"token":"t","sinceRevision":9223372036854775807,"benchmarkFrom":"2024-01-02"})",
       "GET", "/v1/analytics/performance-history?since_revision=9223372036854775807&benchmark_from=2024-01-02",
       "Bearer t", ""},
      {"get_performance_history", R"({"token":"t","sinceRevision":0,"benchmarkFrom":" 2024&x=1 "})", "GET",
       "/v1/analytics/performance-history?since_revision=0&benchmark_from=2024%26x%3D1", "Bearer t", ""},
      {"fetch_stock_classification", R"({"token":"t","symbol":"  aapl ","market":"US"})", "GET",
       "/v1/market/stock-classification?symbol=aapl&market=US", "Bearer t", ""},
      {"fetch_stock_classification", R"({"token":"t","symbol":"BRK B&market=HK","market":"U S"})", "GET",
       "/v1/market/stock-classification?symbol=BRK%20B%26market%3DHK&market=U%20S", "Bearer t", ""},
      {"create_transaction", R"({"token":"t","payload":{ "code" : "AAPL", "quantity":1.50, "z":[1,{}] }})", "POST",
       "/v1/transactions", "Bearer t", R"({"code":"AAPL","quantity":1.5,"z":[1,{}]})"},
      {"create_brokerage", R"({"token":"t","name":"  Futu \"HK\" "})", "POST", "/v1/brokerages", "Bearer t",
       R"({"name":"  Futu \"HK\" "})"},
      {"request_email_code", R"({"email":" Ada@Example.com ","codeChallenge":"ch"})", "POST",
       "/v1/auth/email/start", std::nullopt, R"({"email":" Ada@Example.com ","code_challenge":"ch"})"},
      {"logout_remote", R"({"token":"t"})", "POST", "/v1/auth/logout", "Bearer t", ""},
  };
  // A single reply is scripted before the loop, and every request in the loop must succeed against
  // it.
  server.reply(scripted(200, R"({"price":1})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
    auto result = run(c.command, c.arguments);
    ASSERT_TRUE(result.ok()) << result.error();
    const auto received = server.last();
    EXPECT_EQ(received.method, c.method);
    EXPECT_EQ(received.target, c.target);
    // A nullopt authorization means the request must carry no such header, as for
    // request_email_code.
    EXPECT_TRUE(received.header("authorization") == c.authorization);
    EXPECT_EQ(received.body, c.body);
    // A content-type header is expected exactly when a body is sent.
    EXPECT_EQ(received.header("content-type").has_value(), *c.body != '\0');
  }
}

// change_percent is derived and appended after the service's members: (10 − 8) / 8 × 100 = 25. A
// string price is refused with the command's own text, and on a 404 the service's error member
// becomes the failure text.
TEST_F(ServiceCommandsTest, QuoteLookupCompletesChangePercent) {
  server.reply(scripted(200, R"({"price":10,"previous_close":8,"currency":"USD"})"));
  auto quote = run("fetch_stock_quote", R"({"token":"t","symbol":" aapl ","market":"US"})");
  ASSERT_TRUE(quote.ok()) << quote.error();
  EXPECT_EQ(*quote, R"({"price":10,"previous_close":8,"currency":"USD","change_percent":25})");
  EXPECT_EQ(server.last().target, "/v1/market/stock?symbol=aapl&market=US");

  server.reply(scripted(200, R"({"price":"10"})"));
  auto refused = run("fetch_stock_quote", R"({"token":"t","symbol":"A","market":"US"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The market data service did not return a price.");

  server.reply(scripted(404, R"({"error":"Unknown symbol"})"));
  EXPECT_EQ(run("fetch_stock_quote", R"({"token":"t","symbol":"A","market":"US"})").error(),
            "Unknown symbol");
}

// The payload is expanded to the full shape. Missing fields get defaults: currency USD, fx_to_usd
// 1, id null, empty note and sub_sector, and zero prices. Members such as extra and
// market_value_usd are not sent. The caller's snapshot_source is replaced by the client tag. The
// reply body is returned unchanged.
TEST_F(ServiceCommandsTest, SavePortfolioSendsTheFullPayloadWithTheClientTag) {
  server.reply(scripted(200, R"({"holdings":[],"cash_balances":[]})"));
  const std::string arguments = R"({"token":"t","payload":{"snapshot_source":"someone-else","cash_balances":[
      {"broker":"IBKR","original_cash":5,"extra":true}],
      "holdings":[{"code":"AAPL","market":"US","sector":"","broker":"IBKR","market_value_usd":1,"quantity":2}]}})";
  auto saved = run("save_portfolio", arguments);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, R"({"holdings":[],"cash_balances":[]})");
  const auto received = server.last();
  EXPECT_EQ(received.method, "PUT");
  EXPECT_EQ(received.target, "/v1/portfolio");
  EXPECT_EQ(received.body,
            R"({"holdings":[{"id":null,"market":"US","sector":"","sub_sector":"","code":"AAPL","currency":"USD",)"
            R"("broker":"IBKR","average_price":0,"quantity":2,"current_price":0,"day_change_percent":null,)"
            R"("fx_to_usd":1,"note":""}],"cash_balances":[{"id":null,"broker":"IBKR","original_cash":5,)"
            R"("currency":"USD","fx_to_usd":1,"note":""}],"snapshot_source":")" + client_tag() + R"("})");
  EXPECT_EQ(client_tag().size(), 13u);
}

// Each error names the bad key and the command: a missing token, a holding without market, a float
// for an i64 and an integer for a string.
TEST_F(ServiceCommandsTest, BadArgumentsFailBeforeAnyRequest) {
  const std::pair<const char*, const char*> cases[][1] = {
      {{"get_portfolio", "{}"}},
      {{"save_portfolio", R"({"token":"t","payload":{"holdings":[{"sector":"","code":"A","broker":"B"}],"cash_balances":[]}})"}},
      {{"get_performance_history", R"({"token":"t","sinceRevision":1.5})"}},
      {{"logout_remote", R"({"token":5})"}},
  };
  const char* expected[] = {
      "invalid args `token` for command `get_portfolio`: command get_portfolio missing required key token",
      "invalid args `payload` for command `save_portfolio`: missing field `market`",
      "invalid args `sinceRevision` for command `get_performance_history`: invalid type: floating point `1.5`, expected i64",
      "invalid args `token` for command `logout_remote`: invalid type: integer `5`, expected a string",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto result = run(cases[i][0].first, cases[i][0].second);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), expected[i]);
  }
  // The server received nothing, so every check ran before any request was sent.
  EXPECT_TRUE(server.received().empty());
}

// Both sign-in commands send snake_case member names with no Authorization header. The code is
// sent as given, spaces included. The result keeps only the four session members in a fixed order,
// so user_id is dropped.
TEST_F(ServiceCommandsTest, SignInCommandsReturnExactlyFourMembers) {
  server.reply(scripted(200, R"({"user_id":9,"picture":"p","email":"e","name":"n","access_token":"tok"})"));
  for (const auto& [command, arguments, target, body] :
       {std::tuple{"exchange_auth_code", R"({"code":"c1","codeVerifier":"v1"})", "/v1/auth/native/exchange",
                   R"({"code":"c1","code_verifier":"v1"})"},
        std::tuple{"verify_email_code", R"({"email":"a@b.c","code":" 12 34","codeVerifier":"v"})",
                   "/v1/auth/email/code", R"({"email":"a@b.c","code":" 12 34","code_verifier":"v"})"}}) {
    SCOPED_TRACE(command);
    auto session = run(command, arguments);
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_TRUE(*session == R"({"access_token":"tok","name":"n","email":"e","picture":"p"})");
    const auto received = server.last();
    EXPECT_EQ(received.target, target);
    EXPECT_EQ(received.body, body);
    EXPECT_FALSE(received.header("authorization").has_value());
  }

  // A missing or null picture fails the sign-in. A 204 with an empty body fails for
  // exchange_auth_code, yet request_email_code answers null to the same reply.
  server.reply(scripted(200, R"({"access_token":"tok","name":"n","email":"e"})"));
  EXPECT_EQ(run("exchange_auth_code", R"({"code":"c","codeVerifier":"v"})").error(), "missing field `picture`");
  server.reply(scripted(200, R"({"access_token":"tok","name":"n","email":"e","picture":null})"));
  EXPECT_EQ(run("verify_email_code", R"({"email":"e","code":"1","codeVerifier":"v"})").error().rfind("invalid type: null", 0), 0u);
  server.reply(scripted(204, ""));
  EXPECT_FALSE(run("exchange_auth_code", R"({"code":"c","codeVerifier":"v"})").ok());
  EXPECT_EQ(run("request_email_code", R"({"email":"e","codeChallenge":"c"})").value(), "null");
}

// logout_remote answers null on a server error, and also for a table aimed at a loopback port from
// the test helper with an empty CA path.
TEST_F(ServiceCommandsTest, LogoutIsNullWhateverHappens) {
  server.reply(scripted(500, R"({"error":"boom"})"));
  EXPECT_EQ(run("logout_remote", R"({"token":"t"})").value(), "null");

  CommandTable unreachable;
  add_sign_in_commands(unreachable, {"https://127.0.0.1:" + std::to_string(testing::unused_loopback_port()), ""});
  EXPECT_EQ(run_command(unreachable, "logout_remote", R"({"token":"t"})").value(), "null");
}

// add_service_commands registers exactly 21 commands. The 17 that call the service run on worker
// threads. The four that touch the keyring or desktop files run on the main thread.
TEST(ServiceCommandTable, ThreadKinds) {
  CommandTable table;
  // No command runs here, so the service URL is never contacted.
  add_service_commands(table, {"https://127.0.0.1:1", ""});
  const char* workers[] = {"exchange_auth_code", "request_email_code", "verify_email_code",
                           "logout_remote", "get_portfolio", "get_currencies", "get_languages",
                           "get_brokerages", "get_gics_classifications", "get_transactions",
                           "get_performance", "get_performance_history", "create_transaction",
                           "create_brokerage", "save_portfolio", "fetch_stock_quote",
                           "fetch_stock_classification"};
  const char* mains[] = {"prepare_auth_callback", "save_session", "load_session", "clear_session"};
  EXPECT_EQ(table.size(), std::size(workers) + std::size(mains));
  for (const char* name : workers) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->thread, CommandThread::Worker) << name;
  }
  for (const char* name : mains) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->thread, CommandThread::Main) << name;
  }
}

// An in-memory store whose operations can be made to fail.
class FakeSessionStore final : public SessionStore {
 public:
  // When failure is set, every operation fails with that text; otherwise stored acts as the one
  // session entry, and empty means none.
  Result<std::optional<std::string>> read() override {
    if (failure) return fail(*failure);
    return stored;
  }
  Result<void> write(const std::string& secret) override {
    if (failure) return fail(*failure);
    stored = secret;
    return {};
  }
  Result<void> remove() override {
    if (failure) return fail(*failure);
    stored.reset();
    return {};
  }
  std::optional<std::string> stored;
  std::optional<std::string> failure;
};

// load_session reduces whatever the store holds to the four members in order. Store failure texts
// reach the caller unchanged for load, clear and save.
TEST(SessionCommands, StoreTextsPassThroughUnchanged) {
  auto store = std::make_shared<FakeSessionStore>();
  CommandTable table;
  add_session_commands(table, store);

  store->stored = R"({"email":"e","picture":"p","access_token":"a","name":"n","x":[1]})";
  EXPECT_TRUE(run_command(table, "load_session", "{}").value() ==
              R"({"access_token":"a","name":"n","email":"e","picture":"p"})");

  store->failure = "The name org.freedesktop.secrets was not provided by any .service files";
  for (const char* name : {"load_session", "clear_session"}) {
    EXPECT_EQ(run_command(table, name, "{}").error(), *store->failure) << name;
  }
  EXPECT_EQ(run_command(table, "save_session",
                        R"({"session":{"access_token":"a","name":"n","email":"e","picture":"p"}})")
                .error(),
            *store->failure);
}

}  // namespace
}  // namespace tarnvelle
