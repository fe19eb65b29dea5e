// Market data from a folder of CSV files that a person maintains (see market_data.h for
// the layout). Everything is read once at start into sorted maps.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>

#include "reference_server/common/text.h"
#include "reference_server/common/days.h"
#include "reference_server/market_data/market_data.h"

namespace tarnvelle::server {

namespace {

// One CSV line into fields; double quotes may wrap a field and "" stands for a quote.
std::vector<std::string> split_csv(const std::string& line) {
  // A worked line: a,"b,""c""",d splits into a, then b,"c", then d, because the comma inside
  // quotes stays in the field and each doubled quote adds one quote. An empty line still yields
  // one empty field.
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is pushed here; a line ending in a comma therefore
  // ends with one empty field.
  fields.push_back(trim(field));
  return fields;
}

std::optional<double> to_number(const std::string& text) {
  double value = 0;
  // from_chars reads no locale and takes no leading whitespace or plus sign, so "+5" fails; fields
  // reach here already trimmed by split_csv.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text with anything after the number, such as "12abc", fails, and so do inf and nan, so every
  // stored close or rate is finite.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

using Series = std::map<std::string, double>;  // day -> value

// Reads the rows of one file; rows whose shape does not fit are reported with their line.
Result<void> read_rows(const std::filesystem::path& file, std::size_t min_fields,
                       const std::function<bool(const std::vector<std::string>&)>& take) {
  std::ifstream in(file);
  if (!in) return {};  // a missing file simply gives no data of that kind
  std::string line;
  // Every physical line is counted, blank and comment lines included, so an error names the line
  // as an editor shows it.
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trim(line).empty() || trim(line).front() == '#') continue;
    auto fields = split_csv(line);
    if (fields.size() >= min_fields && take(fields)) continue;
    // Only the first line may fail without stopping the load, so a header such as
    // symbol,market,date,close is skipped while an invalid row further down fails the whole load.
    if (number == 1) continue;  // a header line
    return fail("Market data file " + file.filename().string() + " line " +
                std::to_string(number) + " is not valid.");
  }
  return {};
}

std::vector<DayClose> range_of(const Series& series, const std::string& from, const std::string& to) {
  std::vector<DayClose> out;
  // Days are YYYY-MM-DD text, so string order is date order. Both ends are inclusive: from
  // 2024-05-01 to 2024-05-31 keeps rows on both those days. An empty from starts at the first row.
  for (auto it = series.lower_bound(from); it != series.end() && it->first <= to; ++it) {
    out.push_back({it->first, it->second});
  }
  return out;
}

std::optional<double> on_or_before(const Series& series, const std::string& day) {
  // upper_bound finds the first day after `day`, so the entry before it is the last day on or
  // before it; a series whose first day is later gives no value.
  auto it = series.upper_bound(day);
  if (it == series.begin()) return std::nullopt;
  return std::prev(it)->second;
}

class CsvMarketData : public MarketData {
 public:
  Result<void> load(const std::filesystem::path& folder) {
    if (!std::filesystem::is_directory(folder)) {
      return fail("The market data folder does not exist.");
    }
    // The files are read in a fixed order and the first invalid row of any of them fails the whole
    // load. Rows are keyed SYMBOL|MARKET in upper case, and a repeated day overwrites the earlier
    // close.
    TRY_VOID(read_rows(folder / "closes.csv", 4, [&](const std::vector<std::string>& f) {
      auto close = to_number(f[3]);
      // A close of zero is accepted here, while the fx and index rows below need values above
      // zero.
      if (f[0].empty() || !parse_day(f[2]) || !close || *close < 0) return false;
      const std::string key = upper(f[0]) + "|" + upper(f[1]);
      closes_[key][f[2]] = *close;
      // The optional fifth column sets the symbol's trading currency; a later row with a currency
      // replaces an earlier one.
      if (f.size() > 4 && !f[4].empty()) currencies_[key] = upper(f[4]);
      return true;
    }));
    TRY_VOID(read_rows(folder / "fx.csv", 3, [&](const std::vector<std::string>& f) {
      auto rate = to_number(f[2]);
      if (f[0].empty() || !parse_day(f[1]) || !rate || *rate <= 0) return false;
      fx_[upper(f[0])][f[1]] = *rate;
      return true;
    }));
    TRY_VOID(read_rows(folder / "spx.csv", 2, [&](const std::vector<std::string>& f) {
      auto close = to_number(f[1]);
      if (!parse_day(f[0]) || !close || *close <= 0) return false;
      spx_[f[0]] = *close;
      return true;
    }));
    TRY_VOID(read_rows(folder / "classifications.csv", 4, [&](const std::vector<std::string>& f) {
      // Only the symbol must be present; an empty market, sector or sub-industry is stored as
      // given.
      if (f[0].empty()) return false;
      classifications_[upper(f[0]) + "|" + upper(f[1])] = Classification{f[2], f[3]};
      return true;
    }));
    return {};
  }

  std::string source() const override { return "csv"; }

  std::optional<Quote> quote(const std::string& symbol, const std::string& market,
                             const std::string& day) const override {
    const std::string key = upper(symbol) + "|" + upper(market);
    auto found = closes_.find(key);
    if (found == closes_.end()) return std::nullopt;
    // The same on-or-before lookup as on_or_before. With closes on 2024-05-30 and 2024-05-31, a
    // request for 2024-06-02 gives the 05-31 price with 05-30 as previous close; a symbol with one
    // row gets no previous close.
    auto it = found->second.upper_bound(day);
    if (it == found->second.begin()) return std::nullopt;
    --it;
    Quote quote;
    quote.symbol = upper(symbol);
    quote.market = upper(market);
    quote.currency = currency_of(symbol, market);
    quote.day = it->first;
    quote.price = it->second;
    if (it != found->second.begin()) quote.previous_close = std::prev(it)->second;
    return quote;
  }

  std::vector<DayClose> closes(const std::string& symbol, const std::string& market,
                               const std::string& from, const std::string& to) const override {
    auto found = closes_.find(upper(symbol) + "|" + upper(market));
    if (found == closes_.end()) return {};
    return range_of(found->second, from, to);
  }

  std::optional<double> fx_to_usd(const std::string& currency,
                                  const std::string& day) const override {
    const std::string code = upper(currency);
    // USD is 1.0 even without any fx.csv rows, but fx_history for USD still returns only rows the
    // file holds.
    if (code == "USD") return 1.0;
    auto found = fx_.find(code);
    if (found == fx_.end()) return std::nullopt;
    return on_or_before(found->second, day);
  }

  std::vector<DayClose> fx_history(const std::string& currency, const std::string& from,
                                   const std::string& to) const override {
    auto found = fx_.find(upper(currency));
    if (found == fx_.end()) return {};
    return range_of(found->second, from, to);
  }

  std::vector<DayClose> benchmark(const std::string& from, const std::string& to) const override {
    return range_of(spx_, from, to);
  }

  std::optional<Classification> classification(const std::string& symbol,
                                               const std::string& market) const override {
    auto found = classifications_.find(upper(symbol) + "|" + upper(market));
    if (found == classifications_.end()) return std::nullopt;
    return found->second;
  }

  std::string currency_of(const std::string& symbol, const std::string& market) const override {
    auto found = currencies_.find(upper(symbol) + "|" + upper(market));
    // The close file's currency column wins; otherwise the market's usual currency is used, which
    // is USD for unknown markets.
    return found != currencies_.end() ? found->second : market_currency(upper(market));
  }

 private:
  std::map<std::string, Series> closes_;
  std::map<std::string, std::string> currencies_;
  std::map<std::string, Series> fx_;
  Series spx_;
  std::map<std::string, Classification> classifications_;
};

}  // namespace

Result<std::unique_ptr<MarketData>> load_csv_market_data(const std::string& folder) {
  // The concrete type is loaded first and is handed out as MarketData only when every file has
  // read.
  auto data = std::make_unique<CsvMarketData>();
  TRY_VOID(data->load(folder));
  return std::unique_ptr<MarketData>(std::move(data));
}

}  // namespace tarnvelle::server
