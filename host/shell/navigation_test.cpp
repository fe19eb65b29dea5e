/*
 * Walks a table of addresses and navigation kinds through decide_navigation. It covers accepted
 * app and about addresses, a look-alike host, other schemes and new windows.
 */
#include "host/shell/navigation.h"

#include <gtest/gtest.h>

namespace tarnvelle {
namespace {

TEST(DecideNavigation, TheViewStaysOnTheAppAndOpensNoWindow) {
  using enum NavigationDecision;
  using enum NavigationKind;
  struct Case {
    const char* address;
    NavigationKind kind;
    NavigationDecision expected;
  };
  const Case cases[] = {
      {"tarnvelle-app://app/", InView, Load},
      {"tarnvelle-app://app", InView, Load},
      {"tarnvelle-app://app/index.html?x=1#y", InView, Load},
      {"about:blank", InView, Load},
      {"about:srcdoc", InView, Load},
      {"tarnvelle-app://app.example/", InView, Refuse},
      {"https://example.com/", InView, Refuse},
      {"http://127.0.0.1:1/elsewhere", InView, Refuse},
      {"mailto:someone@example.com", InView, Refuse},
      {"file:///etc/passwd", InView, Refuse},
      {"javascript:alert(1)", InView, Refuse},
      {"data:text/html,x", InView, Refuse},
      {"about:config", InView, Refuse},
      {"", InView, Refuse},
      {"tarnvelle-app://app/", NewWindow, Refuse},
      {"about:blank", NewWindow, Refuse},
      {"https://example.com/", NewWindow, Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(c.address, c.kind), c.expected)
        << c.address << (c.kind == NewWindow ? " (new window)" : "");
  }
}

}  // namespace
}  // namespace tarnvelle
