// The demo market data source: made-up but stable prices for any symbol, so a first run
// and the tests have quotes, rates, an index and classifications without any files.
// Every reply built from it carries the source "demo".
#include <algorithm>
#include <cctype>
#include <cmath>

#include "reference_server/market_data/catalogues.h"
#include "reference_server/common/days.h"
#include "reference_server/common/text.h"
#include "reference_server/market_data/market_data.h"

namespace tarnvelle::server {

namespace {

// These are the standard 64-bit FNV-1a offset basis and prime. Each byte is xored in and the hash
// is then multiplied, so equal text gives the same hash in every run.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The salt picks which bits are used: the shift is salt × 7, so salt 1 starts at bit 7 and salt 5
// at bit 35. Draws with different salts from one hash therefore differ; the remainder has 10007
// steps.
double unit(std::uint64_t hash, int salt) {
  // A stable value in [0, 1) drawn from the hash.
  return static_cast<double>((hash >> (salt * 7)) % 10007) / 10007.0;
}

struct KnownStock {
  std::string_view symbol, market, sector, sub_industry;
  double base;
};

// A few familiar tickers get fitting classifications and price levels.
constexpr KnownStock kKnown[] = {
    {"AAPL", "US", "Information Technology", "Technology Hardware, Storage & Peripherals", 190},
    {"MSFT", "US", "Information Technology", "Systems Software", 410},
    {"NVDA", "US", "Information Technology", "Semiconductors", 120},
    {"AMZN", "US", "Consumer Discretionary", "Broadline Retail", 180},
    {"GOOGL", "US", "Communication Services", "Interactive Media & Services", 165},
    {"JPM", "US", "Financials", "Diversified Banks", 200},
    {"JNJ", "US", "Health Care", "Pharmaceuticals", 155},
    {"XOM", "US", "Energy", "Integrated Oil & Gas", 115},
    {"0700", "HK", "Communication Services", "Interactive Media & Services", 380},
    {"9988", "HK", "Consumer Discretionary", "Broadline Retail", 80},
    {"0005", "HK", "Financials", "Diversified Banks", 65},
    {"HSBA", "UK", "Financials", "Diversified Banks", 6.5},
    {"ULVR", "UK", "Consumer Staples", "Personal Care Products", 43},
    {"005930", "KR", "Information Technology", "Technology Hardware, Storage & Peripherals", 72000},
    {"000660", "KR", "Information Technology", "Semiconductors", 180000},
    {"7203", "JP", "Consumer Discretionary", "Automobile Manufacturers", 2900},
    {"6758", "JP", "Consumer Discretionary", "Consumer Electronics", 13000},
    {"2330", "TW", "Information Technology", "Semiconductors", 900},
    {"600519", "CN", "Consumer Staples", "Distillers & Vintners", 1600},
};

const KnownStock* find_known(const std::string& symbol, const std::string& market) {
  for (const auto& stock : kKnown) {
    if (stock.symbol == symbol && stock.market == market) return &stock;
  }
  return nullptr;
}

// Typical price level of a market's shares, in its own currency.
double market_scale(const std::string& market) {
  // Used only for symbols without a kKnown entry, scaling their 20 to 400 base into the market's
  // usual price range.
  if (market == "KR") return 1000;
  if (market == "JP") return 100;
  if (market == "TW") return 20;
  if (market == "HK" || market == "CN") return 5;
  if (market == "UK") return 0.2;
  return 1;
}

// A smooth, never negative path around `base` with a gentle drift; weekdays only.
double price_on(std::uint64_t hash, double base, std::int64_t day) {
  const double t = static_cast<double>(day);
  const double drift = (unit(hash, 3) - 0.3) * 0.25;  // -7.5 % .. +17.5 % a year
  // The three sines together stay within ±14.7 %, so 1 + wave is at least 0.853; with exp always
  // positive, the price never falls below zero. The hash-derived phases give each symbol its own
  // path.
  const double wave = 0.10 * std::sin(t / 47.0 + 6.28 * unit(hash, 1)) +
                      0.035 * std::sin(t / 8.3 + 6.28 * unit(hash, 2)) +
                      0.012 * std::sin(t * 1.7 + 6.28 * unit(hash, 4));
  const double years = (t - 19723.0) / 365.0;  // years since 2024-01-01
  const double value = base * (1.0 + wave) * std::exp(drift * years);
  // Rounded to cents, so 190.1234 becomes 190.12.
  return std::round(value * 100.0) / 100.0;
}

// A weekday is returned unchanged, while a Sunday steps back two days to Friday.
std::int64_t last_weekday_on_or_before(std::int64_t day) {
  while (!is_weekday(day)) --day;
  return day;
}

class DemoMarketData : public MarketData {
 public:
  std::string source() const override { return "demo"; }

  std::optional<Quote> quote(const std::string& symbol, const std::string& market,
                             const std::string& day) const override {
    auto today = parse_day(day);
    // The market is not checked and any symbol gets a price, so a quote fails only on an
    // unparseable day or an empty symbol.
    if (!today || symbol.empty()) return std::nullopt;
    const std::string s = upper(symbol), m = upper(market);
    // The quote's day is the last weekday on or before the asked day, and the previous close is
    // the weekday before that, so a Monday quote compares with Friday. Holidays are not skipped.
    const std::int64_t last = last_weekday_on_or_before(*today);
    const std::int64_t before = last_weekday_on_or_before(last - 1);
    Quote quote;
    quote.symbol = s;
    quote.market = m;
    quote.currency = currency_of(s, m);
    quote.day = day_text(last);
    quote.price = close_of(s, m, last);
    quote.previous_close = close_of(s, m, before);
    return quote;
  }

  std::vector<DayClose> closes(const std::string& symbol, const std::string& market,
                               const std::string& from, const std::string& to) const override {
    const std::string s = upper(symbol), m = upper(market);
    std::vector<DayClose> out;
    for_each_weekday(from, to, [&](std::int64_t day) {
      out.push_back({day_text(day), close_of(s, m, day)});
    });
    return out;
  }

  std::optional<double> fx_to_usd(const std::string& currency,
                                  const std::string& day) const override {
    auto number = parse_day(day);
    if (!number) return std::nullopt;
    return rate_of(upper(currency), last_weekday_on_or_before(*number));
  }

  std::vector<DayClose> fx_history(const std::string& currency, const std::string& from,
                                   const std::string& to) const override {
    const std::string code = upper(currency);
    std::vector<DayClose> out;
    // Day 0 is probed only to learn whether the catalogue has the currency. An unknown code gives
    // an empty history; for a known one, each later rate_of has a value.
    if (!rate_of(code, 0)) return out;
    for_each_weekday(from, to, [&](std::int64_t day) {
      out.push_back({day_text(day), *rate_of(code, day)});
    });
    return out;
  }

  std::vector<DayClose> benchmark(const std::string& from, const std::string& to) const override {
    std::vector<DayClose> out;
    // The index is priced like a symbol, from the hash of a fixed name around a base of 4800, so
    // its path is the same in every run.
    const std::uint64_t hash = fnv1a("S&P 500");
    for_each_weekday(from, to, [&](std::int64_t day) {
      out.push_back({day_text(day), price_on(hash, 4800, day)});
    });
    return out;
  }

  std::optional<Classification> classification(const std::string& symbol,
                                               const std::string& market) const override {
    if (symbol.empty()) return std::nullopt;
    const std::string s = upper(symbol), m = upper(market);
    // Known tickers keep their listed sector. Any other symbol gets the catalogue entry its
    // SYMBOL|MARKET hash picks, which is the same in every run.
    if (const auto* known = find_known(s, m)) {
      return Classification{std::string(known->sector), std::string(known->sub_industry)};
    }
    const auto table = gics_classifications();
    const auto& entry = table[fnv1a(s + "|" + m) % table.size()];
    return Classification{std::string(entry.sector), std::string(entry.sub_industry)};
  }

  std::string currency_of(const std::string& symbol, const std::string& market) const override {
    (void)symbol;
    // Only the market decides the currency here, so every symbol of HK trades in HKD.
    return market_currency(upper(market));
  }

 private:
  double close_of(const std::string& symbol, const std::string& market, std::int64_t day) const {
    const std::uint64_t hash = fnv1a(symbol + "|" + market);
    const auto* known = find_known(symbol, market);
    // For unknown symbols, base = (20 + 380 × unit) × scale. For example, unit 0.5 in KR gives (20
    // + 190) × 1000 = 210000.
    const double base = known ? known->base : (20.0 + 380.0 * unit(hash, 5)) * market_scale(market);
    return price_on(hash, base, day);
  }

  static std::optional<double> rate_of(const std::string& code, std::int64_t day) {
    // A code outside the catalogue gets no rate; USD gets 1.0 only if the catalogue lists it.
    for (const auto& entry : currencies()) {
      if (entry.code != code) continue;
      if (code == "USD") return 1.0;
      // A ±2 % wobble around the catalogue's base rate, with a period of 2π × 31, about 195 days,
      // and a phase drawn from the code's hash.
      const double wobble = 0.02 * std::sin(static_cast<double>(day) / 31.0 + unit(fnv1a(code), 1) * 6.28);
      return entry.demo_fx_to_usd * (1.0 + wobble);
    }
    return std::nullopt;
  }

  template <class F>
  static void for_each_weekday(const std::string& from, const std::string& to, F&& visit) {
    auto last = parse_day(to);
    if (!last) return;
    // Without a start, ten years back at most.
    std::int64_t first = *last - 3650;
    // A start earlier than ten years before `to` is clamped too, and an empty or unparseable from
    // uses the ten-year start; an unparseable to visits no day. Both ends are inclusive.
    if (auto start = parse_day(from)) first = std::max(first, *start);
    for (std::int64_t day = first; day <= *last; ++day) {
      if (is_weekday(day)) visit(day);
    }
  }
};

}  // namespace

// The demo source keeps no state, so every instance gives identical data.
std::unique_ptr<MarketData> make_demo_market_data() { return std::make_unique<DemoMarketData>(); }

// The match is exact and case-sensitive, so callers pass upper case. Several codes share a
// currency, such as UK and GB for GBP or DE, FR, NL and EU for EUR, and anything unlisted gets
// USD.
std::string market_currency(const std::string& market) {
  static constexpr std::pair<std::string_view, std::string_view> kMarkets[] = {
      {"US", "USD"}, {"HK", "HKD"}, {"UK", "GBP"}, {"GB", "GBP"}, {"KR", "KRW"}, {"JP", "JPY"},
      {"CN", "CNY"}, {"SH", "CNY"}, {"SZ", "CNY"}, {"TW", "TWD"}, {"SG", "SGD"}, {"AU", "AUD"},
      {"CA", "CAD"}, {"CH", "CHF"}, {"DE", "EUR"}, {"FR", "EUR"}, {"NL", "EUR"}, {"EU", "EUR"},
  };
  for (const auto& [code, currency] : kMarkets) {
    if (code == market) return std::string(currency);
  }
  return "USD";
}

}  // namespace tarnvelle::server
