// The command line of tarnvelle-server: what each flag sets, the texts that refuse bad ones,
// and the usage text listing the same flags.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "reference_server/program/options.h"

namespace tarnvelle::server {
namespace {

using Args = std::vector<std::string>;

TEST(Options, RefusalsNameTheFlagAndWhatItNeeds) {
  struct Case {
    Args args;
    std::string text;
  };
  const Case cases[] = {
      {{"--no-such-flag"}, "Unknown option --no-such-flag."},
      {{"--db"}, "--db needs a value."},
      {{"--listen", "127.0.0.1"}, "--listen needs HOST:PORT."},
      {{"--listen", "127.0.0.1:70000"}, "--listen needs a whole number from 0 to 65535."},
      {{"--listen", "0.0.0.0:8787"}, "Listening beyond this computer needs --cert and --key (HTTPS)."},
      {{"--cert", "only.pem"}, "--cert and --key go together."},
      {{"--threads", "0"}, "--threads needs a whole number from 1 to 256."},
      {{"--max-body", "1k"}, "--max-body needs a whole number from 1024 to 1073741824."},
      {{"--max-holdings", "0"}, "--max-holdings needs a whole number from 1 to 100000000."},
      {{"--idle-timeout", "3601"}, "--idle-timeout needs a whole number from 1 to 3600."},
      {{"--smtp-url", "http://mail.example.com"}, "--smtp-url must start with smtp:// or smtps://."},
      {{"--public-url", "ftp://example.com"}, "--public-url must start with http:// or https://."},
      {{"--keep-revisions", "0"}, "--keep-revisions needs a whole number from 1 to 100000."},
      {{"--db", "postgresql://tarnvelle@db.example.com/portfolios", "--listen", "127.0.0.1:0"},
       "With a PostgreSQL database, give --outbox PATH or --smtp-url URL for the sign-in messages."},
      {{"--db", "postgresql://tarnvelle:hunter2@db.example.com/portfolios", "--outbox", "/tmp/o"},
       "Give the database password through PGPASSWORD or ~/.pgpass, not on the command line."},
      {{"--user", "a@example.com"}, "--user and --revision go with the revisions and restore commands."},
      {{"revisions"}, "revisions needs --user EMAIL."},
      {{"restore", "--user", "a@example.com"}, "restore needs --user EMAIL and --revision N."},
      {{"restore", "--user", "not-an-address", "--revision", "2"}, "--user needs an e-mail address."},
      {{"restore", "--user", "a@example.com", "--revision", "0"},
       "--revision needs a whole number from 1 to 4611686018427387904."},
  };
  for (const auto& c : cases) {
    auto parsed = parse_options(c.args);
    ASSERT_FALSE(parsed) << c.args[0];
    EXPECT_EQ(parsed.error(), c.text);
  }
}

TEST(Options, EachFlagSetsItsSetting) {
  struct Case {
    Args args;
    std::function<bool(const Options&)> holds;
  };
  const Case cases[] = {
      {{"--help"}, [](const Options& o) { return o.help; }},
      {{"-h"}, [](const Options& o) { return o.help; }},
      {{"--listen", "[::1]:0"}, [](const Options& o) { return o.host == "::1" && o.port == 0; }},
      {{"--seed-demo"}, [](const Options& o) { return o.seed_demo; }},
      {{"--cert", "c.pem", "--key", "k.pem"},
       [](const Options& o) { return o.cert_file == "c.pem" && o.key_file == "k.pem"; }},
      {{"--public-url", "https://example.com//"},
       [](const Options& o) { return o.public_url == "https://example.com"; }},
      {{"--max-body", "2048"}, [](const Options& o) { return o.max_body_bytes == 2048; }},
      {{"--max-brokerages", "7"}, [](const Options& o) { return o.limits.brokerages_per_account == 7; }},
      {{"--mail-overall", "9"}, [](const Options& o) { return o.limits.mails_overall == 9; }},
      {{"--max-connections-per-client", "3"}, [](const Options& o) { return o.max_connections_per_client == 3; }},
      {{"--idle-timeout", "5"}, [](const Options& o) { return o.idle_timeout_seconds == 5u; }},
      {{"--head-deadline", "2"}, [](const Options& o) { return o.head_deadline_seconds == 2u; }},
      {{"--body-grace", "3"}, [](const Options& o) { return o.body_grace_seconds == 3u; }},
      {{"--min-body-rate", "0"}, [](const Options& o) { return o.min_body_bytes_per_second == 0u; }},
      {{"--body-memory-per-account", "4096"}, [](const Options& o) { return o.body_memory_per_account == 4096u; }},
      {{"--body-memory-per-client", "8192"}, [](const Options& o) { return o.body_memory_per_client == 8192u; }},
      {{"--wrong-codes-per-address", "4"}, [](const Options& o) { return o.limits.wrong_codes_per_address == 4; }},
      {{"--browser-starts-per-client", "6"}, [](const Options& o) { return o.limits.browser_starts_per_client == 6; }},
      {{"--max-history-rows", "500"}, [](const Options& o) { return o.limits.history_rows_per_reply == 500u; }},
      {{"--reply-cache", "65536"}, [](const Options& o) { return o.limits.reply_cache_bytes == 65536u; }},
      {{"--keep-revisions", "7"}, [](const Options& o) { return o.keep_revisions == 7u; }},
      {{"--threads", "3"}, [](const Options& o) { return o.threads == 3u && o.command == Command::serve; }},
      {{"revisions", "--user", " Ann@Example.COM "},
       [](const Options& o) { return o.command == Command::revisions && o.user == "ann@example.com"; }},
      {{"restore", "--user", "ann@example.com", "--revision", "12"},
       [](const Options& o) { return o.command == Command::restore && o.revision == 12; }},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    args.insert(args.end(), {"--db", "/tmp/tarnvelle-options/server.db"});
    auto parsed = parse_options(args);
    ASSERT_TRUE(parsed) << c.args[0] << ": " << parsed.error();
    EXPECT_TRUE(c.holds(*parsed)) << c.args[0];
    EXPECT_EQ(parsed->outbox_path, "/tmp/tarnvelle-options/outbox.txt");
  }
}

TEST(Options, APostgreSQLDatabaseNeedsAnOutboxOrSmtpAndNoDefaultOutboxIsMade) {
  struct Case {
    Args args;
    std::string outbox;
  };
  const Case cases[] = {
      {{"--db", "host=db.example.com dbname=portfolios", "--outbox", "/srv/outbox.txt"}, "/srv/outbox.txt"},
      {{"--db", "postgres://db.example.com/portfolios", "--smtp-url", "smtp://mail.example.com"}, ""},
      // The commands send nothing.
      {{"revisions", "--db", "postgresql:///portfolios", "--user", "a@example.com"}, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_options(c.args);
    ASSERT_TRUE(parsed) << c.args[1] << ": " << parsed.error();
    EXPECT_EQ(parsed->outbox_path, c.outbox) << c.args[1];
  }
}

TEST(Options, ADatabasePasswordOnTheCommandLineIsFound) {
  struct Case {
    std::string where;
    bool password;
  };
  const Case cases[] = {
      {"postgresql://tarnvelle:secret@db.example.com:5432/portfolios", true},
      {"postgres://:secret@db.example.com/portfolios", true},
      {"postgresql://db.example.com/portfolios?sslmode=require&password=secret", true},
      {"postgresql://db.example.com/portfolios?password=secret", true},
      {"host=db.example.com password=secret dbname=portfolios", true},
      {"password = secret host=db.example.com", true},
      {"postgresql://tarnvelle@db.example.com/portfolios", false},
      {"postgresql://db.example.com:5432/portfolios?application_name=a:b@c", false},
      {"host=db.example.com user=tarnvelle dbname=portfolios", false},
      {"host=db.example.com passfile=/etc/tarnvelle/pgpass dbname=portfolios", false},
      {"/var/lib/tarnvelle/password=1/server.db", false},
      {"/var/lib/tarnvelle-server/server.db", false},
  };
  for (const auto& c : cases) EXPECT_EQ(db_carries_password(c.where), c.password) << c.where;
}

TEST(Options, UsageListsTheFlagsTheParserTakes) {
  const std::string text = usage();
  EXPECT_EQ(text.rfind("Usage: tarnvelle-server [options]\n", 0), 0u);
  // Two flags that go together share a line; a flag longer than the column has its text below.
  EXPECT_NE(text.find("\n  --cert FILE --key FILE serve HTTPS with this certificate and key (PEM)\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n  --max-connections-per-client N\n                         open connections"),
            std::string::npos);
  std::istringstream words(text);
  int listed = 0;
  for (std::string word; words >> word;) {
    if (word.rfind("--", 0) != 0) continue;
    ++listed;
    auto parsed = parse_options({word});
    if (!parsed) {
      EXPECT_NE(parsed.error(), "Unknown option " + word + ".");
    }
  }
  EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace tarnvelle::server
