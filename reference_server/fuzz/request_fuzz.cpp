// Whole requests through the route table against a real service over a scratch database.
// Input: "METHOD TARGET" on the first line, the body after it. Every request carries the
// bearer token of a signed-in user, so the guarded endpoints read their bodies too.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "reference_server/api.h"
#include "reference_server/common/crypto.h"
#include "reference_server/http/routes.h"

using namespace tarnvelle::server;

namespace {

class NoMail : public Mailer {
 public:
  tarnvelle::Result<void> send(const MailMessage&) override { return {}; }
};

struct Service {
  ManualClock clock{1717416000};
  NoMail mailer;
  std::unique_ptr<MarketData> market = make_demo_market_data();
  std::filesystem::path folder;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Api> api;
  std::string token = random_token();
  std::int64_t user_id = 0;

  // Gives the token back after a sign-out so later inputs still reach the guarded endpoints.
  void keep_signed_in() {
    auto kept = storage->write([&](Transaction& tx) -> tarnvelle::Result<void> {
      TRY_VOID(store::delete_token(tx, sha256_hex(token)));
      return store::insert_token(tx, sha256_hex(token), user_id, 0, INT64_MAX / 2);
    });
    if (!kept) std::abort();
  }

  Service() {
    folder = std::filesystem::temp_directory_path() / ("tarnvelle-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    auto opened = open_storage((folder / "server.db").string(), StorageSettings{});
    if (!opened) std::abort();
    storage = std::move(*opened);
    api = std::make_unique<Api>(*storage, *market, clock, mailer);
    Limits limits;
    limits.transactions_per_account = 300;
    limits.holdings_per_save = 2000;
    api->set_limits(limits);
    api->set_public_url("http://127.0.0.1:8787");
    auto made = storage->write([&](Transaction& tx) -> tarnvelle::Result<void> {
      TRY_ASSIGN(user, store::find_or_create_user(tx, "fuzz@example.com", "fuzz", clock.now_seconds()));
      user_id = user.id;
      return {};
    });
    if (!made) std::abort();
    keep_signed_in();
  }
  ~Service() {
    api.reset();
    storage.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Service service;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string line = input.substr(0, line_end);
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  Request request;
  request.method = line.substr(0, space);
  request.target = line.substr(space + 1);
  request.body = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);
  request.client_address = "127.0.0.1";
  request.headers = {{"Authorization", "Bearer " + service.token}, {"Host", "127.0.0.1"}};
  // Time moves on so codes, states and hourly limits come and go.
  service.clock.advance(7);
  const Reply reply = dispatch(*service.api, request);
  if (reply.status < 200 || reply.status > 599) std::abort();
  // Every failure of an endpoint carries the JSON error body or a page.
  if (reply.status >= 400 && reply.body.empty()) std::abort();
  if (reply.status == 204) service.keep_signed_in();  // the sign-out
  return 0;
}
