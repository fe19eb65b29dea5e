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
