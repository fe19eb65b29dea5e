// tarnvelle-server: the reference portfolio service. Prints its base URL on one line of
// standard output once it listens; stops cleanly on SIGINT or SIGTERM.
#include <malloc.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <thread>

#include "reference_server/api.h"
#include "reference_server/http/http_server.h"
#include "reference_server/sign_in/oidc.h"
#include "reference_server/program/options.h"
#include "reference_server/program/revision_commands.h"
#include "reference_server/storage/seed.h"

using namespace tarnvelle::server;

namespace {

// The revisions and restore commands: open the database, do the work, print, end.
int run_command(const Options& options) {
  // A command reads what a service stored: it makes no new database file.
  std::error_code missing;
  if (!names_postgresql(options.db_path) && !std::filesystem::exists(options.db_path, missing)) {
    std::fprintf(stderr, "tarnvelle-server: there is no database at %s.\n", options.db_path.c_str());
    return 1;
  }
  auto storage = open_storage(options.db_path, StorageSettings{2, options.keep_revisions});
  if (!storage) {
    std::fprintf(stderr, "tarnvelle-server: %s\n", storage.error().c_str());
    return 1;
  }
  std::unique_ptr<Clock> clock;
  if (options.clock_file.empty()) clock = std::make_unique<SystemClock>();
  else clock = std::make_unique<FileClock>(options.clock_file);
  const CommandOutcome outcome =
      options.command == Command::revisions
          ? list_revisions_command(**storage, options.user)
          : restore_revision_command(**storage, options.user, options.revision, clock->now_seconds());
  std::fputs(outcome.output.c_str(), stdout);
  if (!outcome.error.empty()) std::fprintf(stderr, "tarnvelle-server: %s\n", outcome.error.c_str());
  return outcome.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "tarnvelle-server: %s\n%s", options.error().c_str(), usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (options->command != Command::serve) return run_command(*options);

  // Portfolio bodies and replies are a few hundred KB: keep such blocks in the heap
  // instead of mapping and unmapping them on every request (page faults dominated).
  // Larger blocks (big bodies and their parse) are mapped, so freeing them gives the
  // memory back at once instead of leaving it in a thread's heap.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);

  // Each open connection is a descriptor: allow as many as the system lets this process.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Signals are taken by one thread with sigwait, so no handler runs inside the server.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // One connection for each request thread and one for the rest (the seed, the signal thread).
  auto storage = open_storage(options->db_path, StorageSettings{options->threads + 1, options->keep_revisions});
  if (!storage) {
    std::fprintf(stderr, "tarnvelle-server: %s\n", storage.error().c_str());
    return 1;
  }
  std::unique_ptr<MarketData> market;
  if (options->market_data.empty()) {
    market = make_demo_market_data();
    std::fputs("tarnvelle-server: market data: DEMO source (made-up prices, not for decisions)\n", stderr);
  } else {
    auto loaded = load_csv_market_data(options->market_data);
    if (!loaded) {
      std::fprintf(stderr, "tarnvelle-server: %s\n", loaded.error().c_str());
      return 1;
    }
    market = std::move(*loaded);
  }
  std::unique_ptr<Clock> clock;
  if (options->clock_file.empty()) clock = std::make_unique<SystemClock>();
  else clock = std::make_unique<FileClock>(options->clock_file);

  std::unique_ptr<Mailer> mailer;
  if (options->smtp_url.empty()) {
    mailer = std::make_unique<OutboxMailer>(options->outbox_path);
  } else {
    MailSettings mail;
    mail.smtp_url = options->smtp_url;
    if (!options->smtp_from.empty()) mail.from = options->smtp_from;
    if (const char* user = std::getenv("TARNVELLE_SMTP_USERNAME")) mail.username = user;
    if (const char* password = std::getenv("TARNVELLE_SMTP_PASSWORD")) mail.password = password;
    mailer = std::make_unique<SmtpMailer>(mail);
  }

  Api api(**storage, *market, *clock, *mailer);
  api.set_limits(options->limits);
  if (options->seed_demo) {
    auto seeded = seed_demo(api);
    if (!seeded) {
      std::fprintf(stderr, "tarnvelle-server: the demo account could not be made: %s\n",
                   seeded.error().c_str());
      return 1;
    }
    std::fprintf(stderr, "tarnvelle-server: demo account: %s\n", seeded->c_str());
  }

  HttpSettings http;
  http.host = options->host;
  http.port = options->port;
  http.cert_file = options->cert_file;
  http.key_file = options->key_file;
  http.max_body_bytes = options->max_body_bytes;
  http.threads = options->threads;
  http.max_connections = options->max_connections;
  http.max_connections_per_client = options->max_connections_per_client;
  http.idle_timeout_seconds = options->idle_timeout_seconds;
  http.head_deadline_seconds = options->head_deadline_seconds;
  http.body_grace_seconds = options->body_grace_seconds;
  http.min_body_bytes_per_second = options->min_body_bytes_per_second;
  http.max_body_memory_per_account = options->body_memory_per_account;
  http.max_body_memory_per_client = options->body_memory_per_client;
  HttpServer server(api, http);
  if (auto bound = server.bind(); !bound) {
    std::fprintf(stderr, "tarnvelle-server: %s\n", bound.error().c_str());
    return 1;
  }
  const std::string public_url = options->public_url.empty() ? server.base_url() : options->public_url;
  api.set_public_url(public_url);
  if (!options->oidc_issuer.empty()) {
    api.set_oidc(std::make_unique<OidcClient>(
        OidcSettings{options->oidc_issuer, options->oidc_client_id, options->oidc_client_secret,
                     public_url + "/v1/auth/google/callback"}));
    std::fprintf(stderr, "tarnvelle-server: browser sign-in through %s\n", options->oidc_issuer.c_str());
  }
  std::printf("%s\n", server.base_url().c_str());
  std::fflush(stdout);

  std::thread waiter([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    std::fprintf(stderr, "tarnvelle-server: stopping\n");
    server.stop();
  });
  server.run();
  // run() also returns when listening fails; wake the waiter so it can finish.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
