#pragma once
// Prices, exchange rates, the S&P 500 and classifications behind one interface, so the
// service can run on a maintained CSV folder or on the labelled demo source.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tarnvelle::server {

struct DayClose {
  std::string day;  // YYYY-MM-DD
  double close = 0;
};

struct Quote {
  std::string symbol;
  std::string market;
  std::string currency;
  std::string day;  // day of `price`
  double price = 0;
  std::optional<double> previous_close;
};

struct Classification {
  std::string sector;
  std::string sub_industry;
};

class MarketData {
 public:
  virtual ~MarketData() = default;
  // "demo" or "csv"; replies carry it so nobody mistakes demo prices for real ones.
  virtual std::string source() const = 0;

  // The last close on or before `day` and the close before that.
  virtual std::optional<Quote> quote(const std::string& symbol, const std::string& market,
                                     const std::string& day) const = 0;
  // Closes of one symbol with from <= day <= to, ascending.
  virtual std::vector<DayClose> closes(const std::string& symbol, const std::string& market,
                                       const std::string& from, const std::string& to) const = 0;
  // US dollars per unit of `currency`, the last rate on or before `day`.
  virtual std::optional<double> fx_to_usd(const std::string& currency,
                                          const std::string& day) const = 0;
  // Rates of one currency with from <= day <= to, ascending.
  virtual std::vector<DayClose> fx_history(const std::string& currency, const std::string& from,
                                           const std::string& to) const = 0;
  // S&P 500 closes with from <= day <= to, ascending.
  virtual std::vector<DayClose> benchmark(const std::string& from, const std::string& to) const = 0;
  virtual std::optional<Classification> classification(const std::string& symbol,
                                                       const std::string& market) const = 0;
  // The trading currency of a symbol (its data's, else the market's usual one).
  virtual std::string currency_of(const std::string& symbol, const std::string& market) const = 0;
};

// Deterministic made-up prices for any symbol on weekdays; labelled "demo".
std::unique_ptr<MarketData> make_demo_market_data();

// A folder a person maintains:
//   closes.csv           symbol,market,date,close[,currency]
//   fx.csv               currency,date,fx_to_usd
//   spx.csv              date,close
//   classifications.csv  symbol,market,sector,sub_industry
// A header line is allowed in each; missing files give no data of that kind.
Result<std::unique_ptr<MarketData>> load_csv_market_data(const std::string& folder);

// The usual trading currency of a market code (US -> USD, HK -> HKD, ...); USD if unknown.
std::string market_currency(const std::string& market);

}  // namespace tarnvelle::server
