/*
 * Tests that address lists wait until the interface has loaded, arrive in order with empty lists
 * dropped, and wait again after page_started.
 */
#include "host/shell/deep_link_queue.h"

#include <gtest/gtest.h>

namespace tarnvelle {
namespace {

using Lists = std::vector<std::vector<std::string>>;

TEST(DeepLinkQueue, HoldsAddressesUntilTheInterfaceHasLoaded) {
  Lists shown;
  DeepLinkQueue queue([&](const std::vector<std::string>& addresses) { shown.push_back(addresses); });
  queue.deliver({"tarnvelle://a"});
  // The empty list is dropped, so two lists, not three, reach the page when it loads.
  queue.deliver({});
  queue.deliver({"tarnvelle://b", "tarnvelle://c"});
  EXPECT_TRUE(shown.empty());
  queue.page_loaded(false);  // another page: still waiting
  EXPECT_TRUE(shown.empty());
  queue.page_loaded(true);
  EXPECT_EQ(shown, (Lists{{"tarnvelle://a"}, {"tarnvelle://b", "tarnvelle://c"}}));
  queue.deliver({"tarnvelle://d"});
  EXPECT_EQ(shown.back(), (std::vector<std::string>{"tarnvelle://d"}));
  // Three lists in all: the two replayed on load, plus the one delivered afterwards, which went
  // straight through.
  EXPECT_EQ(shown.size(), 3u);
}

TEST(DeepLinkQueue, AReloadMakesLaterAddressesWaitAgain) {
  Lists shown;
  DeepLinkQueue queue([&](const std::vector<std::string>& addresses) { shown.push_back(addresses); });
  queue.page_loaded(true);
  queue.page_started();
  queue.deliver({"tarnvelle://a"});
  EXPECT_TRUE(shown.empty());
  queue.page_loaded(true);
  EXPECT_EQ(shown, (Lists{{"tarnvelle://a"}}));
  // The previous load emptied the queue, so this second load shows nothing more.
  queue.page_loaded(true);  // nothing is shown twice
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace tarnvelle
