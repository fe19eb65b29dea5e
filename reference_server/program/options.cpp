#include "reference_server/program/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "reference_server/sign_in/oidc.h"

namespace tarnvelle::server {

namespace {
Result<long> whole_number(const std::string& text, long low, long high, const std::string& flag) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return fail(flag + " needs a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ".");
  }
  return value;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The flags that set one limit each.
struct CountFlag {
  const char* target = nullptr;
  void (*assign)(Limits&, long) = nullptr;
};
CountFlag count_flag(const std::string& flag) {
  static const CountFlag flags[] = {
      {"--max-holdings", [](Limits& l, long n) { l.holdings_per_save = static_cast<std::size_t>(n); }},
      {"--max-balances", [](Limits& l, long n) { l.balances_per_save = static_cast<std::size_t>(n); }},
      {"--max-transactions", [](Limits& l, long n) { l.transactions_per_account = n; }},
      {"--max-brokerages", [](Limits& l, long n) { l.brokerages_per_account = n; }},
      {"--mail-per-address", [](Limits& l, long n) { l.mails_per_address = n; }},
      {"--mail-per-client", [](Limits& l, long n) { l.mails_per_client = n; }},
      {"--mail-overall", [](Limits& l, long n) { l.mails_overall = n; }},
  };
  for (const auto& entry : flags) {
    if (flag == entry.target) return entry;
  }
  return {};
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}
}  // namespace

std::string default_db_path() {
  std::filesystem::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  return (base / "tarnvelle" / "server.db").string();
}

std::string usage() {
  return "Usage: tarnvelle-server [options]\n"
         "  --listen HOST:PORT     address to listen on (default 127.0.0.1:8787; port 0 picks a free one)\n"
         "  --db PATH              SQLite database (default $XDG_DATA_HOME/tarnvelle/server.db)\n"
         "  --cert FILE --key FILE serve HTTPS with this certificate and key (PEM)\n"
         "  --market-data DIR      CSV market data folder (default: the labelled demo source)\n"
         "  --seed-demo            create the demo account on first run\n"
         "  --outbox PATH          where sign-in messages go without SMTP (default beside the database)\n"
         "  --smtp-url URL         send sign-in messages by SMTP (smtp:// or smtps://); credentials from\n"
         "                         TARNVELLE_SMTP_USERNAME and TARNVELLE_SMTP_PASSWORD\n"
         "  --smtp-from ADDRESS    sender of sign-in messages\n"
         "  --clock-file PATH      read the current time from this file (tests)\n"
         "  --max-body BYTES       largest accepted request body (default 16 MiB)\n"
         "  --threads N            request threads (default 8)\n"
         "  --public-url URL       where browsers reach this service (default: the listening URL)\n"
         "  --oidc-issuer URL      OpenID Connect provider for the browser sign-in (or\n"
         "                         TARNVELLE_OIDC_ISSUER); without one the sign-in page e-mails a link\n"
         "  --oidc-client-id ID    this service's client id there (or TARNVELLE_OIDC_CLIENT_ID); the\n"
         "                         secret only from TARNVELLE_OIDC_CLIENT_SECRET\n"
         "  --max-holdings N       holdings one portfolio save may hold (default 5000)\n"
         "  --max-balances N       cash balances one portfolio save may hold (default 1000)\n"
         "  --max-transactions N   transactions one account may keep (default 100000)\n"
         "  --max-brokerages N     own brokerages one account may keep (default 200)\n"
         "  --mail-per-address N   sign-in messages to one address per hour (default 5)\n"
         "  --mail-per-client N    sign-in messages asked from one client address per hour (default 20)\n"
         "  --mail-overall N       sign-in messages per hour in all (default 500)\n"
         "  --max-connections N    open connections at most (default 1000)\n"
         "  --max-connections-per-client N\n"
         "                         open connections from one address at most (default 256)\n"
         "  --idle-timeout SECONDS close a connection idle this long (default 30)\n";
}

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= args.size()) return fail(flag + " needs a value.");
      return args[++i];
    };
    if (flag == "--help" || flag == "-h") {
      options.help = true;
    } else if (flag == "--seed-demo") {
      options.seed_demo = true;
    } else if (flag == "--listen") {
      TRY_ASSIGN(text, value());
      const auto colon = text.rfind(':');
      if (colon == std::string::npos || colon == 0) return fail("--listen needs HOST:PORT.");
      options.host = text.substr(0, colon);
      if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
        options.host = options.host.substr(1, options.host.size() - 2);
      }
      TRY_ASSIGN(port, whole_number(text.substr(colon + 1), 0, 65535, "--listen"));
      options.port = static_cast<int>(port);
    } else if (flag == "--db") {
      TRY_ASSIGN(text, value());
      options.db_path = text;
    } else if (flag == "--cert") {
      TRY_ASSIGN(text, value());
      options.cert_file = text;
    } else if (flag == "--key") {
      TRY_ASSIGN(text, value());
      options.key_file = text;
    } else if (flag == "--market-data") {
      TRY_ASSIGN(text, value());
      options.market_data = text;
    } else if (flag == "--outbox") {
      TRY_ASSIGN(text, value());
      options.outbox_path = text;
    } else if (flag == "--smtp-url") {
      TRY_ASSIGN(text, value());
      if (text.rfind("smtp://", 0) != 0 && text.rfind("smtps://", 0) != 0) {
        return fail("--smtp-url must start with smtp:// or smtps://.");
      }
      options.smtp_url = text;
    } else if (flag == "--smtp-from") {
      TRY_ASSIGN(text, value());
      options.smtp_from = text;
    } else if (flag == "--clock-file") {
      TRY_ASSIGN(text, value());
      options.clock_file = text;
    } else if (flag == "--max-body") {
      TRY_ASSIGN(text, value());
      TRY_ASSIGN(bytes, whole_number(text, 1024, 1L << 30, "--max-body"));
      options.max_body_bytes = static_cast<std::size_t>(bytes);
    } else if (flag == "--threads") {
      TRY_ASSIGN(text, value());
      TRY_ASSIGN(count, whole_number(text, 1, 256, "--threads"));
      options.threads = static_cast<std::size_t>(count);
    } else if (flag == "--public-url") {
      TRY_ASSIGN(text, value());
      if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
        return fail("--public-url must start with http:// or https://.");
      }
      while (!text.empty() && text.back() == '/') text.pop_back();
      options.public_url = text;
    } else if (flag == "--oidc-issuer") {
      TRY_ASSIGN(text, value());
      options.oidc_issuer = text;
    } else if (flag == "--oidc-client-id") {
      TRY_ASSIGN(text, value());
      options.oidc_client_id = text;
    } else if (auto limit = count_flag(flag); limit.target) {
      TRY_ASSIGN(text, value());
      TRY_ASSIGN(count, whole_number(text, 1, 100000000, flag));
      limit.assign(options.limits, count);
    } else if (flag == "--max-connections") {
      TRY_ASSIGN(text, value());
      TRY_ASSIGN(count, whole_number(text, 1, 100000, "--max-connections"));
      options.max_connections = static_cast<std::size_t>(count);
    } else if (flag == "--max-connections-per-client") {
      TRY_ASSIGN(text, value());
      TRY_ASSIGN(count, whole_number(text, 1, 100000, "--max-connections-per-client"));
      options.max_connections_per_client = static_cast<std::size_t>(count);
    } else if (flag == "--idle-timeout") {
      TRY_ASSIGN(text, value());
      TRY_ASSIGN(seconds, whole_number(text, 1, 3600, "--idle-timeout"));
      options.idle_timeout_seconds = static_cast<unsigned>(seconds);
    } else {
      return fail("Unknown option " + flag + ".");
    }
  }
  if (options.cert_file.empty() != options.key_file.empty()) {
    return fail("--cert and --key go together.");
  }
  // Tokens and codes must not cross a network in the clear.
  if (!is_loopback(options.host) && options.cert_file.empty()) {
    return fail("Listening beyond this computer needs --cert and --key (HTTPS).");
  }
  if (options.oidc_issuer.empty()) options.oidc_issuer = environment("TARNVELLE_OIDC_ISSUER");
  if (options.oidc_client_id.empty()) options.oidc_client_id = environment("TARNVELLE_OIDC_CLIENT_ID");
  options.oidc_client_secret = environment("TARNVELLE_OIDC_CLIENT_SECRET");
  if (!options.oidc_issuer.empty()) {
    if (!is_acceptable_provider_url(options.oidc_issuer)) {
      return fail("The sign-in provider must be reached by https:// (http:// only on this computer).");
    }
    if (options.oidc_client_id.empty() || options.oidc_client_secret.empty()) {
      return fail("The sign-in provider needs a client id and TARNVELLE_OIDC_CLIENT_SECRET.");
    }
  }
  if (options.db_path.empty()) options.db_path = default_db_path();
  if (options.outbox_path.empty()) {
    options.outbox_path =
        (std::filesystem::path(options.db_path).parent_path() / "outbox.txt").string();
  }
  return options;
}

}  // namespace tarnvelle::server
