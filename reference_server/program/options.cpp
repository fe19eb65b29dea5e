/*
 * Turns the command-line arguments into Options and writes the usage text, both from one static
 * table of flags. Each Flag pairs a name and a value label with a Setter and help text. The
 * Setters are made by small factories such as number_into, which checks a range before storing.
 * parse_options takes an optional leading command word, then looks up and applies each flag in
 * argument order, so the last value of a repeated flag wins. Finally it checks the combination,
 * fills the sign-in settings from the environment and supplies default paths.
 */
#include "reference_server/program/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

#include "reference_server/api.h"
#include "reference_server/sign_in/oidc.h"
#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

namespace {

// from_chars must consume the whole text, so "12a", "" and "+5" all fail, as does any number
// outside low..high. The message names the flag and its range, for example "--threads needs a
// whole number from 1 to 256."
Result<long> whole_number(const std::string& text, long low, long high, std::string_view flag) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return fail(std::string(flag) + " needs a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ".");
  }
  return value;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give "", which callers treat as not set.
  return value ? value : "";
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// What a flag does to the options with its value ("" for a flag that takes none).
using Setter = std::function<Result<void>(Options&, const std::string& value)>;

// How a flag shows in the usage text: on a line of its own, on the line of the flag before it
// (whose text then speaks of both), or not at all.
enum class Listed { own_line, with_previous, hidden };

// One row of the flag table. parse_options and usage both read it, so a flag added here is parsed
// and listed at once.
struct Flag {
  std::string_view name;
  std::string_view value;  // the value's name in the usage text; empty: the flag takes no value
  Setter set;
  std::string_view help;   // each line break continues the text under its first line
  Listed listed = Listed::own_line;
};

Setter switch_on(bool Options::*field) {
  // The value is ignored. Flags that use this setter have an empty value label, so parse_options
  // passes "".
  return [field](Options& options, const std::string&) -> Result<void> {
    options.*field = true;
    return {};
  };
}

Setter text_into(std::string Options::*field) {
  // The text is stored exactly as given, with no trimming or checks.
  return [field](Options& options, const std::string& text) -> Result<void> {
    options.*field = text;
    return {};
  };
}

// A whole number from `low` to `high`, kept by `store`; a bad one is refused naming `flag`.
template <class Store>
Setter number_into(std::string_view flag, long low, long high, Store store) {
  // flag is a string_view, so it must refer to text that outlives the setter. Every caller here
  // passes a literal.
  return [flag, low, high, store](Options& options, const std::string& text) -> Result<void> {
    TRY_ASSIGN(number, whole_number(text, low, high, flag));
    store(options, number);
    return {};
  };
}

// One of the Limits, from 1 to 100,000,000.
Setter limit_into(std::string_view flag, void (*store)(Limits&, long)) {
  // All limits share the range 1 to 100,000,000, so no limit can be set to 0.
  return number_into(flag, 1, 100000000, [store](Options& options, long n) { store(options.limits, n); });
}

Result<void> set_listen(Options& options, const std::string& text) {
  // The last colon splits the host from the port, so an IPv6 host keeps its own colons:
  // "[::1]:8080" gives port 8080 and, once the brackets are removed, host "::1". ":8080" is
  // refused for its empty host, and "localhost:" fails in whole_number for its empty port.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return fail("--listen needs HOST:PORT.");
  options.host = text.substr(0, colon);
  // Brackets are stripped only when they enclose at least one character, so "[]" stays as it is.
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  // Port 0 is accepted.
  TRY_ASSIGN(port, whole_number(text.substr(colon + 1), 0, 65535, "--listen"));
  options.port = static_cast<int>(port);
  return {};
}

Result<void> set_smtp_url(Options& options, const std::string& text) {
  // The scheme test is case-sensitive, and any other start is refused.
  if (text.rfind("smtp://", 0) != 0 && text.rfind("smtps://", 0) != 0) {
    return fail("--smtp-url must start with smtp:// or smtps://.");
  }
  options.smtp_url = text;
  return {};
}

Result<void> set_public_url(Options& options, const std::string& text) {
  if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
    return fail("--public-url must start with http:// or https://.");
  }
  std::string url = text;
  while (!url.empty() && url.back() == '/') url.pop_back();
  options.public_url = url;
  return {};
}

// Every flag, in the order of the usage text.
const std::vector<Flag>& flags() {
  // The table is built once, on the first call, and usage lists the entries in this order. --help
  // and -h are hidden, and --key is shown on the line of --cert.
  static const std::vector<Flag> table = {
      {"--help", "", switch_on(&Options::help), "", Listed::hidden},
      {"-h", "", switch_on(&Options::help), "", Listed::hidden},
      {"--listen", "HOST:PORT", set_listen,
       "address to listen on (default 127.0.0.1:8787; port 0 picks a free one)"},
      {"--db", "DB", text_into(&Options::db_path),
       "SQLite database file (default $XDG_DATA_HOME/tarnvelle/server.db), or\n"
       "a PostgreSQL URL or conninfo; its password only from PGPASSWORD or\n"
       "~/.pgpass"},
      {"--cert", "FILE", text_into(&Options::cert_file), "serve HTTPS with this certificate and key (PEM)"},
      {"--key", "FILE", text_into(&Options::key_file), "", Listed::with_previous},
      {"--market-data", "DIR", text_into(&Options::market_data),
       "CSV market data folder (default: the labelled demo source)"},
      {"--seed-demo", "", switch_on(&Options::seed_demo), "create the demo account on first run"},
      {"--outbox", "PATH", text_into(&Options::outbox_path),
       "where sign-in messages go without SMTP (default beside the database)"},
      {"--smtp-url", "URL", set_smtp_url,
       "send sign-in messages by SMTP (smtp:// or smtps://); credentials from\n"
       "TARNVELLE_SMTP_USERNAME and TARNVELLE_SMTP_PASSWORD"},
      {"--smtp-from", "ADDRESS", text_into(&Options::smtp_from), "sender of sign-in messages"},
      {"--clock-file", "PATH", text_into(&Options::clock_file),
       "read the current time from this file (tests)"},
      {"--max-body", "BYTES",
       number_into("--max-body", 1024, 1L << 30,
                   [](Options& o, long n) { o.max_body_bytes = static_cast<std::size_t>(n); }),
       "largest accepted request body (default 16 MiB)"},
      {"--threads", "N",
       number_into("--threads", 1, 256, [](Options& o, long n) { o.threads = static_cast<std::size_t>(n); }),
       "request threads (default 8), each with a database connection"},
      {"--keep-revisions", "N",
       number_into("--keep-revisions", 1, 100000,
                   [](Options& o, long n) { o.keep_revisions = static_cast<std::size_t>(n); }),
       "revisions of each portfolio kept for restore (default 50)"},
      {"--user", "EMAIL", text_into(&Options::user), "the account of revisions and restore"},
      {"--revision", "N",
       number_into("--revision", 1, 1L << 62, [](Options& o, long n) { o.revision = n; }),
       "the revision restore brings back"},
      {"--public-url", "URL", set_public_url,
       "where browsers reach this service (default: the listening URL)"},
      {"--oidc-issuer", "URL", text_into(&Options::oidc_issuer),
       "OpenID Connect provider for the browser sign-in (or\n"
       "TARNVELLE_OIDC_ISSUER); without one the sign-in page e-mails a link"},
      {"--oidc-client-id", "ID", text_into(&Options::oidc_client_id),
       "this service's client id there (or TARNVELLE_OIDC_CLIENT_ID); the\n"
       "secret only from TARNVELLE_OIDC_CLIENT_SECRET"},
      {"--max-holdings", "N",
       limit_into("--max-holdings", [](Limits& l, long n) { l.holdings_per_save = static_cast<std::size_t>(n); }),
       "holdings one portfolio save may hold (default 5000)"},
      {"--max-balances", "N",
       limit_into("--max-balances", [](Limits& l, long n) { l.balances_per_save = static_cast<std::size_t>(n); }),
       "cash balances one portfolio save may hold (default 1000)"},
      {"--max-transactions", "N",
       limit_into("--max-transactions", [](Limits& l, long n) { l.transactions_per_account = n; }),
       "transactions one account may keep (default 100000)"},
      {"--max-brokerages", "N",
       limit_into("--max-brokerages", [](Limits& l, long n) { l.brokerages_per_account = n; }),
       "own brokerages one account may keep (default 200)"},
      {"--mail-per-address", "N",
       limit_into("--mail-per-address", [](Limits& l, long n) { l.mails_per_address = n; }),
       "sign-in messages to one address per hour (default 5)"},
      {"--mail-per-client", "N",
       limit_into("--mail-per-client", [](Limits& l, long n) { l.mails_per_client = n; }),
       "sign-in messages asked from one client address per hour (default 20)"},
      {"--mail-overall", "N", limit_into("--mail-overall", [](Limits& l, long n) { l.mails_overall = n; }),
       "sign-in messages per hour in all (default 500)"},
      {"--wrong-codes-per-address", "N",
       limit_into("--wrong-codes-per-address", [](Limits& l, long n) { l.wrong_codes_per_address = n; }),
       "wrong sign-in codes one address may get in a day; then only the\n"
       "e-mailed link signs it in (default 10)"},
      {"--browser-starts-per-client", "N",
       limit_into("--browser-starts-per-client", [](Limits& l, long n) { l.browser_starts_per_client = n; }),
       "browser sign-ins started from one client address per hour (default 60)"},
      {"--max-history-rows", "N",
       limit_into("--max-history-rows",
                  [](Limits& l, long n) { l.history_rows_per_reply = static_cast<std::size_t>(n); }),
       "holding and cash rows one performance history may hold over all its\n"
       "days (default 100000, about 43 MB)"},
      {"--reply-cache", "BYTES",
       number_into("--reply-cache", 0, 1L << 34,
                   [](Options& o, long n) { o.limits.reply_cache_bytes = static_cast<std::size_t>(n); }),
       "portfolio replies kept for reads of unchanged portfolios (default 64 MiB)"},
      {"--max-connections", "N",
       number_into("--max-connections", 1, 100000,
                   [](Options& o, long n) { o.max_connections = static_cast<std::size_t>(n); }),
       "open connections at most (default 1000)"},
      {"--max-connections-per-client", "N",
       number_into("--max-connections-per-client", 1, 100000,
                   [](Options& o, long n) { o.max_connections_per_client = static_cast<std::size_t>(n); }),
       "open connections from one address at most (default 64)"},
      {"--idle-timeout", "SECONDS",
       number_into("--idle-timeout", 1, 3600,
                   [](Options& o, long n) { o.idle_timeout_seconds = static_cast<unsigned>(n); }),
       "close a connection idle this long (default 30)"},
      {"--head-deadline", "SECONDS",
       number_into("--head-deadline", 1, 3600,
                   [](Options& o, long n) { o.head_deadline_seconds = static_cast<unsigned>(n); }),
       "a request head must arrive whole within this long (default 10)"},
      {"--body-grace", "SECONDS",
       number_into("--body-grace", 1, 3600,
                   [](Options& o, long n) { o.body_grace_seconds = static_cast<unsigned>(n); }),
       "after this long a body must keep --min-body-rate (default 10)"},
      {"--min-body-rate", "BYTES",
       number_into("--min-body-rate", 0, 1L << 30,
                   [](Options& o, long n) { o.min_body_bytes_per_second = static_cast<std::size_t>(n); }),
       "least average bytes a second of a body past its grace (default 4096)"},
      {"--body-memory-per-account", "BYTES",
       number_into("--body-memory-per-account", 1024, 1L << 34,
                   [](Options& o, long n) { o.body_memory_per_account = static_cast<std::size_t>(n); }),
       "request bodies one account may have arriving at once (default 32 MiB)"},
      {"--body-memory-per-client", "BYTES",
       number_into("--body-memory-per-client", 1024, 1L << 34,
                   [](Options& o, long n) { o.body_memory_per_client = static_cast<std::size_t>(n); }),
       "request bodies one client address may have arriving at once (default\n"
       "64 MiB)"},
  };
  return table;
}

// A linear search with exact comparison. "--threads=4" is therefore an unknown option, because a
// value must be the next argument.
const Flag* find_flag(std::string_view name) {
  for (const Flag& flag : flags()) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

}  // namespace

// XDG_DATA_HOME is used when it is set and non-empty, then HOME/.local/share, then the working
// directory. With only HOME set to /h, the result is /h/.local/share/tarnvelle/server.db.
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

bool db_carries_password(std::string_view where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
    const std::string_view rest = where.substr(where.find("://") + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos) {
      return true;
    }
    // A password may also come as a query parameter.
    const auto query = rest.find('?');
    if (query == std::string_view::npos) return false;
    // The parameters from '?' onward are searched for password= as the first or a later parameter.
    // A parameter name that only ends in "password" does not match.
    const std::string_view parameters = rest.substr(query);
    return parameters.find("?password=") != std::string_view::npos ||
           parameters.find("&password=") != std::string_view::npos;
  }
  // Anything names_postgresql does not accept is treated as a file path and returns false.
  if (!names_postgresql(where)) return false;
  // A conninfo: keyword = value pairs, separated by spaces.
  for (std::size_t at = where.find("password"); at != std::string_view::npos;
       at = where.find("password", at + 1)) {
    // The keyword must open the text or follow a space or tab, so "mypassword=x" is skipped.
    // Spaces may come before '=', so "password = x" counts, while "passwordfile=x" does not,
    // because the character after the eight letters is not '='.
    if (at > 0 && where[at - 1] != ' ' && where[at - 1] != '\t') continue;
    std::size_t next = at + 8;
    while (next < where.size() && (where[next] == ' ' || where[next] == '\t')) ++next;
    if (next < where.size() && where[next] == '=') return true;
  }
  return false;
}

std::string usage() {
  // The flags stand in a column this wide; a longer one has its text start on the next line.
  constexpr std::size_t kColumn = 23;
  // Continuation lines start 25 spaces in: two for the margin and kColumn for the flag column.
  const std::string indent(2 + kColumn, ' ');
  std::string text =
      "Usage: tarnvelle-server [options]\n"
      "       tarnvelle-server revisions --db DB --user EMAIL\n"
      "       tarnvelle-server restore --db DB --user EMAIL --revision N\n"
      "\n"
      "Commands:\n"
      "  revisions              list the kept revisions of an account's portfolio, newest\n"
      "                         first: revision, time (UTC), holdings, cash balances\n"
      "  restore                store a kept revision again as the newest (running\n"
      "                         services serve it at once) and print its new number\n"
      "\n"
      "Options:\n";
  const auto& table = flags();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Hidden rows and with_previous rows are skipped here. The with_previous rows are printed by
    // the inner loop, on the line of the row before them.
    if (table[i].listed != Listed::own_line) continue;
    std::string shown;
    // "--cert FILE --key FILE" is 22 characters, so it is padded to 23 and followed by its help.
    // "--max-connections-per-client N" is 30 characters, so its help starts on the next line at
    // the indent.
    for (std::size_t j = i; j < table.size() && (j == i || table[j].listed == Listed::with_previous); ++j) {
      if (!shown.empty()) shown += ' ';
      shown += std::string(table[j].name);
      if (!table[j].value.empty()) shown += " " + std::string(table[j].value);
    }
    text += "  " + shown;
    if (shown.size() < kColumn) {
      text += std::string(kColumn - shown.size(), ' ');
    } else {
      text += "\n" + indent;
    }
    std::string_view help = table[i].help;
    // Each line break in the help ends the current line and indents the next piece. The last piece
    // ends with a newline.
    for (std::size_t line_break; (line_break = help.find('\n')) != std::string_view::npos;) {
      text += std::string(help.substr(0, line_break)) + "\n" + indent;
      help.remove_prefix(line_break + 1);
    }
    text += std::string(help) + "\n";
  }
  return text;
}

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  std::size_t first = 0;
  // The command word counts only as the very first argument. Anywhere else it is an unknown
  // option.
  if (!args.empty() && args[0] == "revisions") options.command = Command::revisions, first = 1;
  if (!args.empty() && args[0] == "restore") options.command = Command::restore, first = 1;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& name = args[i];
    const Flag* flag = find_flag(name);
    if (!flag) return fail("Unknown option " + name + ".");
    std::string value;
    if (!flag->value.empty()) {
      // The next argument is taken as the value whatever it is, so "--db --threads" sets the
      // database to "--threads".
      if (i + 1 >= args.size()) return fail(name + " needs a value.");
      value = args[++i];
    }
    TRY_VOID(flag->set(options, value));
  }
  // A certificate without its key, or a key without its certificate, is refused.
  if (options.cert_file.empty() != options.key_file.empty()) {
    return fail("--cert and --key go together.");
  }
  // Tokens and codes must not cross a network in the clear.
  if (!is_loopback(options.host) && options.cert_file.empty()) {
    return fail("Listening beyond this computer needs --cert and --key (HTTPS).");
  }
  // The issuer and client id come from the environment only when no flag gave them. The client
  // secret is always read from the environment and never from a flag.
  if (options.oidc_issuer.empty()) options.oidc_issuer = environment("TARNVELLE_OIDC_ISSUER");
  if (options.oidc_client_id.empty()) options.oidc_client_id = environment("TARNVELLE_OIDC_CLIENT_ID");
  options.oidc_client_secret = environment("TARNVELLE_OIDC_CLIENT_SECRET");
  if (!options.oidc_issuer.empty()) {
    if (!is_acceptable_provider_url(options.oidc_issuer)) {
      return fail("The sign-in provider must be reached by https:// (http:// only on this computer).");
    }
    // A provider without both a client id and a secret is refused at start rather than at the
    // first sign-in.
    if (options.oidc_client_id.empty() || options.oidc_client_secret.empty()) {
      return fail("The sign-in provider needs a client id and TARNVELLE_OIDC_CLIENT_SECRET.");
    }
  }
  // This check sees the path as given. The default filled in later is a file path.
  if (db_carries_password(options.db_path)) {
    return fail("Give the database password through PGPASSWORD or ~/.pgpass, not on the command line.");
  }
  switch (options.command) {
    case Command::serve:
      // A revision of 0 means none was given, since --revision accepts only values of 1 and above.
      if (!options.user.empty() || options.revision != 0) {
        return fail("--user and --revision go with the revisions and restore commands.");
      }
      break;
    case Command::revisions:
      if (options.user.empty()) return fail("revisions needs --user EMAIL.");
      break;
    case Command::restore:
      if (options.user.empty() || options.revision == 0) {
        return fail("restore needs --user EMAIL and --revision N.");
      }
      break;
  }
  if (!options.user.empty()) {
    // The address is stored in its normalized form. An empty result means it was not accepted as
    // an e-mail address.
    const std::string email = normalize_email(options.user);
    if (email.empty()) return fail("--user needs an e-mail address.");
    options.user = email;
  }
  if (options.db_path.empty()) options.db_path = default_db_path();
  // A server database gets no default outbox beside it, so serving needs either an outbox path or
  // SMTP. The revisions and restore commands need neither.
  if (names_postgresql(options.db_path)) {
    // Beside a database server there is no folder of ours for the outbox.
    if (options.command == Command::serve && options.outbox_path.empty() && options.smtp_url.empty()) {
      return fail("With a PostgreSQL database, give --outbox PATH or --smtp-url URL for the sign-in messages.");
    }
    return options;
  }
  if (options.outbox_path.empty()) {
    // The outbox goes in the folder of the database file: "/d/server.db" gives "/d/outbox.txt",
    // and a bare "server.db" gives "outbox.txt" in the working directory.
    options.outbox_path =
        (std::filesystem::path(options.db_path).parent_path() / "outbox.txt").string();
  }
  return options;
}

}  // namespace tarnvelle::server
