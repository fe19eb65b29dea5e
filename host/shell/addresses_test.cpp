/*
 * Table-driven checks of the address helpers: scheme reading and lower-casing, the boundary after
 * the app origin, the allowed opener patterns with their one shared refusal text, and deep-link
 * filtering that keeps order and original case.
 */
#include "host/shell/addresses.h"

#include <gtest/gtest.h>

namespace tarnvelle {
namespace {

TEST(SchemeOf, ReadsTheSchemeLowerCased) {
  struct Case { const char* address; const char* scheme; };
  // "web+app.x-1" shows that '+', '.', '-' and digits are accepted after the first letter. A
  // leading space, a leading digit, a slash or an inner space gives empty.
  const Case cases[] = {
      {"https://example.com/", "https"},
      {"HTTP://EXAMPLE.COM", "http"},
      {"mailto:someone@example.com", "mailto"},
      {"web+app.x-1:thing", "web+app.x-1"},
      {"tarnvelle://oauth/callback?code=x", "tarnvelle"},
      {"", ""},
      {"no scheme here", ""},
      {" https://leading.space", ""},
      {"1http://digit.first", ""},
      {"/relative/path", ""},
      {"ht tp://space.in.scheme", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scheme_of(c.address), c.scheme) << c.address;
}

TEST(IsAppAddress, AcceptsOnlyTheAppOrigin) {
  EXPECT_TRUE(is_app_address("tarnvelle-app://app"));
  EXPECT_TRUE(is_app_address("tarnvelle-app://app/"));
  EXPECT_TRUE(is_app_address("tarnvelle-app://app/index.html?x=1#y"));
  EXPECT_TRUE(is_app_address("tarnvelle-app://app?x"));
  // Hosts that merely start with "app", and authorities with userinfo or a port, all fail the
  // boundary check after the origin.
  EXPECT_FALSE(is_app_address("tarnvelle-app://app.example.com/"));
  EXPECT_FALSE(is_app_address("tarnvelle-app://apple/"));
  EXPECT_FALSE(is_app_address("tarnvelle-app://app@evil/"));
  EXPECT_FALSE(is_app_address("tarnvelle-app://app:80/"));
  // The app origin counts only as a prefix, so one appearing later in the string does not make an
  // app address.
  EXPECT_FALSE(is_app_address("http://tarnvelle-app://app/"));
  EXPECT_FALSE(is_app_address("about:blank"));
  EXPECT_FALSE(is_app_address(""));
}

TEST(CheckOpenableAddress, AllowsOnlyWebMailAndPhoneAddresses) {
  for (const char* allowed : {"http://127.0.0.1:1/x", "https://example.com/a?b=c", "HTTPS://X.Y",
                              "Http://x", "mailto:a@example.com", "MAILTO:b@example.com",
                              "tel:+15551234", "TeL:1", "http://"}) {
    EXPECT_TRUE(check_openable_address(allowed)) << allowed;
  }
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "tarnvelle://oauth",
                              "data:text/html,x", "ftp://example.com", "", "example.com",
                              " https://leading.space", "https://example.com/\nline",
                              "smb://share/x", "http:foo", "https:/x", "HTTPS:x", "http:",
                              "https", "mailto", "tel", "http//x", "httpx://y"}) {
    auto result = check_openable_address(refused);
    ASSERT_FALSE(result) << refused;
    EXPECT_EQ(result.error(),
              "Only http, https, mailto and tel addresses can be opened outside Tarnvelle.");
  }
}

TEST(DeepLinkAddresses, KeepsTarnvelleAddressesInOrder) {
  const std::vector<std::string> arguments = {
      "--automation",
      "tarnvelle://oauth/callback?code=x",
      "https://example.com/",
      "TARNVELLE://oauth/callback?error=denied",
      "tarnvelle:no-slashes",
      "tarnvelle-app://app/",
      "tarnvelle://bad\xff" "utf8",
      "tarnvelle://",
  };
  EXPECT_EQ(deep_link_addresses(arguments),
            (std::vector<std::string>{"tarnvelle://oauth/callback?code=x",
                                      "TARNVELLE://oauth/callback?error=denied", "tarnvelle://"}));
  // No arguments give no addresses.
  EXPECT_TRUE(deep_link_addresses({}).empty());
}

}  // namespace
}  // namespace tarnvelle
