// Market data of one symbol: its latest quote and its classification.
#include "base/json_writer.h"
#include "reference_server/api.h"
#include "reference_server/common/text.h"

namespace tarnvelle::server {

namespace {
Result<std::pair<std::string, std::string>> symbol_and_market(const std::string& symbol,
                                                               const std::string& market) {
  // Trimmed and upper-cased before the length checks, so " aapl " becomes AAPL and surrounding
  // spaces don't count toward the 32 and 16 character limits.
  const std::string s = upper(trim(symbol)), m = upper(trim(market));
  if (s.empty() || s.size() > 32) return fail("Enter a ticker symbol.");
  if (m.empty() || m.size() > 16) return fail("Choose a market.");
  return std::make_pair(s, m);
}
}  // namespace

Reply Api::get_quote(const std::string& symbol, const std::string& market) {
  auto wanted = symbol_and_market(symbol, market);
  if (!wanted) return error_reply(400, wanted.error());
  // today() sets the day, so the source returns its last close on or before today, and the reply's
  // date may be earlier than today.
  auto quote = market_.quote(wanted->first, wanted->second, today());
  if (!quote) return error_reply(404, "No price is available for this symbol.");
  json::Writer out;
  out.begin_object()
      .key("symbol").string(quote->symbol)
      .key("market").string(quote->market)
      .key("price").number(quote->price)
      .key("previous_close");
  // The previous_close key is always present; it is null when the source has no earlier close.
  if (quote->previous_close) out.number(*quote->previous_close);
  else out.null();
  // change_percent is left out unless the previous close is positive, which avoids a division by
  // zero. For example, a price of 105 after 100 gives 5.
  if (quote->previous_close && *quote->previous_close > 0) {
    out.key("change_percent").number((quote->price - *quote->previous_close) / *quote->previous_close * 100);
  }
  out.key("currency").string(quote->currency)
      .key("date").string(quote->day)
      .key("source").string(market_.source())
      .end_object();
  return json_reply(out.take());
}

Reply Api::get_classification(const std::string& symbol, const std::string& market) {
  auto wanted = symbol_and_market(symbol, market);
  if (!wanted) return error_reply(400, wanted.error());
  auto found = market_.classification(wanted->first, wanted->second);
  if (!found) return error_reply(404, "No classification is known for this symbol.");
  json::Writer out;
  // Sector and sub-industry are each written under two key names carrying the same value.
  out.begin_object()
      .key("symbol").string(wanted->first)
      .key("market").string(wanted->second)
      .key("sector").string(found->sector)
      .key("sector_name").string(found->sector)
      .key("sub_sector").string(found->sub_industry)
      .key("sub_industry_name").string(found->sub_industry)
      .key("source").string(market_.source())
      .end_object();
  return json_reply(out.take());
}

}  // namespace tarnvelle::server
