// The thirteen data commands: each names its path, encodes its query values, and hands
// the service's reply on (the quote lookup completes change_percent first).
#include <algorithm>

#include "analytics/records.h"
#include "api_client/api_request.h"
#include "api_client/query_encoding.h"
#include "api_client/service_commands.h"
#include "api_client/stock_quote.h"

namespace tarnvelle {

namespace {

// Builds a bodyless GET. Passing the token as a std::string always engages it, so an empty token
// still sends an Authorization header. The header test sees that header as "Bearer".
ApiRequest get(std::string path, std::string token) {
  return ApiRequest{HttpMethod::Get, std::move(path), std::move(token), std::nullopt};
}

// A GET of a fixed path whose only argument is the bearer token.
void add_catalogue_read(CommandTable& table, const ServiceSettings& settings, std::string name,
                        std::string path) {
  // The lambda copies settings and path, because both must outlive this call. Name is moved into
  // the table. Every command here is registered on CommandThread::Worker.
  table.add(std::move(name), CommandThread::Worker,
            [settings, path](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              // The token is the only argument read. Its failure is returned before any request is
              // built.
              TRY_ASSIGN(token, args.text("token"));
              return api_request(settings, get(path, std::move(token)));
            });
}

// Each value goes through query_value before joining. The result has the form
// "?symbol=<symbol>&market=<market>" and is appended to a fixed path by the two market commands.
std::string market_query(const std::string& symbol, const std::string& market) {
  return "?symbol=" + query_value(symbol) + "&market=" + query_value(market);
}

// A negative revision is clamped, so -5 gives "since_revision=0". benchmark_from is trimmed first:
// only spaces, or no value at all, leaves the parameter out. Any other value is added through
// percent_encode.
std::string performance_history_path(std::int64_t since_revision,
                                     const std::optional<std::string>& benchmark_from) {
  std::string path = "/v1/analytics/performance-history?since_revision=" +
                     std::to_string(std::max<std::int64_t>(since_revision, 0));
  if (benchmark_from) {
    const std::string day = trim_unicode_space(*benchmark_from);
    if (!day.empty()) path += "&benchmark_from=" + percent_encode(day);
  }
  return path;
}

}  // namespace

// Registers thirteen commands: six catalogue reads and seven with their own arguments. Each one
// captures a copy of settings, so later changes to the caller's settings do not reach them.
void add_data_commands(CommandTable& table, const ServiceSettings& settings) {
  add_catalogue_read(table, settings, "get_portfolio", "/v1/portfolio");
  add_catalogue_read(table, settings, "get_currencies", "/v1/currencies");
  add_catalogue_read(table, settings, "get_languages", "/v1/languages");
  add_catalogue_read(table, settings, "get_brokerages", "/v1/brokerages");
  add_catalogue_read(table, settings, "get_gics_classifications", "/v1/gics-classifications");
  add_catalogue_read(table, settings, "get_transactions", "/v1/transactions");

  // "from" is required and is the only query parameter.
  table.add("get_performance", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(from, args.text("from"));
              return api_request(settings,
                                 get("/v1/analytics/performance?from=" + query_value(from), token));
            });

  table.add("get_performance_history", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              // Arguments use camelCase names ("sinceRevision", "benchmarkFrom"), while the query
              // uses snake_case.
              TRY_ASSIGN(since_revision, args.integer("sinceRevision"));
              // A missing benchmarkFrom is not a failure; it only leaves the parameter out of the
              // path.
              TRY_ASSIGN(benchmark_from, args.optional_text("benchmarkFrom"));
              return api_request(settings,
                                 get(performance_history_path(since_revision, benchmark_from), token));
            });

  table.add("create_transaction", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              // The payload is forwarded as the text of whatever JSON value was given; this
              // command does not check its shape.
              TRY_ASSIGN(payload, args.value("payload"));
              return api_request(settings, ApiRequest{HttpMethod::Post, "/v1/transactions",
                                                      std::move(token), json::to_text(payload)});
            });

  table.add("create_brokerage", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(name, args.text("name"));
              // The body is {"name": <name>}. It is written by json::Writer rather than by joining
              // strings.
              json::Writer body;
              body.begin_object().key("name").string(name).end_object();
              return api_request(settings, ApiRequest{HttpMethod::Post, "/v1/brokerages",
                                                      std::move(token), body.take()});
            });

  table.add("save_portfolio", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              // After reading, snapshot_source is set to client_tag(), replacing any value the
              // payload carried, before it is serialised for the PUT.
              TRY_ASSIGN(payload, args.record("payload", read_portfolio_payload));
              payload.snapshot_source = client_tag();
              return api_request(settings, ApiRequest{HttpMethod::Put, "/v1/portfolio",
                                                      std::move(token), to_json(payload)});
            });

  table.add("fetch_stock_quote", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(symbol, args.text("symbol"));
              TRY_ASSIGN(market, args.text("market"));
              // A failed lookup returns here. Only a successful reply text reaches
              // complete_stock_quote.
              TRY_ASSIGN(reply, api_request(settings, get("/v1/market/stock" +
                                                              market_query(symbol, market),
                                                          token)));
              return complete_stock_quote(reply);
            });

  table.add("fetch_stock_classification", CommandThread::Worker,
            [settings](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(token, args.text("token"));
              TRY_ASSIGN(symbol, args.text("symbol"));
              TRY_ASSIGN(market, args.text("market"));
              // Unlike the quote, the classification reply is returned exactly as the service sent
              // it.
              return api_request(
                  settings, get("/v1/market/stock-classification" + market_query(symbol, market),
                                token));
            });
}

}  // namespace tarnvelle
