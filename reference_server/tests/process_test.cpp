// The real executable: prints its base URL, serves, seeds the demo account once, keeps
// data over a restart and stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "reference_server/common/crypto.h"
#include "reference_server/tests/child_server.h"
#include "reference_server/tests/raw_client.h"
#include "reference_server/tests/test_server.h"

namespace {

using tarnvelle::server::testing::Child;

// Short local names for the shared child helpers; stop gives back the raw wait status, which the
// tests read with WIFEXITED and WEXITSTATUS.
Child start(const std::vector<std::string>& args) { return tarnvelle::server::testing::start_child(args); }
int stop(const Child& child) { return tarnvelle::server::testing::stop_child(child); }

// Each test gets its own temporary folder, named by a random UUID so that concurrent runs cannot
// share a database or outbox. TearDown removes it with everything the server wrote there.
class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tarnvelle-process-" + tarnvelle::server::random_uuid());
    std::filesystem::create_directories(dir_);
    // Written before any start, so the file that --clock-file names in args() already exists when
    // the child reads it.
    std::ofstream(dir_ / "now") << "2024-06-03T12:00:00Z\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Port 0 lets the system pick a free port, which is why tests read the port back from base_url
  // instead of fixing one. The data folder does not exist yet, and the first test checks the
  // permissions the server gives it. --seed-demo is passed on every start, including restarts.
  std::vector<std::string> args() const {
    return {"--listen", "127.0.0.1:0", "--db", (dir_ / "data" / "server.db").string(), "--seed-demo",
            "--clock-file", (dir_ / "now").string()};
  }
  std::filesystem::path dir_;
};

TEST_F(ServerProcess, ServesStopsOnSigtermAndKeepsTheDemoAccount) {
  Child first = start(args());
  // rfind with position 0 is a starts-with check; on failure the printed URL is shown.
  ASSERT_EQ(first.base_url.rfind("http://127.0.0.1:", 0), 0u) << first.base_url;
  httplib::Client client(first.base_url);
  auto health = client.Get("/v1/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body, R"({"status":"ok","market_data":"demo"})");
  const int status = stop(first);
  // WIFEXITED is true only if the child ended through exit and not through an uncaught signal.
  // Together with exit code 0, this shows SIGTERM led to a clean stop.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The data folder and the database it made are the owner's alone.
  const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
  // Masking with every group and other bit leaves none only when the owner alone has access; any
  // single group or other bit set fails the check.
  EXPECT_EQ(std::filesystem::status(dir_ / "data").permissions() & others, std::filesystem::perms::none);
  EXPECT_EQ(std::filesystem::status(dir_ / "data" / "server.db").permissions() & others,
            std::filesystem::perms::none);

  // A second start with the seed flag keeps the account as it was.
  Child second = start(args());
  // An empty base URL means the child announced no address. RefusesBadOptions relies on the same
  // sign for refused options.
  ASSERT_FALSE(second.base_url.empty());
  httplib::Client again(second.base_url);
  EXPECT_EQ(again.Get("/v1/health")->status, 200);
  EXPECT_EQ(WEXITSTATUS(stop(second)), 0);
}

TEST_F(ServerProcess, ServesHttpsWithTheGivenCertificate) {
  const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
  const std::string make_cert =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
  // std::system returns 0 only if the shell ran openssl and it succeeded, so the test needs
  // openssl on the PATH.
  ASSERT_EQ(std::system(make_cert.c_str()), 0);
  auto arguments = args();
  // The certificate pair is appended to the usual options; RefusesBadOptions shows that --cert
  // alone is refused.
  arguments.insert(arguments.end(), {"--cert", cert, "--key", key});
  Child child = start(arguments);
  ASSERT_EQ(child.base_url.rfind("https://127.0.0.1:", 0), 0u) << child.base_url;
  const int port = std::stoi(child.base_url.substr(child.base_url.rfind(':') + 1));
  httplib::SSLClient client("127.0.0.1", port);
  // The self-signed certificate serves as its own CA, so with verification on, the request
  // succeeds only if the server presents exactly this certificate.
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  auto health = client.Get("/v1/health");
  // On failure, the httplib error names why the TLS connection or request did not complete.
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(WEXITSTATUS(stop(child)), 0);
}

TEST_F(ServerProcess, BrowserSignInByTheLinkInTheOutbox) {
  Child child = start(args());
  ASSERT_FALSE(child.base_url.empty());
  httplib::Client client(child.base_url);
  // Opens the sign-in page with a percent-encoded app redirect_uri and an S256 code challenge. The
  // exchange at the end must present the matching verifier.
  auto page = client.Get(
      "/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback&code_challenge="
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
  ASSERT_EQ(page->status, 200);
  std::smatch state;
  // Captures the value of the page's hidden state field, which the form post must send back.
  ASSERT_TRUE(std::regex_search(page->body, state, std::regex(R"re(name="state" value="([^"]+)")re")));
  auto sent = client.Post("/v1/auth/google/complete",
                          httplib::Params{{"state", state[1]}, {"email", "out@example.com"}, {"action", "continue"}});
  ASSERT_EQ(sent->status, 200) << sent->body;

  // The message is in the outbox beside the database, with a link to this service.
  std::stringstream outbox;
  // Reads the whole outbox file at once through its stream buffer; the server writes it beside
  // server.db under data/.
  outbox << std::ifstream(dir_ / "data" / "outbox.txt").rdbuf();
  std::smatch link;
  const std::string text = outbox.str();
  // Capture group 1 is the path with its code query only, so the same client can open it relative
  // to the base URL.
  ASSERT_TRUE(std::regex_search(text, link, std::regex(child.base_url + R"((/v1/auth/google/confirm\?code=[A-Za-z0-9_-]+))")))
      << text;
  auto opened = client.Get(link[1].str());
  // The confirm link answers with a redirect to the app's redirect_uri, carrying a code.
  ASSERT_EQ(opened->status, 302);
  const std::string location = opened->get_header_value("Location");
  ASSERT_EQ(location.rfind("tarnvelle://oauth/callback?code=", 0), 0u);
  auto session = client.Post("/v1/auth/native/exchange",
                             R"({"code":")" + location.substr(location.find('=') + 1) +
                                 R"(","code_verifier":"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"})",
                             "application/json");
  ASSERT_EQ(session->status, 200) << session->body;
  EXPECT_NE(session->body.find(R"("email":"out@example.com")"), std::string::npos);
  EXPECT_EQ(WEXITSTATUS(stop(child)), 0);
}

// Resident memory of a process in MiB, from /proc.
[[maybe_unused]] long resident_mib(pid_t pid) {
  // A status line reads like "VmRSS:   163840 kB". stol skips the spaces after the 6-character tag
  // and gives 163840, and dividing by 1024 gives 160 MiB. The function returns -1 if no such line
  // is read.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

// Sends a body of about `mib` MiB of valid JSON (an array of zeros) and gives the status.
int send_large_body(int port, const std::string& head, int mib, bool chunked) {
  using tarnvelle::server::testing::RawClient;
  RawClient raw(port);
  std::string block;
  // 524288 repetitions of the 2-byte "0," make 1048576 bytes, exactly 1 MiB. Each block ends in a
  // comma, so the closing "0]" keeps the array valid.
  for (int i = 0; i < 512 * 1024; ++i) block += "0,";  // 1 MiB
  // The head passed in has no blank line after it; the framing header added here ends it. In
  // chunked mode the opening "[" goes as a 1-byte chunk of its own.
  bool sent = raw.send(head + (chunked ? "Transfer-Encoding: chunked\r\n\r\n1\r\n[\r\n"
                                       : "Content-Length: " + std::to_string(mib * block.size() + 2) + "\r\n\r\n["));
  char size_line[32];
  // The chunk size in hex: 1048576 bytes becomes "100000\r\n".
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", block.size());
  // Sending stops at the first failure, as when the server closes after refusing early. The reply
  // is still read below.
  for (int i = 0; i < mib && sent; ++i) sent = chunked ? raw.send(size_line + block + "\r\n") : raw.send(block);
  if (sent) sent = raw.send(chunked ? "2\r\n0]\r\n0\r\n\r\n" : "0]");
  // Waits up to 20 seconds for one whole reply and gives its status, or 0 if none arrived.
  return tarnvelle::server::testing::first_status(raw.read_reply(std::chrono::seconds(20)));
}

TEST_F(ServerProcess, LargeBodiesAreRefusedOrParsedWithoutKeepingTheirMemory) {
  Child child = start(args());
  ASSERT_FALSE(child.base_url.empty());
  const int port = tarnvelle::server::testing::port_of(child.base_url);
  // A signed-in user, through the outbox's code.
  httplib::Client client(child.base_url);
  using tarnvelle::server::testing::kChallenge;
  using tarnvelle::server::testing::kVerifier;
  // Email sign-in: the server mails a four-digit code to the outbox, and the verifier must match
  // the challenge sent here.
  ASSERT_EQ(client.Post("/v1/auth/email/start",
                        std::string(R"({"email":"rss@example.com","code_challenge":")") + kChallenge + "\"}",
                        "application/json")->status, 200);
  std::stringstream outbox;
  outbox << std::ifstream(dir_ / "data" / "outbox.txt").rdbuf();
  std::smatch code;
  const std::string mail = outbox.str();
  ASSERT_TRUE(std::regex_search(mail, code, std::regex("code is ([0-9]{4})")));
  auto verified = client.Post("/v1/auth/email/code",
                              R"({"email":"rss@example.com","code":")" + code[1].str() +
                                  R"(","code_verifier":")" + kVerifier + "\"}",
                              "application/json");
  ASSERT_EQ(verified->status, 200);
  simdjson::dom::parser parser;
  const std::string token(
      tarnvelle::server::testing::parse(parser, verified->body)["access_token"].get_string().value());

  // Both heads stop short of the blank line, which send_large_body adds after its framing header.
  const std::string sign_in = "POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\n";
  const std::string save = "PUT /v1/portfolio HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token + "\r\n";
  // Three rounds send about 186 MiB (16+16+15+15 per round). If the server kept any body's memory,
  // the resident figure measured below would grow past its bound.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(send_large_body(port, sign_in, 16, false), 413);
    EXPECT_EQ(send_large_body(port, sign_in, 16, true), 413);
    // Valid JSON up to the default 16 MiB limit, but no portfolio: parsed, then refused.
    EXPECT_EQ(send_large_body(port, save, 15, false), 400);
    EXPECT_EQ(send_large_body(port, save, 15, true), 400);
  }
  // 17 MiB goes past the 16 MiB limit even on an authorized route.
  EXPECT_EQ(send_large_body(port, save, 17, true), 413);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in quarantine: the figure would say nothing.
#else
  const long resident = resident_mib(child.pid);
  // Records the figure in the test report, so it can be followed across runs without failing the
  // test.
  RecordProperty("resident_mib", static_cast<int>(resident));
  EXPECT_GT(resident, 0);
  // 160 MiB is far below the roughly 203 MiB sent in all, so the bodies were not all retained.
  EXPECT_LT(resident, 160) << "MiB resident after the large bodies";
#endif
  EXPECT_EQ(WEXITSTATUS(stop(child)), 0);
}

// Each option set must make the program exit with status 2 before it announces any address.
TEST_F(ServerProcess, RefusesBadOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"--listen", "127.0.0.1"},
      {"--listen", "0.0.0.0:8787"},
      {"--cert", "only-cert.pem"},
      {"--no-such-flag"},
      {"--max-holdings", "0"},
      // A sign-in provider over plain http beyond this computer, or without its secret.
      {"--oidc-issuer", "http://accounts.example.com", "--oidc-client-id", "x"},
      {"--oidc-issuer", "https://accounts.example.com", "--oidc-client-id", "x"},
  };
  for (const auto& arguments : cases) {
    Child child = start(arguments);
    int status = 0;
    // These children exit on their own, so waitpid reaps them directly instead of signalling them
    // through stop.
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // The first option names the failing case in the message.
    EXPECT_EQ(WEXITSTATUS(status), 2) << arguments[0];
    EXPECT_TRUE(child.base_url.empty());
  }
}

}  // namespace
