#pragma once
// Command-line settings of tarnvelle-server.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "reference_server/limits.h"

namespace tarnvelle::server {

// What the program does: serve (the default), or one of the commands on a portfolio's kept
// revisions, which open the database, do their work and end.
enum class Command { serve, revisions, restore };

struct Options {
  Command command = Command::serve;
  std::string host = "127.0.0.1";
  int port = 8787;
  // An SQLite file path, or a PostgreSQL URL or conninfo (never with its password);
  // default: $XDG_DATA_HOME/tarnvelle/server.db
  std::string db_path;
  std::string cert_file;
  std::string key_file;
  std::string market_data;  // CSV folder; empty for the demo source
  bool seed_demo = false;
  std::string outbox_path;  // default: beside the database file (none for PostgreSQL)
  std::string smtp_url;
  std::string smtp_from;
  std::string clock_file;
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  std::size_t threads = 8;
  // Revisions of each portfolio kept for `restore`.
  std::size_t keep_revisions = 50;
  // Where browsers reach the service (links, the provider's return); default: the listening URL.
  std::string public_url;
  // The OpenID Connect provider of the browser sign-in; the secret only from the environment.
  std::string oidc_issuer;
  std::string oidc_client_id;
  std::string oidc_client_secret;
  Limits limits;
  std::size_t max_connections = 1000;
  std::size_t max_connections_per_client = 64;
  unsigned idle_timeout_seconds = 30;
  unsigned head_deadline_seconds = 10;
  unsigned body_grace_seconds = 10;
  std::size_t min_body_bytes_per_second = 4 * 1024;
  std::size_t body_memory_per_account = 32 * 1024 * 1024;
  std::size_t body_memory_per_client = 64 * 1024 * 1024;
  // The account and revision of the revisions and restore commands.
  std::string user;
  std::int64_t revision = 0;
  bool help = false;
};

// Reads the arguments (without the program name) and, for the sign-in provider, the
// environment (TARNVELLE_OIDC_ISSUER, TARNVELLE_OIDC_CLIENT_ID, TARNVELLE_OIDC_CLIENT_SECRET).
// Unknown flags and bad values fail.
Result<Options> parse_options(const std::vector<std::string>& args);
std::string usage();
// Default database location from XDG_DATA_HOME or HOME.
std::string default_db_path();
// Whether a --db value holds a password (a URL's user:secret@ or a conninfo's password=).
bool db_carries_password(std::string_view where);

}  // namespace tarnvelle::server
