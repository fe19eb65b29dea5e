/*
 * Pins the exact text of the injected scripts. It also checks that host values which try to end
 * their string literal stay quoted inside it.
 */
#include "host/shell/page_scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnvelle {
namespace {

TEST(HostSettingsScript, QuotesTheValuesAsJson) {
  EXPECT_EQ(host_settings_script("http://127.0.0.1:8787", "desktop-linux"),
            R"(window.__TARNVELLE__ = Object.freeze({"apiBaseUrl":"http://127.0.0.1:8787","clientTag":"desktop-linux"});)");
  // The quote in the crafted base URL comes out escaped, so the text cannot close the object and
  // run alert.
  EXPECT_EQ(host_settings_script("x\"});alert(1);//", "t"),
            R"(window.__TARNVELLE__ = Object.freeze({"apiBaseUrl":"x\"});alert(1);//","clientTag":"t"});)");
}

TEST(PageBridgeScript, DefinesOneFrozenPostAroundTheEnginesSend) {
  EXPECT_EQ(page_bridge_script("(text) => engine.send(text)"),
            "(() => {\n"
            "  const send = (text) => engine.send(text);\n"
            "  const post = (text) => new Promise((resolve) => resolve(send(String(text))));\n"
            "  Object.defineProperty(window, 'tarnvelleHost', {\n"
            "    value: Object.freeze({ post }), writable: false, configurable: false, enumerable: false,\n"
            "  });\n"
            "})();");
}

// The link-click script must reach the host only through window.tarnvelleHost with the open_url
// command. Neither script may contain the text webkit.
TEST(PortablePageScripts, ReachTheHostOnlyThroughThePageBridge) {
  const std::string link_click(link_click_script());
  EXPECT_EQ(link_click.find("webkit"), std::string::npos);
  EXPECT_NE(link_click.find("window.tarnvelleHost"), std::string::npos);
  EXPECT_NE(link_click.find("cmd: '" + std::string(kOpenUrlCommand) + "'"), std::string::npos);
  EXPECT_EQ(page_bridge_script("send").find("webkit"), std::string::npos);
}

TEST(DeepLinkEventScript, CarriesTheAddressesAsOneJsonList) {
  // Each address becomes one JSON string in the detail list. A quote, a backslash or a newline
  // inside an address comes out escaped, as the second check shows.
  EXPECT_EQ(deep_link_event_script({"tarnvelle://oauth/callback?code=x"}),
            R"(window.dispatchEvent(new CustomEvent('tarnvelle-deep-link', { detail: ["tarnvelle://oauth/callback?code=x"] }));)");
  // A crafted address stays inside its string.
  EXPECT_EQ(deep_link_event_script({"tarnvelle://a\"]});alert(1);//", "tarnvelle://b\\\n"}),
            R"(window.dispatchEvent(new CustomEvent('tarnvelle-deep-link', { detail: ["tarnvelle://a\"]});alert(1);//","tarnvelle://b\\\n"] }));)");
}

}  // namespace
}  // namespace tarnvelle
