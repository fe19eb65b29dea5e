// Kept revisions: every stored portfolio is kept up to the newest N, and the revisions and
// restore commands list them and bring one back, which a running service serves at once.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "reference_server/program/revision_commands.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// A portfolio of `rows` holdings, each of `quantity`, and one cash balance.
std::string portfolio(int rows, int quantity) {
  std::string text = R"({"holdings":[)";
  for (int i = 0; i < rows; ++i) {
    text += (i ? "," : "") + std::string(R"({"market":"US","sector":"Information Technology","code":"C)") +
            std::to_string(i) + R"(","broker":"Interactive Brokers","currency":"USD","average_price":8,"quantity":)" +
            std::to_string(quantity) + R"(,"current_price":10})";
  }
  return text + R"(],"cash_balances":[{"broker":"Futu Securities","original_cash":10,"currency":"HKD"}]})";
}

struct Read {
  std::int64_t revision = 0;
  std::size_t rows = 0;
  double quantity = 0;
};

Read read_portfolio(TestServer& server, const std::string& token) {
  auto reply = server.client().Get("/v1/portfolio", bearer(token));
  Read read;
  if (!reply || reply->status != 200) return read;
  simdjson::dom::parser parser;
  auto root = parse(parser, reply->body);
  read.revision = root["revision"].get_int64().value();
  auto holdings = root["holdings"].get_array().value();
  read.rows = holdings.size();
  if (read.rows) read.quantity = holdings.at(0)["quantity"].get_double().value();
  return read;
}

int save(TestServer& server, const std::string& token, const std::string& body) {
  auto reply = server.client().Put("/v1/portfolio", bearer(token), body, "application/json");
  return reply ? reply->status : 0;
}

TEST(Revisions, EveryStoredRevisionIsKeptUpToTheNewestN) {
  TestServer server(1024 * 1024, StorageSettings{9, 3});
  const std::string token = server.sign_in("kept@example.com");
  for (int rows = 1; rows <= 4; ++rows) ASSERT_EQ(save(server, token, portfolio(rows, 10)), 200);
  // A trade's effect is a revision of its own.
  auto traded = server.client().Post(
      "/v1/transactions", bearer(token),
      R"({"broker":"Interactive Brokers","market":"US","code":"NEW","transaction_type":"BUY",)"
      R"("quantity":2,"price":5,"currency":"USD","traded_at":"2024-06-03T10:00:00Z"})",
      "application/json");
  ASSERT_EQ(traded->status, 201) << traded->body;

  const CommandOutcome listed = list_revisions_command(server.storage(), "kept@example.com");
  EXPECT_EQ(listed.exit_code, 0) << listed.error;
  EXPECT_EQ(listed.output,
            "5 2024-06-03T12:00:00Z holdings=5 balances=1\n"
            "4 2024-06-03T12:00:00Z holdings=4 balances=1\n"
            "3 2024-06-03T12:00:00Z holdings=3 balances=1\n");
}

TEST(Revisions, ARestoreAfterAnotherDeviceOverwroteIsServedAtOnce) {
  TestServer server;
  const std::string token = server.sign_in("restore@example.com");
  ASSERT_EQ(save(server, token, portfolio(3, 7)), 200);   // this device's work
  server.clock().advance(3600);
  ASSERT_EQ(save(server, token, portfolio(1, 99)), 200);  // another device's stale copy over it
  // Read twice: the second answer comes from the reply cache.
  EXPECT_EQ(read_portfolio(server, token).quantity, 99);
  EXPECT_EQ(read_portfolio(server, token).revision, 2);
  ASSERT_GT(server.api().cached_reply_bytes(), 0u);

  auto command_storage = open_storage(server.where(), StorageSettings{2, 50});
  ASSERT_TRUE(command_storage) << command_storage.error();
  server.clock().advance(60);
  const CommandOutcome restored =
      restore_revision_command(**command_storage, "restore@example.com", 1, server.clock().now_seconds());
  EXPECT_EQ(restored.exit_code, 0) << restored.error;
  EXPECT_EQ(restored.output, "3\n");

  const Read now = read_portfolio(server, token);
  EXPECT_EQ(now.revision, 3);
  EXPECT_EQ(now.rows, 3u);
  EXPECT_EQ(now.quantity, 7);
  // The restore is a revision like any other, and saves go on from it.
  const CommandOutcome listed = list_revisions_command(**command_storage, "restore@example.com");
  EXPECT_EQ(listed.output,
            "3 2024-06-03T13:01:00Z holdings=3 balances=1\n"
            "2 2024-06-03T13:00:00Z holdings=1 balances=1\n"
            "1 2024-06-03T12:00:00Z holdings=3 balances=1\n");
  ASSERT_EQ(save(server, token, portfolio(2, 5)), 200);
  EXPECT_EQ(read_portfolio(server, token).revision, 4);
}

TEST(Revisions, CommandsNameWhatIsMissing) {
  TestServer server;
  const std::string token = server.sign_in("known@example.com");
  ASSERT_EQ(save(server, token, portfolio(1, 1)), 200);
  const std::int64_t now = server.clock().now_seconds();
  struct Case {
    const char* what;
    std::function<CommandOutcome()> run;
    int exit_code;
    std::string error;
  };
  const Case cases[] = {
      {"revisions of an unknown address",
       [&] { return list_revisions_command(server.storage(), "stranger@example.com"); }, kExitUnknownUser,
       "No account has the address stranger@example.com."},
      {"restore for an unknown address",
       [&] { return restore_revision_command(server.storage(), "stranger@example.com", 1, now); },
       kExitUnknownUser, "No account has the address stranger@example.com."},
      {"restore of a revision never stored",
       [&] { return restore_revision_command(server.storage(), "known@example.com", 7, now); },
       kExitUnknownRevision,
       "The account known@example.com keeps no revision 7 (tarnvelle-server revisions lists those kept)."},
  };
  for (const Case& c : cases) {
    const CommandOutcome outcome = c.run();
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(outcome.error, c.error) << c.what;
    EXPECT_EQ(outcome.output, "") << c.what;
  }
  // An account that never saved keeps nothing, and says so with no lines.
  server.sign_in("empty@example.com");
  const CommandOutcome empty = list_revisions_command(server.storage(), "empty@example.com");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.output, "");
  // Nothing failed changed the stored portfolio.
  EXPECT_EQ(read_portfolio(server, token).revision, 1);
}

// Runs the program with `args`; its standard output, and its exit status.
std::pair<std::string, int> run_program(const std::string& args) {
  const std::string command = std::string(TARNVELLE_SERVER_PATH) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Revisions, TheProgramsCommandsPrintAndExitAsDocumented) {
  TestServer server;
  const std::string token = server.sign_in("cli@example.com");
  ASSERT_EQ(save(server, token, portfolio(2, 3)), 200);
  ASSERT_EQ(save(server, token, portfolio(4, 3)), 200);
  // Quoted for the shell: a PostgreSQL URL carries '&' and '?'.
  const std::string db = "--db '" + server.where() + "'";
  struct Case {
    std::string args;
    int exit_code;
    std::string output_start;
  };
  const Case cases[] = {
      {"revisions " + db + " --user CLI@example.com", 0, "2 2024-06-03T12:00:00Z holdings=4 balances=1\n1 "},
      {"restore " + db + " --user cli@example.com --revision 1", 0, "3\n"},
      {"revisions " + db + " --user nobody@example.com", 3, "tarnvelle-server: No account has the address"},
      {"restore " + db + " --user cli@example.com --revision 9", 4, "tarnvelle-server: The account cli@example.com keeps no revision 9"},
      {"restore " + db + " --user cli@example.com", 2, "tarnvelle-server: restore needs --user EMAIL and --revision N."},
      {"revisions --db " + (server.folder() / "none.db").string() + " --user cli@example.com", 1,
       "tarnvelle-server: there is no database at"},
  };
  for (const Case& c : cases) {
    const auto [output, exit_code] = run_program(c.args);
    EXPECT_EQ(exit_code, c.exit_code) << c.args << "\n" << output;
    EXPECT_EQ(output.rfind(c.output_start, 0), 0u) << c.args << "\n" << output;
  }
  EXPECT_FALSE(std::filesystem::exists(server.folder() / "none.db"));
  // The running service serves the restored revision.
  const Read now = read_portfolio(server, token);
  EXPECT_EQ(now.revision, 3);
  EXPECT_EQ(now.rows, 2u);
}

// Request connections never copy the write-ahead log back themselves; the storage's own
// thread does, so the log stays bounded while saves go on.
TEST(SqliteLog, StaysBoundedWhileSavesGoOn) {
  TestServer server(2 * 1024 * 1024);
  if (server.scratch_postgresql()) GTEST_SKIP() << "the write-ahead log is SQLite's";
  const std::string token = server.sign_in("log@example.com");
  // About 200 KB stored per save, three copies a save (portfolio, kept revision, snapshot):
  // some 12 MB written in all.
  const std::string body = portfolio(1000, 10);
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(save(server, token, body), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto log_size = std::filesystem::file_size(server.where() + "-wal");
  EXPECT_LT(log_size, 8u * 1024 * 1024);
}

TEST(Health, AnswersWhileTheDatabaseDoesAnd503WhenItIsGone) {
  TestServer server;
  auto http = server.client();
  auto healthy = http.Get("/v1/health");
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);
  EXPECT_EQ(healthy->body, R"({"status":"ok","market_data":"demo"})");

  // The database goes away: the file is moved on SQLite; on PostgreSQL the database turns
  // new connections away and the service's sessions are ended.
  const std::filesystem::path file = server.where();
  const std::filesystem::path away = file.string() + ".away";
  const ScratchPostgresql* postgresql = server.scratch_postgresql();
  const auto allow_connections = [&](bool allowed) {
    query_postgresql(*test_postgresql(), "ALTER DATABASE " + postgresql->name() +
                                             " ALLOW_CONNECTIONS " + (allowed ? "true" : "false"));
  };
  if (postgresql) {
    allow_connections(false);
    postgresql->terminate_service_sessions();
  } else {
    std::filesystem::rename(file, away);
  }
  auto gone = http.Get("/v1/health");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 503);
  EXPECT_EQ(error_of(gone), "The database does not answer.");
  EXPECT_FALSE(gone->get_header_value("Retry-After").empty());

  if (postgresql) allow_connections(true);
  else std::filesystem::rename(away, file);
  EXPECT_EQ(http.Get("/v1/health")->status, 200);
}

}  // namespace
}  // namespace tarnvelle::server::testing
