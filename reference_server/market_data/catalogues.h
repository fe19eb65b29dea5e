#pragma once
// Fixed reference data the service hands out: languages, currency descriptions, the
// shared brokerage list and the GICS sectors with their sub-industries.

#include <span>
#include <string_view>

namespace tarnvelle::server {

struct LanguageEntry {
  std::string_view code, name, native_name, locale, flag;
};

struct CurrencyEntry {
  std::string_view code, name, symbol, flag;
  double demo_fx_to_usd;  // the demo source's base rate
};

struct GicsEntry {
  std::string_view sector, sub_industry;
};

struct SharedBrokerage {
  std::string_view id, name;
};

std::span<const LanguageEntry> languages();
std::span<const CurrencyEntry> currencies();
std::span<const GicsEntry> gics_classifications();
std::span<const SharedBrokerage> shared_brokerages();

}  // namespace tarnvelle::server
