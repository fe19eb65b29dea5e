/*
 * Converts a portfolio between its stored JSON text and PerformanceHistoryPayload, fills in
 * missing row ids, and builds the Portfolio reply. read_stored_payload and stored_payload_text are
 * the two directions of the stored form. portfolio_reply_text runs analyze_holdings once and
 * writes each holding's own fields beside the computed values of the position at the same index.
 * It then writes the cash rows converted to USD, the totals and three allocation lists.
 */
#include "reference_server/portfolio/portfolio_json.h"

#include <simdjson.h>

#include "analytics/holdings_analysis.h"
#include "reference_server/common/crypto.h"
#include "reference_server/common/parser_release.h"

namespace tarnvelle::server {

Result<PerformanceHistoryPayload> read_stored_payload(std::string_view text) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  // The guard is destroyed only when the function returns, which is after the parsed root has been
  // read into the payload.
  const ParserRelease release(parser);
  TRY_ASSIGN(root, json::parse(parser, text));
  return read_performance_history_payload(root);
}

std::string stored_payload_text(const PerformanceHistoryPayload& payload) {
  return to_json(payload);
}

void assign_missing_ids(PerformanceHistoryPayload& payload) {
  for (auto& holding : payload.holdings) {
    // An id that is present but empty counts as missing, so an empty id never reaches storage.
    if (!holding.id || holding.id->empty()) holding.id = random_uuid();
  }
  for (auto& balance : payload.cash_balances) {
    if (!balance.id || balance.id->empty()) balance.id = random_uuid();
  }
}

namespace {
void write_allocations(json::Writer& out, const std::vector<Allocation>& groups) {
  out.begin_array();
  for (const auto& group : groups) write(out, group);
  out.end_array();
}
}  // namespace

std::string portfolio_reply_text(const PerformanceHistoryPayload& payload, std::int64_t revision) {
  const LocalSummary summary = analyze_holdings(payload.holdings);
  json::Writer out;
  out.begin_object().key("revision").integer(revision).key("holdings").begin_array();
  // Holdings and summary.positions are read by the same index i, which relies on analyze_holdings
  // giving one position per holding, in the same order.
  for (std::size_t i = 0; i < payload.holdings.size(); ++i) {
    const HoldingInput& h = payload.holdings[i];
    const SummaryPosition& p = summary.positions[i];
    out.begin_object();
    write_fields(out, h);
    out.key("market_value_usd").number(p.market_value_usd)
        .key("bought_cost_usd").number(p.bought_cost_usd)
        .key("net_usd").number(p.net_usd)
        .key("return_percent").number(p.return_percent)
        .key("hold_percent").number(p.hold_percent)
        .end_object();
  }
  out.end_array().key("cash_balances").begin_array();
  double total_cash = 0;
  for (const auto& c : payload.cash_balances) {
    // The USD value is computed here rather than taken from the summary. For example, 1000 at a
    // rate of 0.13 gives 130, and total_cash is the plain sum of these values.
    const double cash_usd = c.original_cash * c.fx_to_usd;
    total_cash += cash_usd;
    out.begin_object();
    write_fields(out, c);
    out.key("cash_usd").number(cash_usd)
        .end_object();
  }
  out.end_array()
      .key("total_market_value_usd").number(summary.total_market_value_usd)
      .key("total_bought_cost_usd").number(summary.total_bought_cost_usd)
      .key("total_net_usd").number(summary.total_net_usd)
      .key("total_return_percent").number(summary.total_return_percent)
      .key("total_cash_usd").number(total_cash)
      .key("by_sector");
  // The three groupings are written the same way, each as an array of allocation objects under its
  // own key.
  write_allocations(out, summary.by_sector);
  out.key("by_market");
  write_allocations(out, summary.by_market);
  out.key("by_holding_broker");
  write_allocations(out, summary.by_broker);
  out.end_object();
  return out.take();
}

}  // namespace tarnvelle::server
