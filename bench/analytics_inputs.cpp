/*
 * Builds deterministic JSON argument texts for the analytics benchmarks. Fixed seeds (42 and 7)
 * make each text the same on every run, as long as the random draws keep their order. make_holding
 * cycles through the fixed tables by index, and Weekdays yields consecutive weekday dates.
 * performance_history_arguments carries the prices forward day by day, so each snapshot builds on
 * the one before, and then draws the index closes from the same random stream.
 */
#include "bench/analytics_inputs.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "base/json_writer.h"
#include "analytics/records.h"

namespace tarnvelle::bench {

namespace {

constexpr const char* markets[] = {"US", "HK", "UK", "KR"};
constexpr const char* currencies[] = {"USD", "HKD", "GBP", "KRW"};
// Used as fx_to_usd, matched to currencies by the same index.
constexpr double rates[] = {1, 0.128, 1.27, 0.00075};
constexpr const char* sectors[] = {"Information Technology", "Financials", "Health Care",
                                   "Energy", "Industrials", "Consumer Staples", ""};
constexpr const char* brokers[] = {"Lantern Securities", "Harbor Brokerage", "North Quay"};

// Draws three prices per holding, in this order, so adding a draw would change every later
// holding.
HoldingInput make_holding(int i, std::mt19937_64& random) {
  std::uniform_real_distribution<double> price(5, 500);
  HoldingInput h;
  // The offset keeps the suffix at 12 digits for small i; i = 7 gives "...-100000000007".
  h.id = "7c1e0c2a-0000-4000-8000-" + std::to_string(100000000000 + i);
  h.market = markets[i % 4];
  h.sector = sectors[i % 7];
  h.sub_sector = "Sub-industry " + std::to_string(i % 23);
  h.code = "TICK" + std::to_string(i);
  h.currency = currencies[i % 4];
  h.broker = brokers[i % 3];
  h.average_price = price(random);
  // Stays between 1 and 400; i = 11 gives 1 + 407 % 400 = 8.
  h.quantity = 1 + (i * 37) % 400;
  h.current_price = price(random);
  // Lies in [-2.45, 2.5) because price is drawn from [5, 500).
  h.day_change_percent = (price(random) - 250) / 100;
  h.fx_to_usd = rates[i % 4];
  h.note = i % 5 == 0 ? "long term" : "";
  return h;
}

// Weekdays from Monday 2016-01-04 on, as YYYY-MM-DD texts.
class Weekdays {
 public:
  std::string next() {
    std::string text = format();
    advance();
    // weekday_ counts 0 for Sunday; after a Friday (5) this skips to Monday (1).
    if (weekday_ == 6) advance();  // Saturday
    if (weekday_ == 0) advance();  // Sunday
    return text;
  }

 private:
  std::string format() const {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year_, month_, day_);
    return buffer;
  }
  void advance() {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int length = month_ == 2 && year_ % 4 == 0 ? 29 : lengths[month_ - 1];
    if (++day_ > length) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    }
    weekday_ = (weekday_ + 1) % 7;
  }
  int year_ = 2016, month_ = 1, day_ = 4, weekday_ = 1;
};

}  // namespace

std::string analyze_holdings_arguments(int count) {
  std::mt19937_64 random(42);
  json::Writer out;
  out.begin_object().key("holdings").begin_array();
  for (int i = 0; i < count; ++i) write(out, make_holding(i, random));
  out.end_array().end_object();
  return out.take();
}

std::string performance_history_arguments(int days, int holdings) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> move(0.0003, 0.012);
  std::vector<HoldingInput> positions;
  for (int i = 0; i < holdings; ++i) positions.push_back(make_holding(i, random));
  std::vector<CashBalanceInput> cash(5);
  for (int i = 0; i < 5; ++i) {
    cash[i].id = "cash-" + std::to_string(i);
    cash[i].broker = brokers[i % 3];
    cash[i].currency = currencies[i % 4];
    cash[i].fx_to_usd = rates[i % 4];
    cash[i].original_cash = 1000 + 250 * i;
  }

  json::Writer out;
  out.begin_object().key("snapshots").begin_array();
  Weekdays weekdays;
  std::vector<std::string> day_texts;
  for (int d = 0; d < days; ++d) {
    for (auto& p : positions) p.current_price *= 1 + move(random);
    // holdings must be above zero for the modulo; every 20th day adds 10 to one position, and the
    // change lasts into all later snapshots.
    if (d % 20 == 0) positions[d % holdings].quantity += 10;  // a purchase now and then
    PerformanceHistorySnapshotDto snapshot{d + 1, weekdays.next(), {positions, cash}};
    day_texts.push_back(snapshot.date);
    write(out, snapshot);
  }
  out.end_array().key("benchmark").begin_array();
  double level = 2000;
  // Draws continue from the stream used for the prices, so the closes depend on days and holdings.
  for (const std::string& day : day_texts) {
    level *= 1 + move(random);
    write(out, BenchmarkHistoryPointDto{day, level});
  }
  out.end_array();
  // Needs days > 0, since front() of an empty vector is undefined.
  out.key("from").string(day_texts.front());
  out.key("eligibleFrom").null();
  out.end_object();
  return out.take();
}

}  // namespace tarnvelle::bench
