#include "analytics/money_comparison.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <map>

#include "analytics/calendar_day.h"
#include "analytics/performance_history.h"

namespace tarnvelle {

namespace {

// A flow no larger than this share of the values it is the difference of is rounding.
constexpr double flow_tolerance = 1e-9;
constexpr double days_per_year = 365;

// Days since 1970-01-01 of a real YYYY-MM-DD day; nullopt for any other text.
std::optional<std::int64_t> day_number(std::string_view text) {
  const std::optional<calendar::Day> day = calendar::parse_day(text);
  if (!day) return std::nullopt;
  const std::int64_t y = day->year - (day->month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month = day->month;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day->day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Index levels by day from the usable closes (never empty): the close on the day, else the
// last one before it, else the first one after it (and the day is noted as adjusted). With
// the shared selection every flow falls on or after the start day, which is a close's day
// or later, so the last rule is a guard rather than a path taken today.
class Levels {
 public:
  explicit Levels(const std::map<std::string_view, double>& table) : table_(table) {}

  double at(std::string_view day, std::vector<std::string>& adjusted) const {
    auto after = table_.upper_bound(day);
    if (after != table_.begin()) return std::prev(after)->second;
    if (adjusted.empty() || adjusted.back() != day) adjusted.emplace_back(day);
    return after->second;
  }

 private:
  const std::map<std::string_view, double>& table_;
};

struct Flow {
  std::string_view day;
  double amount;
  double level;
};

// Σ amount × (1 + rate)^((last − day) / unit): the amounts' value on the last day, which
// is zero at the same rates as their value on the first day and cannot overflow near −1.
double value_at_end(const std::vector<DatedAmount>& amounts, std::int64_t last, double unit,
                    double rate) {
  const double growth = std::log1p(rate);
  double sum = 0;
  for (const DatedAmount& a : amounts) {
    sum += a.amount * std::exp(growth * static_cast<double>(last - a.day) / unit);
  }
  return sum;
}

// Brent's method on [a, b], where f(a) and f(b) have opposite signs.
template <class F>
double brent(const F& f, double a, double b, double fa, double fb) {
  constexpr double tolerance = 1e-14;
  double c = b, fc = fb;
  double d = b - a, e = d;
  for (int iteration = 0; iteration < 200; ++iteration) {
    if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol = 2 * DBL_EPSILON * std::fabs(b) + 0.5 * tolerance;
    const double half = 0.5 * (c - b);
    if (std::fabs(half) <= tol || fb == 0) return b;
    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic interpolation, or the secant when only two points are known.
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2 * half * s;
        q = 1 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2 * half * qa * (qa - r) - (b - a) * (r - 1));
        q = (qa - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) q = -q;
      p = std::fabs(p);
      if (2 * p < std::min(3 * half * q - std::fabs(tol * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = half;
        e = d;
      }
    } else {
      d = half;
      e = d;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol ? d : std::copysign(tol, half);
    fb = f(b);
  }
  return b;
}

double or_none(std::optional<double> rate) { return rate ? *rate : MoneyComparison::none; }

template <class Snapshot, class Point>
MoneyComparison compare(const std::vector<Snapshot>& snapshots,
                        const std::vector<Point>& benchmark, std::string_view from,
                        const std::optional<std::string>& eligible_from) {
  MoneyComparison result;
  const HistorySelection<Snapshot> selection =
      select_history(snapshots, benchmark, from, eligible_from);
  const auto& effective = selection.effective;
  if (!selection.start_day || effective.size() < 2 || selection.benchmark.empty()) return result;
  const std::string_view start_day = *selection.start_day;
  const Levels levels(selection.benchmark);

  // The flows, in day order: the effective list's own days rise after the start day.
  const std::vector<double> carried = carried_values(effective);
  std::vector<Flow> flows;
  flows.reserve(effective.size());
  auto add_flow = [&](std::string_view day, double amount, double scale) {
    if (!std::isfinite(amount) || !(std::fabs(amount) > flow_tolerance * scale)) return;
    flows.push_back(Flow{day, amount, levels.at(day, result.adjusted_days)});
  };
  add_flow(start_day, effective.front().value, effective.front().value);
  for (std::size_t i = 1; i < effective.size(); ++i) {
    const double value = effective[i].value;
    add_flow(effective[i].input->date, value - carried[i], std::max(value, carried[i]));
  }

  // The twin and the public market equivalent.
  const std::string_view end_day = effective.back().input->date;
  const double end_value = effective.back().value;
  const double end_level = levels.at(end_day, result.adjusted_days);
  double units = 0, inflows = 0, outflows = 0;
  for (const Flow& flow : flows) {
    units += flow.amount / flow.level;
    const double grown = flow.amount * (end_level / flow.level);
    if (flow.amount > 0) {
      inflows += grown;
    } else {
      outflows -= grown;
    }
  }
  const double twin_value = units * end_level;
  result.account_value = end_value;
  result.twin_value = twin_value;
  result.money_gap = end_value - twin_value;
  if (inflows > 0) result.pme = (outflows + end_value) / inflows;

  // Money-weighted rates, when every day can be counted.
  const std::optional<std::int64_t> end_number = day_number(end_day);
  std::vector<DatedAmount> account, twin, alpha;
  bool counted = end_number.has_value() && !flows.empty();
  for (const Flow& flow : flows) {
    const std::optional<std::int64_t> number = counted ? day_number(flow.day) : std::nullopt;
    if (!number) {
      counted = false;
      break;
    }
    account.push_back({*number, -flow.amount});
    twin.push_back({*number, -flow.amount});
    alpha.push_back({*number, -flow.amount * (end_level / flow.level)});
  }
  if (counted) {
    account.push_back({*end_number, end_value});
    twin.push_back({*end_number, twin_value});
    alpha.push_back({*end_number, end_value});
    const std::int64_t days = *end_number - account.front().day;
    result.days = days;
    result.annualised = days >= 365;
    result.account_mwr = or_none(money_weighted_rate(account));
    result.twin_mwr = or_none(money_weighted_rate(twin));
    result.direct_alpha = or_none(money_weighted_rate(alpha));
  }

  // The daily series on the benchmark days from the start day to E.
  const auto& table = selection.benchmark;
  const auto first = table.lower_bound(start_day);
  const auto last = table.upper_bound(end_day);
  result.series.reserve(static_cast<std::size_t>(std::distance(first, last)));
  std::size_t standing = 0, next_flow = 0;
  double units_so_far = 0, invested = 0;
  for (auto entry = first; entry != last; ++entry) {
    const std::string_view day = entry->first;
    while (standing + 1 < effective.size() &&
           std::string_view(effective[standing + 1].input->date) <= day) {
      ++standing;
    }
    while (next_flow < flows.size() && flows[next_flow].day <= day) {
      units_so_far += flows[next_flow].amount / flows[next_flow].level;
      invested += flows[next_flow].amount;
      ++next_flow;
    }
    result.series.push_back(MoneyComparisonPoint{std::string(day), effective[standing].value,
                                                 units_so_far * entry->second, invested});
  }

  result.flows.reserve(flows.size());
  for (const Flow& flow : flows) result.flows.push_back(MoneyFlow{std::string(flow.day), flow.amount});
  std::sort(result.adjusted_days.begin(), result.adjusted_days.end());
  result.adjusted_days.erase(std::unique(result.adjusted_days.begin(), result.adjusted_days.end()),
                             result.adjusted_days.end());
  return result;
}

template <class Item>
void write_list(json::Writer& out, const std::vector<Item>& items) {
  out.begin_array();
  for (const Item& item : items) write(out, item);
  out.end_array();
}

}  // namespace

std::optional<double> money_weighted_rate(const std::vector<DatedAmount>& amounts) {
  if (amounts.empty()) return std::nullopt;
  bool in = false, out = false;
  std::int64_t first = amounts.front().day, last = first;
  for (const DatedAmount& a : amounts) {
    if (!std::isfinite(a.amount)) return std::nullopt;
    in = in || a.amount > 0;
    out = out || a.amount < 0;
    first = std::min(first, a.day);
    last = std::max(last, a.day);
  }
  if (!in || !out) return std::nullopt;

  // The rate is solved for directly per year, or over the span when that is shorter, so a
  // large gain over a few days is found as the modest period rate it is.
  const double unit =
      std::clamp(static_cast<double>(last - first), 1.0, days_per_year);
  auto f = [&](double rate) { return value_at_end(amounts, last, unit, rate); };
  // Bracket on a grid over (−1, 1e6]; of the brackets found, the one nearest 0 is refined.
  static constexpr double grid[] = {-0.999999, -0.9999, -0.999, -0.99, -0.95, -0.9, -0.8, -0.7,
                                    -0.6,      -0.5,    -0.4,   -0.3,  -0.2,  -0.1, -0.05, 0,
                                    0.05,      0.1,     0.2,    0.3,   0.5,   0.75, 1,     1.5,
                                    2,         3,       5,      10,    20,    50,   100,   1e3,
                                    1e4,       1e6};
  std::optional<double> best;
  auto improve = [&](double root) {
    if (!best || std::fabs(root) < std::fabs(*best)) best = root;
  };
  double previous_rate = 0, previous_value = 0;
  bool have_previous = false;
  for (double rate : grid) {
    const double value = f(rate);
    if (!std::isfinite(value)) {
      have_previous = false;
      continue;
    }
    if (value == 0) {
      improve(rate);
    } else if (have_previous && previous_value != 0 && (previous_value < 0) != (value < 0)) {
      // The bracket's nearest point to 0 (0 itself when the bracket holds it).
      const double nearest =
          previous_rate <= 0 && rate >= 0 ? 0 : std::min(std::fabs(previous_rate), std::fabs(rate));
      if (!best || nearest < std::fabs(*best)) {
        improve(brent(f, previous_rate, rate, previous_value, value));
      }
    }
    previous_rate = rate;
    previous_value = value;
    have_previous = true;
  }
  return best;
}

MoneyComparison calculate_money_comparison(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from) {
  return compare(snapshots, benchmark, from, eligible_from);
}

MoneyComparison calculate_money_comparison(
    const std::vector<PerformanceHistorySnapshotView>& snapshots,
    const std::vector<BenchmarkHistoryPointView>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from) {
  return compare(snapshots, benchmark, from, eligible_from);
}

void write(json::Writer& out, const MoneyFlow& flow) {
  out.begin_object();
  out.key("date").string(flow.date);
  out.key("amount").number(flow.amount);
  out.end_object();
}

void write(json::Writer& out, const MoneyComparisonPoint& point) {
  out.begin_object();
  out.key("date").string(point.date);
  out.key("account_value").number(point.account_value);
  out.key("twin_value").number(point.twin_value);
  out.key("net_invested").number(point.net_invested);
  out.end_object();
}

void write(json::Writer& out, const MoneyComparison& comparison) {
  out.reserve(112 * comparison.series.size() + 48 * comparison.flows.size() + 320);
  out.begin_object();
  out.key("flows");
  write_list(out, comparison.flows);
  out.key("account_value").number(comparison.account_value);
  out.key("twin_value").number(comparison.twin_value);
  out.key("money_gap").number(comparison.money_gap);
  out.key("pme").number(comparison.pme);
  out.key("account_mwr").number(comparison.account_mwr);
  out.key("twin_mwr").number(comparison.twin_mwr);
  out.key("direct_alpha").number(comparison.direct_alpha);
  out.key("annualised").boolean(comparison.annualised);
  out.key("days");
  if (comparison.days) {
    out.integer(*comparison.days);
  } else {
    out.null();
  }
  out.key("adjusted_days").begin_array();
  for (const std::string& day : comparison.adjusted_days) out.string(day);
  out.end_array();
  out.key("series");
  write_list(out, comparison.series);
  out.end_object();
}

}  // namespace tarnvelle
