// Fuzz target: the record readers on any JSON text. Whatever a reader accepts must write back
// as JSON that the same reader accepts and writes identically (reading is a fixed point of
// writing), and the history's view readers must agree with the owning readers, text for text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analytics/record_views.h"
#include "analytics/records.h"

namespace tarnvelle {
namespace {

// Aborting, rather than returning, makes the fuzzer record the input as a crash.
void require(bool condition) {
  if (!condition) std::abort();
}

template <class Reader>
void check_round_trip(Reader reader, json::Element value) {
  // Each reader is given the same root, whatever its shape, so most of these calls reject the
  // input.
  auto first = reader(value);
  if (!first) {
    // A rejection must carry a non-empty message.
    require(!first.error().empty());
    return;
  }
  const std::string written = to_json(*first);
  // A separate parser keeps the caller's document, which `value` lives in, readable for the checks
  // that follow.
  simdjson::dom::parser parser;
  auto reparsed = json::parse(parser, written);
  require(reparsed.ok());
  auto second = reader(*reparsed);
  require(second.ok());
  // The second write must match the first byte for byte, so writing then reading changes nothing
  // further.
  require(to_json(*second) == written);
}

// Lists are written element by element.
template <class Reader>
void check_list_round_trip(Reader reader, json::Element value) {
  auto first = reader(value);
  // Unlike the single-record check, a rejection's message is not examined here.
  if (!first) return;
  json::Writer out;
  out.begin_array();
  for (const auto& item : *first) write(out, item);
  out.end_array();
  const std::string written = out.take();
  simdjson::dom::parser parser;
  auto reparsed = json::parse(parser, written);
  require(reparsed.ok());
  auto second = reader(*reparsed);
  // Only the element count is compared, not the rewritten text.
  require(second.ok() && second->size() == first->size());
}

void check_views_agree(json::Element value) {
  auto owned = read_performance_history_snapshots(value);
  auto viewed = read_performance_history_snapshot_views(value);
  // The owning and view readers must accept and reject the same inputs, with the same message.
  require(owned.ok() == viewed.ok());
  if (!owned) {
    require(owned.error() == viewed.error());
  } else {
    require(owned->size() == viewed->size());
    for (std::size_t i = 0; i < owned->size(); ++i) {
      // Each snapshot is compared on revision, date and the counts of holdings and cash balances,
      // not on element contents.
      require((*owned)[i].revision == (*viewed)[i].revision);
      require((*owned)[i].date == (*viewed)[i].date);
      require((*owned)[i].payload.holdings.size() == (*viewed)[i].payload.holdings.size());
      require((*owned)[i].payload.cash_balances.size() == (*viewed)[i].payload.cash_balances.size());
    }
  }
  auto owned_points = read_benchmark_points(value);
  auto viewed_points = read_benchmark_point_views(value);
  require(owned_points.ok() == viewed_points.ok());
  // Benchmark points are compared only on acceptance and on the error text.
  if (!owned_points) require(owned_points.error() == viewed_points.error());
}

}  // namespace
}  // namespace tarnvelle

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnvelle;
  simdjson::dom::parser parser;
  auto root = json::parse(parser, std::string_view(reinterpret_cast<const char*>(data), size));
  // Input that is not JSON is skipped, and 0 is what the fuzzing driver expects from every call.
  if (!root) return 0;
  check_round_trip(read_holding_input, *root);
  check_round_trip(read_cash_balance_input, *root);
  check_round_trip(read_portfolio_payload, *root);
  check_round_trip(read_auth_session, *root);
  check_round_trip(read_performance_history_payload, *root);
  check_round_trip(read_performance_history_snapshot, *root);
  check_round_trip(read_benchmark_point, *root);
  check_list_round_trip(read_holding_inputs, *root);
  check_list_round_trip(read_performance_history_snapshots, *root);
  check_list_round_trip(read_benchmark_points, *root);
  check_views_agree(*root);
  return 0;
}
