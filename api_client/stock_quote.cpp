/*
 * Completes a quote reply: it parses the reply and refuses it without a numeric price. The reply
 * is returned byte for byte when change_percent is already numeric or previous_close is missing,
 * not a number, or not positive; otherwise the change is computed and the object is rebuilt.
 */
#include "api_client/stock_quote.h"

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace tarnvelle {

Result<std::string> complete_stock_quote(std::string_view reply_json) {
  simdjson::dom::parser parser;
  TRY_ASSIGN(reply, json::parse(parser, reply_json));
  const auto price = json::member(reply, "price");
  if (!price || !price->is_number()) return fail(std::string(kNoPriceText));

  const auto change = json::member(reply, "change_percent");
  const auto previous = json::member(reply, "previous_close");
  if ((change && change->is_number()) || !previous || !previous->is_number()) {
    return std::string(reply_json);
  }
  const double close = json::read_number(*previous).value();
  // A previous_close of 0 or below returns the reply as it is, which also avoids dividing by zero.
  if (!(close > 0)) return std::string(reply_json);
  // For price 10 and previous close 8: (10 - 8) / 8 * 100 = 25.
  const double change_percent = (json::read_number(*price).value() - close) / close * 100;

  // Rebuilt member by member; a non-numeric change_percent is replaced where it stood.
  json::Writer out;
  out.begin_object();
  for (auto [key, value] : json::Object(reply)) {
    out.key(key);
    if (key == "change_percent") {
      out.number(change_percent);
    } else {
      out.raw(json::to_text(value));
    }
  }
  // When the member was absent it is appended at the end; when present, the loop has already
  // replaced it where it stood.
  if (!change) out.key("change_percent").number(change_percent);
  out.end_object();
  return out.take();
}

}  // namespace tarnvelle
