// Fuzz target: a bridge message as the page sends it, read into a command name and argument
// object, then the command's arguments read the way each command reads them. The two local
// calculations run for real; the service commands' argument reading runs in stand-ins that
// stop where the request would be sent (no network here). Every refusal is the wrapped
// invalid-args text or the not-found text; every answer is valid JSON; query values never
// carry a byte that could end or add a query member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/records.h"
#include "host/app_commands.h"
#include "bridge/dispatcher.h"
#include "host/shell/bridge_message.h"
#include "api_client/query_encoding.h"

namespace tarnvelle {
namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool is_query_safe(std::string_view encoded) {
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) continue;
    if (c != '%' || i + 2 >= encoded.size() || !is_upper_hex(encoded[i + 1]) ||
        !is_upper_hex(encoded[i + 2])) {
      return false;
    }
    i += 2;
  }
  return true;
}

Result<std::string> encoded(std::string_view text) {
  std::string value = query_value(text);
  require(is_query_safe(value));
  return "\"" + value + "\"";
}

// Stand-ins that read exactly what the service commands read, then answer with it.
void add_argument_readers(CommandTable& table) {
  auto texts = [](std::vector<std::string> names) {
    return [names](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
      std::string joined;
      for (const std::string& name : names) {
        TRY_ASSIGN(value, args.text(name));
        joined += value;
      }
      return encoded(joined);
    };
  };
  for (const char* name : {"get_portfolio", "get_currencies", "get_languages", "get_brokerages",
                           "get_gics_classifications", "get_transactions", "logout_remote"}) {
    table.add(name, CommandThread::Worker, texts({"token"}));
  }
  table.add("get_performance", CommandThread::Worker, texts({"token", "from"}));
  table.add("fetch_stock_quote", CommandThread::Worker, texts({"token", "symbol", "market"}));
  table.add("classify_ticker", CommandThread::Worker, texts({"token", "symbol", "market"}));
  table.add("create_brokerage", CommandThread::Worker, texts({"token", "name"}));
  table.add("request_email_code", CommandThread::Worker, texts({"email", "codeChallenge"}));
  table.add("verify_email_code", CommandThread::Worker, texts({"email", "code", "codeVerifier"}));
  table.add("exchange_auth_code", CommandThread::Worker, texts({"code", "codeVerifier"}));
  table.add("get_performance_history", CommandThread::Worker,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(since, args.integer("sinceRevision"));
              TRY_ASSIGN(from, args.optional_text("benchmarkFrom"));
              (void)token;
              (void)since;
              return encoded(from.value_or(""));
            });
  table.add("create_transaction", CommandThread::Worker,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(payload, args.value("payload"));
              (void)token;
              return json::to_text(payload);
            });
  table.add("save_portfolio", CommandThread::Worker,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(payload, args.record("payload", read_portfolio_payload));
              (void)token;
              return to_json(payload);
            });
  table.add("save_session", CommandThread::Main,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(session, args.record("session", read_auth_session));
              return to_json(session);
            });
}

const CommandTable& fuzz_table() {
  static const CommandTable table = [] {
    CommandTable made;
    add_analytics_commands(made);
    add_argument_readers(made);
    return made;
  }();
  return table;
}

}  // namespace
}  // namespace tarnvelle

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnvelle;
  auto call = read_bridge_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!call) return 0;
  const CommandTable& table = fuzz_table();
  auto result = run_command(table, call->command, call->arguments_json);
  if (result) {
    simdjson::dom::parser parser;
    require(json::parse(parser, *result).ok());
  } else if (table.find(call->command)) {
    // Argument failures name the argument and the command; the calculations have none of
    // their own for arguments that read.
    require(result.error().starts_with("invalid args `"));
  } else {
    require(!result.error().empty());
  }
  return 0;
}
