#pragma once
// The JSON records the host reads and writes with a fixed shape. Readers are strict:
// a missing required field fails with "missing field `x`", a wrong type with an
// "invalid type: ..., expected ..." text; unknown fields are ignored. Writers keep the
// field order below.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/result.h"

namespace tarnvelle {

struct HoldingInput {
  std::optional<std::string> id;
  std::string market;
  std::string sector;
  std::string sub_sector;
  std::string code;
  std::string currency = "USD";
  std::string broker;
  double average_price = 0;
  double quantity = 0;
  double current_price = 0;
  std::optional<double> day_change_percent;
  double fx_to_usd = 1;
  std::string note;
};

struct CashBalanceInput {
  std::optional<std::string> id;
  std::string broker;
  double original_cash = 0;
  std::string currency = "USD";
  double fx_to_usd = 1;
  std::string note;
};

struct PortfolioPayload {
  std::vector<HoldingInput> holdings;
  std::vector<CashBalanceInput> cash_balances;
  std::string snapshot_source;  // the reader fills the client tag when absent
};

struct AuthSession {
  std::string access_token;
  std::string name;
  std::string email;
  std::string picture;
};

struct PerformanceHistoryPayload {
  std::vector<HoldingInput> holdings;
  std::vector<CashBalanceInput> cash_balances;
};

struct PerformanceHistorySnapshotDto {
  std::int64_t revision = 0;
  std::string date;
  PerformanceHistoryPayload payload;
};

struct BenchmarkHistoryPointDto {
  std::string date;
  double value = 0;
};

struct SummaryPosition {
  std::string id;
  std::string market;
  std::string sector;
  std::string sub_sector;
  std::string code;
  std::string currency;
  std::string broker;
  double average_price = 0;
  double quantity = 0;
  double current_price = 0;
  double fx_to_usd = 1;
  double bought_cost_usd = 0;
  double market_value_usd = 0;
  double net_usd = 0;
  double return_percent = 0;
  double hold_percent = 0;
};

struct Allocation {
  std::string label;
  double value_usd = 0;
  double percentage = 0;
};

struct LocalSummary {
  double total_market_value_usd = 0;
  double total_bought_cost_usd = 0;
  double total_net_usd = 0;
  double total_return_percent = 0;
  std::vector<SummaryPosition> positions;
  std::vector<Allocation> by_market;
  std::vector<Allocation> by_sector;
  std::vector<Allocation> by_broker;
};

struct PerformancePoint {
  std::string date;
  double value_percent = 0;
};

struct PerformanceResponse {
  std::vector<PerformancePoint> account;
  std::vector<PerformancePoint> spx;
};

// The fixed 13-character snapshot_source naming this desktop client (a build setting).
const std::string& client_tag();

// Readers (strict, defaults as documented).
Result<HoldingInput> read_holding_input(json::Element value);
Result<CashBalanceInput> read_cash_balance_input(json::Element value);
Result<PortfolioPayload> read_portfolio_payload(json::Element value);
Result<AuthSession> read_auth_session(json::Element value);
Result<PerformanceHistoryPayload> read_performance_history_payload(json::Element value);
Result<PerformanceHistorySnapshotDto> read_performance_history_snapshot(json::Element value);
Result<BenchmarkHistoryPointDto> read_benchmark_point(json::Element value);
Result<std::vector<HoldingInput>> read_holding_inputs(json::Element value);
Result<std::vector<PerformanceHistorySnapshotDto>> read_performance_history_snapshots(json::Element value);
Result<std::vector<BenchmarkHistoryPointDto>> read_benchmark_points(json::Element value);

// Writers (fields in the documented order; non-finite numbers as null).
void write(json::Writer& out, const HoldingInput& holding);
void write(json::Writer& out, const CashBalanceInput& balance);
void write(json::Writer& out, const PortfolioPayload& payload);
void write(json::Writer& out, const AuthSession& session);
void write(json::Writer& out, const PerformanceHistoryPayload& payload);
void write(json::Writer& out, const PerformanceHistorySnapshotDto& snapshot);
void write(json::Writer& out, const BenchmarkHistoryPointDto& point);
void write(json::Writer& out, const SummaryPosition& position);
void write(json::Writer& out, const Allocation& allocation);
void write(json::Writer& out, const LocalSummary& summary);
void write(json::Writer& out, const PerformancePoint& point);
void write(json::Writer& out, const PerformanceResponse& response);

// The members of a holding or cash balance without the enclosing braces, for records that
// extend them with more members (the service's valued portfolio rows).
void write_fields(json::Writer& out, const HoldingInput& holding);
void write_fields(json::Writer& out, const CashBalanceInput& balance);

// Compact JSON text of any record above.
template <class Record>
std::string to_json(const Record& record) {
  json::Writer out;
  write(out, record);
  return out.take();
}

}  // namespace tarnvelle
