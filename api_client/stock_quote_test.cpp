/*
 * Tests when change_percent is added, replaced or left alone, and that a reply without a numeric
 * price fails with the fixed text. The expected outputs also fix the formatting: unchanged replies
 * keep their original spacing, while rebuilt replies are compact.
 */
#include <gtest/gtest.h>

#include "api_client/stock_quote.h"

namespace tarnvelle {
namespace {

TEST(StockQuote, ChangePercentIsAddedOnlyWhenMissingAndDerivable) {
  // The 1e308 case overflows the division to infinity, which the writer emits as null. With
  // duplicate members, the last one decides, and every copy of change_percent is replaced.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"price":10,"previous_close":8})", R"({"price":10,"previous_close":8,"change_percent":25})"},
      {R"({"price":10,"change_percent":null,"previous_close":8})",
       R"({"price":10,"change_percent":25,"previous_close":8})"},
      {R"({"price":10,"change_percent":"1.5","previous_close":8})",
       R"({"price":10,"change_percent":25,"previous_close":8})"},
      {R"({"price":10, "previous_close":0})", R"({"price":10, "previous_close":0})"},
      {R"({"price":10,"previous_close":-2})", R"({"price":10,"previous_close":-2})"},
      {R"({"price":10,"previous_close":"8"})", R"({"price":10,"previous_close":"8"})"},
      {R"({"price":10,"change_percent":3,"previous_close":8})",
       R"({"price":10,"change_percent":3,"previous_close":8})"},
      {R"({"price":9.5, "name":"Apple"})", R"({"price":9.5, "name":"Apple"})"},
      {R"({"price":1e308,"previous_close":1e-308,"symbol":"X"})",
       R"({"price":1e+308,"previous_close":1e-308,"symbol":"X","change_percent":null})"},
      {R"({"symbol":"A\"B","price":3,"previous_close":2,"nested":{"a":[1,2]}})",
       R"({"symbol":"A\"B","price":3,"previous_close":2,"nested":{"a":[1,2]},"change_percent":50})"},
      // Duplicate members count as the page's JSON.parse counts them: the last one.
      {R"({"price":4,"price":10,"previous_close":8})", R"({"price":4,"price":10,"previous_close":8,"change_percent":25})"},
      {R"({"price":"4","price":10,"previous_close":9,"previous_close":8})",
       R"({"price":"4","price":10,"previous_close":9,"previous_close":8,"change_percent":25})"},
      {R"({"price":10,"change_percent":3,"change_percent":null,"previous_close":8})",
       R"({"price":10,"change_percent":25,"change_percent":25,"previous_close":8})"},
      {R"({"price":10,"change_percent":null,"change_percent":3,"previous_close":8})",
       R"({"price":10,"change_percent":null,"change_percent":3,"previous_close":8})"},
  };
  // ASSERT stops at the first case that fails outright, printing its reply and error text.
  for (const auto& [reply, expected] : cases) {
    auto completed = complete_stock_quote(reply);
    ASSERT_TRUE(completed.ok()) << reply << ": " << completed.error();
    EXPECT_EQ(*completed, expected) << reply;
  }
}

TEST(StockQuote, ReplyWithoutNumericPriceFails) {
  // These cover a price that is text or null, a null price after a number, a missing price, and
  // roots that are not objects: null, an array, a string and a bare number.
  for (const char* reply : {R"({"price":"10"})", R"({"price":null})", R"({"price":10,"price":null})", R"({"close":10})", "null",
                            "[10]", R"("10")", "10"}) {
    auto completed = complete_stock_quote(reply);
    ASSERT_FALSE(completed.ok()) << reply;
    EXPECT_EQ(completed.error(), "The market data service did not return a price.");
  }
}

}  // namespace
}  // namespace tarnvelle
