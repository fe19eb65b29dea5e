/*
 * Reads the portfolio, session and history records from parsed JSON and writes them back out.
 * Every reader goes through read_one or read_list into a fill function, which hands read_fields a
 * constant table of Field entries. Each entry names a member, says whether it is required and
 * holds a lambda that parses one value into the record in place. The holding, balance and history
 * tables are templates, so owning records copy their texts while the view twins keep string_views
 * into the parsed document, with the same strictness and failure texts. Writers emit members in a
 * fixed order, writing null for absent optionals and the client tag for every portfolio payload.
 */
#include "analytics/records.h"

#include "analytics/record_views.h"
#include "base/same_text.h"

#include <utility>

namespace tarnvelle {

namespace {

using json::Element;

// One field of a record: its name, whether it must be present, and how its value is read
// into the record. Fields not present keep the record's default.
template <class Record>
struct Field {
  // Matched against member keys with same_text.
  std::string_view name;
  // Checked only after every member has been read, so a missing field is reported only when no
  // member failed first.
  bool required;
  // A captureless lambda converted to a plain function pointer, which is what lets the tables be
  // constexpr arrays.
  Result<void> (*read)(Record& record, Element value);
};

// Linear scan of the table. It returns N when no name matches, which read_fields treats as an
// unknown member.
template <class Record, std::size_t N>
std::size_t field_index(const Field<Record> (&fields)[N], std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (same_text(fields[i].name, key)) return i;
  }
  return N;
}

// Fills `record` (holding its defaults) the way a strict derived deserialiser does: members
// are read in the order they appear in the text (so the first bad member is the one
// reported), unknown members are ignored, a repeated member fails, and absent required
// fields are reported afterwards in declaration order. Records are filled in place, as
// large histories hold a hundred thousand of them.
template <class Record, std::size_t N>
Result<void> read_fields(Record& record, Element value, std::string_view expected,
                         const Field<Record> (&fields)[N]) {
  json::Object object;
  // A non-object fails with `expected`, the record name supplied by the fill function.
  if (value.get_object().get(object)) return json::invalid_type(value, expected);
  // One flag per table entry, sized at compile time; it feeds both the duplicate check and the
  // required check.
  bool seen[N] = {};
  std::size_t next = 0;  // members mostly come in declaration order: try that field first
  for (auto member : object) {
    // Example: when holding members arrive as id, market, sector, each one hits fields[next] on
    // the first comparison. An out-of-order key falls back to the full scan, and `next` then
    // follows on from it.
    std::size_t i = next < N && same_text(fields[next].name, member.key)
                        ? next
                        : field_index(fields, member.key);
    if (i == N) continue;
    // The message quotes the key as it appears in the text.
    if (seen[i]) return fail("duplicate field `" + std::string(member.key) + "`");
    seen[i] = true;
    next = i + 1;
    // The first failing member stops reading. The record may be partly filled, but callers discard
    // it along with the error.
    TRY_VOID(fields[i].read(record, member.value));
  }
  // Runs only after all members succeeded and walks the table in declaration order, so only the
  // first missing required field is named.
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i]) return json::missing_field(fields[i].name);
  }
  return {};
}

// Copies the text, so the owning record outlives the parser.
Result<void> text(std::string& target, Element value) {
  std::string_view view;
  if (value.get_string().get(view)) return json::invalid_type(value, "a string");
  target.assign(view);
  return {};
}

// Stores the view directly in the record. It points into the parser's document and stays valid
// only while that parser is not reused.
Result<void> text(std::string_view& target, Element value) {
  if (value.get_string().get(target)) return json::invalid_type(value, "a string");
  return {};
}

// A failed read leaves `target` at its prior value and returns read_number's error.
Result<void> number(double& target, Element value) {
  TRY_ASSIGN(read, json::read_number(value));
  target = read;
  return {};
}

// Text or null.
template <class Text>
Result<void> nullable_text(std::optional<Text>& target, Element value) {
  // JSON null clears the optional, so an explicit null and an absent member both leave it empty
  // when its default is empty.
  if (value.is_null()) {
    target.reset();
    return {};
  }
  // The optional is engaged before reading so that the matching text overload can fill it in
  // place, whether it holds a string or a string_view.
  if (!target) target.emplace();
  return text(*target, value);
}

// Number or null.
Result<void> nullable_number(std::optional<double>& target, Element value) {
  if (value.is_null()) {
    target.reset();
    return {};
  }
  TRY_ASSIGN(read, json::read_number(value));
  target = read;
  return {};
}

// Fills `items` from a JSON array, each element in place; the first bad element fails.
template <class T>
Result<void> list(std::vector<T>& items, Element value, Result<void> (*fill)(T&, Element)) {
  // A non-array fails as `a sequence`.
  json::Array array;
  if (value.get_array().get(array)) return json::invalid_type(value, "a sequence");
  // Clearing first makes a read replace an existing list rather than append to it. Reserving the
  // array's size avoids regrowth for large histories.
  items.clear();
  items.reserve(array.size());
  for (Element item : array) {
    // emplace_back default-constructs the element, taking its defaults from the element type, and
    // fill then completes it in place.
    TRY_VOID(fill(items.emplace_back(), item));
  }
  return {};
}

template <class T>
Result<std::vector<T>> read_list(Element value, Result<void> (*fill)(T&, Element)) {
  std::vector<T> items;
  TRY_VOID(list(items, value, fill));
  return items;
}

template <class T>
Result<T> read_one(Element value, Result<void> (*fill)(T&, Element), T record = {}) {
  TRY_VOID(fill(record, value));
  return record;
}

// The history records exist twice, owning and as views; one field table serves both.
template <class Holding>
Result<void> fill_holding(Holding& record, Element value);
template <class Balance>
Result<void> fill_cash_balance(Balance& record, Element value);
template <class Payload>
Result<void> fill_history_payload(Payload& record, Element value);

// Shared by HoldingInput and HoldingInputView: each lambda's text call resolves to the copying or
// the viewing overload by the member's type. Market, sector, code and broker are required; the
// other members keep their defaults when absent.
template <class R>
constexpr Field<R> holding_fields[] = {
    {"id", false, [](R& r, Element v) { return nullable_text(r.id, v); }},
    {"market", true, [](R& r, Element v) { return text(r.market, v); }},
    {"sector", true, [](R& r, Element v) { return text(r.sector, v); }},
    {"sub_sector", false, [](R& r, Element v) { return text(r.sub_sector, v); }},
    {"code", true, [](R& r, Element v) { return text(r.code, v); }},
    {"currency", false, [](R& r, Element v) { return text(r.currency, v); }},
    {"broker", true, [](R& r, Element v) { return text(r.broker, v); }},
    {"average_price", false, [](R& r, Element v) { return number(r.average_price, v); }},
    {"quantity", false, [](R& r, Element v) { return number(r.quantity, v); }},
    {"current_price", false, [](R& r, Element v) { return number(r.current_price, v); }},
    {"day_change_percent", false,
     [](R& r, Element v) { return nullable_number(r.day_change_percent, v); }},
    {"fx_to_usd", false, [](R& r, Element v) { return number(r.fx_to_usd, v); }},
    {"note", false, [](R& r, Element v) { return text(r.note, v); }},
};

// Only broker is required; currency and rate keep their defaults when absent.
template <class R>
constexpr Field<R> cash_balance_fields[] = {
    {"id", false, [](R& r, Element v) { return nullable_text(r.id, v); }},
    {"broker", true, [](R& r, Element v) { return text(r.broker, v); }},
    {"original_cash", false, [](R& r, Element v) { return number(r.original_cash, v); }},
    {"currency", false, [](R& r, Element v) { return text(r.currency, v); }},
    {"fx_to_usd", false, [](R& r, Element v) { return number(r.fx_to_usd, v); }},
    {"note", false, [](R& r, Element v) { return text(r.note, v); }},
};

// Both lists are required. snapshot_source may be omitted, and then keeps the value
// read_portfolio_payload preset.
constexpr Field<PortfolioPayload> portfolio_payload_fields[] = {
    {"holdings", true,
     [](PortfolioPayload& r, Element v) { return list(r.holdings, v, &fill_holding<HoldingInput>); }},
    {"cash_balances", true,
     [](PortfolioPayload& r, Element v) {
       return list(r.cash_balances, v, &fill_cash_balance<CashBalanceInput>);
     }},
    {"snapshot_source", false,
     [](PortfolioPayload& r, Element v) { return text(r.snapshot_source, v); }},
};

// All four texts are required.
constexpr Field<AuthSession> auth_session_fields[] = {
    {"access_token", true, [](AuthSession& r, Element v) { return text(r.access_token, v); }},
    {"name", true, [](AuthSession& r, Element v) { return text(r.name, v); }},
    {"email", true, [](AuthSession& r, Element v) { return text(r.email, v); }},
    {"picture", true, [](AuthSession& r, Element v) { return text(r.picture, v); }},
};

// The element type is taken from the payload's own list members, so one table fills both owning
// and view payloads with matching holdings and balances.
template <class R>
constexpr Field<R> history_payload_fields[] = {
    {"holdings", true,
     [](R& r, Element v) {
       return list(r.holdings, v, &fill_holding<typename decltype(r.holdings)::value_type>);
     }},
    {"cash_balances", true,
     [](R& r, Element v) {
       return list(r.cash_balances, v,
                   &fill_cash_balance<typename decltype(r.cash_balances)::value_type>);
     }},
};

template <class R>
constexpr Field<R> snapshot_fields[] = {
    {"revision", true,
     [](R& r, Element v) -> Result<void> {
       // Read through read_int64 rather than read_number, so the integer type the snapshot stores
       // is kept.
       TRY_ASSIGN(revision, json::read_int64(v));
       r.revision = revision;
       return {};
     }},
    {"date", true, [](R& r, Element v) { return text(r.date, v); }},
    {"payload", true, [](R& r, Element v) { return fill_history_payload(r.payload, v); }},
};

template <class R>
constexpr Field<R> benchmark_fields[] = {
    {"date", true, [](R& r, Element v) { return text(r.date, v); }},
    {"value", true, [](R& r, Element v) { return number(r.value, v); }},
};

template <class Holding>
Result<void> fill_holding(Holding& record, Element value) {
  // The expected text names the owning record even when filling views, so both read paths fail
  // with the same message.
  return read_fields(record, value, "struct HoldingInput", holding_fields<Holding>);
}

template <class Balance>
Result<void> fill_cash_balance(Balance& record, Element value) {
  return read_fields(record, value, "struct CashBalanceInput", cash_balance_fields<Balance>);
}

Result<void> fill_portfolio_payload(PortfolioPayload& record, Element value) {
  return read_fields(record, value, "struct PortfolioPayload", portfolio_payload_fields);
}

Result<void> fill_auth_session(AuthSession& record, Element value) {
  return read_fields(record, value, "struct AuthSession", auth_session_fields);
}

template <class Payload>
Result<void> fill_history_payload(Payload& record, Element value) {
  return read_fields(record, value, "struct PerformanceHistoryPayload",
                     history_payload_fields<Payload>);
}

template <class Snapshot>
Result<void> fill_snapshot(Snapshot& record, Element value) {
  return read_fields(record, value, "struct PerformanceHistorySnapshotDto",
                     snapshot_fields<Snapshot>);
}

template <class Point>
Result<void> fill_benchmark_point(Point& record, Element value) {
  return read_fields(record, value, "struct BenchmarkHistoryPointDto", benchmark_fields<Point>);
}

// Absent optional text is written as JSON null, which nullable_text turns back into an empty
// optional.
void optional_text(json::Writer& out, const std::optional<std::string>& text) {
  if (text) {
    out.string(*text);
  } else {
    out.null();
  }
}

template <class T>
void write_list(json::Writer& out, const std::vector<T>& items) {
  // Each element goes to the write overload for its type, so every listed type needs one.
  out.begin_array();
  for (const T& item : items) write(out, item);
  out.end_array();
}

}  // namespace

// Built once on first use from the build-time macro; every call returns the same string.
const std::string& client_tag() {
  static const std::string tag = TARNVELLE_CLIENT_TAG;
  return tag;
}

// ---- readers ----

Result<HoldingInput> read_holding_input(Element value) { return read_one(value, &fill_holding<HoldingInput>); }

Result<CashBalanceInput> read_cash_balance_input(Element value) {
  return read_one(value, &fill_cash_balance<CashBalanceInput>);
}

Result<PortfolioPayload> read_portfolio_payload(Element value) {
  PortfolioPayload payload;
  // Preset so that a payload without snapshot_source still names this client.
  payload.snapshot_source = client_tag();
  return read_one(value, &fill_portfolio_payload, std::move(payload));
}

Result<AuthSession> read_auth_session(Element value) { return read_one(value, &fill_auth_session); }

Result<PerformanceHistoryPayload> read_performance_history_payload(Element value) {
  return read_one(value, &fill_history_payload<PerformanceHistoryPayload>);
}

Result<PerformanceHistorySnapshotDto> read_performance_history_snapshot(Element value) {
  return read_one(value, &fill_snapshot<PerformanceHistorySnapshotDto>);
}

Result<BenchmarkHistoryPointDto> read_benchmark_point(Element value) {
  return read_one(value, &fill_benchmark_point<BenchmarkHistoryPointDto>);
}

Result<std::vector<HoldingInput>> read_holding_inputs(Element value) {
  return read_list(value, &fill_holding<HoldingInput>);
}

Result<std::vector<PerformanceHistorySnapshotDto>> read_performance_history_snapshots(
    Element value) {
  return read_list(value, &fill_snapshot<PerformanceHistorySnapshotDto>);
}

Result<std::vector<BenchmarkHistoryPointDto>> read_benchmark_points(Element value) {
  return read_list(value, &fill_benchmark_point<BenchmarkHistoryPointDto>);
}

Result<std::vector<PerformanceHistorySnapshotView>> read_performance_history_snapshot_views(
    Element value) {
  // Same table as the owning reader, instantiated for views; the resulting texts point into the
  // document that `value` belongs to.
  return read_list(value, &fill_snapshot<PerformanceHistorySnapshotView>);
}

Result<std::vector<BenchmarkHistoryPointView>> read_benchmark_point_views(Element value) {
  return read_list(value, &fill_benchmark_point<BenchmarkHistoryPointView>);
}

Result<std::vector<HoldingInputView>> read_holding_input_views(Element value) {
  return read_list(value, &fill_holding<HoldingInputView>);
}

// ---- writers ----

void write_fields(json::Writer& out, const HoldingInput& holding) {
  // Keys follow the holding table's order. id and day_change_percent are written as null when
  // absent, so the text reads back into the same record.
  out.key("id");
  optional_text(out, holding.id);
  out.key("market").string(holding.market);
  out.key("sector").string(holding.sector);
  out.key("sub_sector").string(holding.sub_sector);
  out.key("code").string(holding.code);
  out.key("currency").string(holding.currency);
  out.key("broker").string(holding.broker);
  out.key("average_price").number(holding.average_price);
  out.key("quantity").number(holding.quantity);
  out.key("current_price").number(holding.current_price);
  out.key("day_change_percent");
  if (holding.day_change_percent) {
    out.number(*holding.day_change_percent);
  } else {
    out.null();
  }
  out.key("fx_to_usd").number(holding.fx_to_usd);
  out.key("note").string(holding.note);
}

void write(json::Writer& out, const HoldingInput& holding) {
  out.begin_object();
  write_fields(out, holding);
  out.end_object();
}

void write_fields(json::Writer& out, const CashBalanceInput& balance) {
  out.key("id");
  optional_text(out, balance.id);
  out.key("broker").string(balance.broker);
  out.key("original_cash").number(balance.original_cash);
  out.key("currency").string(balance.currency);
  out.key("fx_to_usd").number(balance.fx_to_usd);
  out.key("note").string(balance.note);
}

void write(json::Writer& out, const CashBalanceInput& balance) {
  out.begin_object();
  write_fields(out, balance);
  out.end_object();
}

// The payload is only ever written as the body of a portfolio save, and that body always
// names this client, whatever the interface put into the field.
void write(json::Writer& out, const PortfolioPayload& payload) {
  out.begin_object();
  out.key("holdings");
  write_list(out, payload.holdings);
  out.key("cash_balances");
  write_list(out, payload.cash_balances);
  out.key("snapshot_source").string(client_tag());
  out.end_object();
}

void write(json::Writer& out, const AuthSession& session) {
  out.begin_object();
  out.key("access_token").string(session.access_token);
  out.key("name").string(session.name);
  out.key("email").string(session.email);
  out.key("picture").string(session.picture);
  out.end_object();
}

void write(json::Writer& out, const PerformanceHistoryPayload& payload) {
  out.begin_object();
  out.key("holdings");
  write_list(out, payload.holdings);
  out.key("cash_balances");
  write_list(out, payload.cash_balances);
  out.end_object();
}

void write(json::Writer& out, const PerformanceHistorySnapshotDto& snapshot) {
  out.begin_object();
  // Written as an integer, matching the int64 reader.
  out.key("revision").integer(snapshot.revision);
  out.key("date").string(snapshot.date);
  out.key("payload");
  write(out, snapshot.payload);
  out.end_object();
}

void write(json::Writer& out, const BenchmarkHistoryPointDto& point) {
  out.begin_object();
  out.key("date").string(point.date);
  out.key("value").number(point.value);
  out.end_object();
}

namespace {

// The holdings analysis, owning or as views.
template <class Position>
void write_position(json::Writer& out, const Position& position) {
  // One template serves owning and view positions. Unlike in the input records, id is written as
  // text and never as null.
  out.begin_object();
  out.key("id").string(position.id);
  out.key("market").string(position.market);
  out.key("sector").string(position.sector);
  out.key("sub_sector").string(position.sub_sector);
  out.key("code").string(position.code);
  out.key("currency").string(position.currency);
  out.key("broker").string(position.broker);
  out.key("average_price").number(position.average_price);
  out.key("quantity").number(position.quantity);
  out.key("current_price").number(position.current_price);
  out.key("fx_to_usd").number(position.fx_to_usd);
  out.key("bought_cost_usd").number(position.bought_cost_usd);
  out.key("market_value_usd").number(position.market_value_usd);
  out.key("net_usd").number(position.net_usd);
  out.key("return_percent").number(position.return_percent);
  out.key("hold_percent").number(position.hold_percent);
  out.end_object();
}

template <class Group>
void write_allocation(json::Writer& out, const Group& allocation) {
  out.begin_object();
  out.key("label").string(allocation.label);
  out.key("value_usd").number(allocation.value_usd);
  out.key("percentage").number(allocation.percentage);
  out.end_object();
}

template <class Summary>
void write_summary(json::Writer& out, const Summary& summary) {
  // About 330 bytes of names and numbers per position, plus its texts.
  std::size_t estimate = 512;
  // Example: two positions whose seven texts total 20 bytes each give 512 + 2 x (330 + 20) = 1212
  // bytes.
  for (const auto& p : summary.positions) {
    estimate += 330 + p.id.size() + p.market.size() + p.sector.size() + p.sub_sector.size() +
                p.code.size() + p.currency.size() + p.broker.size();
  }
  out.reserve(estimate);
  out.begin_object();
  out.key("total_market_value_usd").number(summary.total_market_value_usd);
  out.key("total_bought_cost_usd").number(summary.total_bought_cost_usd);
  out.key("total_net_usd").number(summary.total_net_usd);
  out.key("total_return_percent").number(summary.total_return_percent);
  out.key("positions");
  write_list(out, summary.positions);
  out.key("by_market");
  write_list(out, summary.by_market);
  out.key("by_sector");
  write_list(out, summary.by_sector);
  out.key("by_broker");
  write_list(out, summary.by_broker);
  out.end_object();
}

}  // namespace

// Thin overloads that let write_list and other callers reach the matching template for owning or
// view types.
void write(json::Writer& out, const SummaryPosition& position) { write_position(out, position); }
void write(json::Writer& out, const SummaryPositionView& position) { write_position(out, position); }
void write(json::Writer& out, const Allocation& allocation) { write_allocation(out, allocation); }
void write(json::Writer& out, const AllocationView& allocation) { write_allocation(out, allocation); }
void write(json::Writer& out, const LocalSummary& summary) { write_summary(out, summary); }
void write(json::Writer& out, const LocalSummaryView& summary) { write_summary(out, summary); }

void write(json::Writer& out, const PerformancePoint& point) {
  out.begin_object();
  out.key("date").string(point.date);
  out.key("value_percent").number(point.value_percent);
  out.end_object();
}

void write(json::Writer& out, const PerformanceResponse& response) {
  // Allows about 64 bytes per point plus 32 for the frame; for 250 account and 250 spx points this
  // reserves 64 x 500 + 32 = 32032.
  out.reserve(64 * (response.account.size() + response.spx.size()) + 32);
  out.begin_object();
  out.key("account");
  write_list(out, response.account);
  out.key("spx");
  write_list(out, response.spx);
  out.end_object();
}

}  // namespace tarnvelle
