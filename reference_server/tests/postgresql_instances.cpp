#include "reference_server/tests/postgresql_instances.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "reference_server/common/crypto.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {

namespace {
std::string last_match(const std::filesystem::path& file, const std::string& email, const std::regex& pattern) {
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  // Messages are appended whole; the last one to the address carries the newest code.
  const std::string all = text.str();
  const auto to = all.rfind("To: " + email);
  if (to == std::string::npos) return {};
  const std::string tail = all.substr(to);
  std::smatch found;
  return std::regex_search(tail, found, pattern) ? found[1].str() : std::string();
}
}  // namespace

void PostgresqlInstances::SetUp() {
  if (!test_postgresql()) GTEST_SKIP() << kNoPostgresql;
  database_ = std::make_unique<ScratchPostgresql>();
  dir_ = std::filesystem::temp_directory_path() / ("tarnvelle-instances-" + random_uuid());
  std::filesystem::create_directories(dir_);
}

void PostgresqlInstances::TearDown() {
  for (const Child& child : children_) {
    if (child.pid > 0) stop_child(child);
  }
  children_.clear();
  database_.reset();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

std::vector<std::string> PostgresqlInstances::args(int instance, const std::vector<std::string>& extra) const {
  std::vector<std::string> all = {"--listen", "127.0.0.1:0", "--db", database_->conninfo(), "--outbox",
                                  outbox(instance).string()};
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

bool PostgresqlInstances::start(int count, const std::vector<std::string>& extra) {
  const std::size_t first = children_.size();
  children_.resize(first + static_cast<std::size_t>(count));
  std::vector<std::thread> starters;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = first + static_cast<std::size_t>(i);
    starters.emplace_back([this, at, extra] { children_[at] = start_child(args(static_cast<int>(at), extra)); });
  }
  for (auto& starter : starters) starter.join();
  bool all = true;
  for (std::size_t at = first; at < children_.size(); ++at) all = all && !children_[at].base_url.empty();
  return all;
}

httplib::Client PostgresqlInstances::client(int instance) const {
  httplib::Client http(children_.at(static_cast<std::size_t>(instance)).base_url);
  http.set_read_timeout(std::chrono::seconds(30));
  return http;
}

std::filesystem::path PostgresqlInstances::outbox(int instance) const {
  return dir_ / ("outbox-" + std::to_string(instance) + ".txt");
}

std::string PostgresqlInstances::last_code(const std::string& email) const {
  std::string code;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (auto found = last_match(outbox(static_cast<int>(i)), email, std::regex("code is ([0-9]{4})")); !found.empty()) {
      code = found;
    }
  }
  return code;
}

std::string PostgresqlInstances::last_link_code(const std::string& email) const {
  std::string code;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    auto found = last_match(outbox(static_cast<int>(i)), email,
                            std::regex("tarnvelle://oauth/callback\\?code=([A-Za-z0-9_-]+)"));
    if (!found.empty()) code = found;
  }
  return code;
}

std::string PostgresqlInstances::sign_in(int instance, const std::string& email) {
  auto http = client(instance);
  auto started = http.Post("/v1/auth/email/start", start_body(email), "application/json");
  if (!started || started->status != 200) return {};
  auto verified = http.Post("/v1/auth/email/code", code_body(email, last_code(email)), "application/json");
  if (!verified || verified->status != 200) return {};
  simdjson::dom::parser parser;
  auto token = parser.parse(verified->body)["access_token"].get_string();
  return token.error() ? std::string() : std::string(token.value());
}

std::string start_body(const std::string& email) {
  return R"({"email":")" + email + R"(","code_challenge":")" + kChallenge + R"("})";
}
std::string code_body(const std::string& email, const std::string& code) {
  return R"({"email":")" + email + R"(","code":")" + code + R"(","code_verifier":")" + kVerifier + R"("})";
}
std::string exchange_body(const std::string& link_code) {
  return R"({"code":")" + link_code + R"(","code_verifier":")" + kVerifier + R"("})";
}


}  // namespace tarnvelle::server::testing
