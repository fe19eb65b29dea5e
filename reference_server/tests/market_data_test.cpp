// The CSV market data folder: parsing, look-ups on or before a day, and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reference_server/common/crypto.h"
#include "reference_server/market_data/market_data.h"

namespace tarnvelle::server {
namespace {

// Gives each test a fresh folder named with a random uuid under the temp directory, removed after
// the test, so runs never see each other's files.
class CsvFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tarnvelle-csv-" + random_uuid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any load.
    std::ofstream(dir_ / name) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(CsvFolder, ReadsClosesRatesIndexAndClassifications) {
  // The rows differ on purpose: two AAPL rows omit the currency column, one is lowercase with a
  // CRLF ending, and 0700 gives HKD; the checks below show symbol and market matched without case
  // and a missing currency read as USD.
  write("closes.csv",
        "symbol,market,date,close,currency\n"
        "AAPL,US,2024-06-03,190.5\n"
        "aapl,us,2024-06-04,192\r\n"
        "AAPL,US,2024-06-06,189\n"
        "0700,HK,2024-06-04,370,HKD\n");
  write("fx.csv", "currency,date,fx_to_usd\nHKD,2024-06-01,0.128\nHKD,2024-06-05,0.1285\n");
  write("spx.csv", "date,close\n2024-06-03,5283.4\n2024-06-04,5291.3\n");
  write("classifications.csv",
        "symbol,market,sector,sub_industry\n"
        "AAPL,US,Information Technology,\"Technology Hardware, Storage & Peripherals\"\n");
  auto loaded = load_csv_market_data(dir_.string());
  ASSERT_TRUE(loaded) << loaded.error();
  const MarketData& data = **loaded;
  EXPECT_EQ(data.source(), "csv");

  // 2024-06-05 has no row, so the quote falls back to the latest close on or before it: 2024-06-04
  // at 192, with the earlier row's 190.5 as previous_close.
  auto quote = data.quote("AAPL", "US", "2024-06-05");
  ASSERT_TRUE(quote);
  EXPECT_EQ(quote->price, 192);
  EXPECT_EQ(quote->day, "2024-06-04");
  EXPECT_EQ(*quote->previous_close, 190.5);
  EXPECT_EQ(quote->currency, "USD");
  // 2024-06-03 is the first row, so there is no previous close; 2024-06-02 precedes every row, so
  // there is no quote at all.
  auto first = data.quote("AAPL", "US", "2024-06-03");
  EXPECT_FALSE(first->previous_close);
  EXPECT_FALSE(data.quote("AAPL", "US", "2024-06-02"));
  EXPECT_FALSE(data.quote("MSFT", "US", "2024-06-05"));
  EXPECT_EQ(data.quote("0700", "HK", "2024-06-05")->currency, "HKD");

  // Both ends are inclusive: the rows for 06-04 and 06-06 give 2, and the 06-03 row is outside.
  EXPECT_EQ(data.closes("AAPL", "US", "2024-06-04", "2024-06-06").size(), 2u);
  // Rates fall back the same way: 06-04 uses the 06-01 rate 0.128, 06-05 its own 0.1285; USD is 1
  // with no row, and a day before the first rate gives nothing.
  EXPECT_EQ(*data.fx_to_usd("HKD", "2024-06-04"), 0.128);
  EXPECT_EQ(*data.fx_to_usd("HKD", "2024-06-05"), 0.1285);
  EXPECT_EQ(*data.fx_to_usd("USD", "2024-06-05"), 1);
  EXPECT_FALSE(data.fx_to_usd("HKD", "2024-05-31"));
  EXPECT_FALSE(data.fx_to_usd("EUR", "2024-06-05"));
  EXPECT_EQ(data.benchmark("2024-06-04", "2024-06-30").size(), 1u);
  // Lowercase keys still match, and the quoted field keeps its inner comma.
  auto classification = data.classification("aapl", "us");
  ASSERT_TRUE(classification);
  EXPECT_EQ(classification->sub_industry, "Technology Hardware, Storage & Peripherals");
}

TEST_F(CsvFolder, RefusesBadRowsAndMissingFolders) {
  write("closes.csv", "symbol,market,date,close\nAAPL,US,2024-06-03,190\nAAPL,US,03/06/2024,191\n");
  auto loaded = load_csv_market_data(dir_.string());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Market data file closes.csv line 3 is not valid.");
  EXPECT_FALSE(load_csv_market_data((dir_ / "missing").string()));
}

// Demo data is generated: a Saturday falls back to Friday at the same price, a Monday-to-Sunday
// week yields five closes and five benchmark points, unknown symbols still get positive prices,
// and any symbol gets a classification.
TEST(DemoMarketData, IsStableAndOnlyTradesOnWeekdays) {
  auto demo = make_demo_market_data();
  EXPECT_EQ(demo->source(), "demo");
  auto saturday = demo->quote("AAPL", "US", "2024-06-08");
  EXPECT_EQ(saturday->day, "2024-06-07");
  EXPECT_EQ(saturday->price, demo->quote("AAPL", "US", "2024-06-07")->price);
  EXPECT_EQ(demo->closes("AAPL", "US", "2024-06-03", "2024-06-09").size(), 5u);
  EXPECT_EQ(demo->benchmark("2024-06-03", "2024-06-09").size(), 5u);
  for (const auto& close : demo->closes("ZZZ", "KR", "2020-01-01", "2024-12-31")) {
    EXPECT_GT(close.close, 0);
  }
  EXPECT_FALSE(demo->fx_to_usd("XXX", "2024-06-03"));
  EXPECT_TRUE(demo->classification("ANY", "US"));
}

}  // namespace
}  // namespace tarnvelle::server
