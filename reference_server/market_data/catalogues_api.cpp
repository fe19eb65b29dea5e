// The catalogues the app offers for choice: currencies with their rates, languages and
// GICS classifications.
#include "base/json_writer.h"
#include "reference_server/api.h"
#include "reference_server/market_data/catalogues.h"

namespace tarnvelle::server {

// The rates are looked up for today's day text, so each is the source's last rate on or before
// today. The array keeps the catalogue's order, leaving out currencies the source cannot price.
Reply Api::get_currencies() {
  const std::string day = today();
  json::Writer out;
  out.begin_array();
  for (const auto& currency : currencies()) {
    auto rate = market_.fx_to_usd(std::string(currency.code), day);
    if (!rate) continue;  // a currency without a rate cannot be offered for reporting
    out.begin_object()
        .key("code").string(currency.code)
        .key("name").string(currency.name)
        .key("symbol").string(currency.symbol)
        .key("flag").string(currency.flag)
        .key("fx_to_usd").number(*rate)
        .end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

// Every language of the fixed catalogue is emitted in its order; no market data is consulted, so
// the reply depends only on the catalogue.
Reply Api::get_languages() {
  json::Writer out;
  out.begin_array();
  for (const auto& language : languages()) {
    out.begin_object()
        .key("code").string(language.code)
        .key("name").string(language.name)
        .key("native_name").string(language.native_name)
        .key("locale").string(language.locale)
        .key("flag").string(language.flag)
        .end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

// One object per sector and sub-industry pair, so a sector name appears once for each of its
// sub-industries.
Reply Api::get_gics_classifications() {
  json::Writer out;
  out.begin_array();
  for (const auto& entry : gics_classifications()) {
    out.begin_object()
        .key("sector_name").string(entry.sector)
        .key("sub_industry_name").string(entry.sub_industry)
        .end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

}  // namespace tarnvelle::server
