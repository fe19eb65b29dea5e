/*
 * Tests the base URL rules case by case, the CA file check, the choice between environment and
 * build values, and the splitting into origin and host. The environment test sets and removes real
 * variables of the test process, so its steps depend on running in order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "api_client/service_settings.h"

namespace tarnvelle {
namespace {

TEST(ServiceSettings, BaseUrlRules) {
  struct Case {
    const char* url;
    bool accepted;
  };
  // Each refused case is expected to fail one specific rule; loopback look-alikes such as
  // "127.0.0.1.evil.example" and "[::2]" must fail the http rule.
  const Case cases[] = {
      {"https://api.tarnvelle.example", true},
      {"https://api.tarnvelle.example:8443", true},
      {"http://127.0.0.1:8787", true},
      {"http://127.8.9.10", true},
      {"http://localhost:3000", true},
      {"http://LOCALHOST:3000", true},
      {"http://[::1]:8787", true},
      {"https://[2001:db8::1]", true},
      {"http://api.tarnvelle.example", false},   // plain http off the machine
      {"http://128.0.0.1", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://localhost.evil.example", false},
      {"http://[::2]", false},
      {"https://api.tarnvelle.example/", false},  // trailing slash
      {"https://api.tarnvelle.example/v1", false},
      {"https://api.tarnvelle.example?x=1", false},
      {"https://api.tarnvelle.example#top", false},
      {"https://user:pw@api.tarnvelle.example", false},
      {"https://", false},
      {"https://:443", false},
      {"https://api.tarnvelle.example:0", false},
      {"https://api.tarnvelle.example:65536", false},
      {"https://api.tarnvelle.example:12a", false},
      {"https://bad host", false},
      {"ftp://127.0.0.1", false},
      {"file:///etc/passwd", false},
      {"api.tarnvelle.example", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto settings = validate_service_settings(c.url, "");
    EXPECT_EQ(settings.ok(), c.accepted);
    if (settings.ok()) {
      // An accepted URL must come back unchanged, with no lowering or rewriting.
      EXPECT_EQ(settings->base_url, c.url);
    } else {
      // rfind with position 0 returning 0 means the error starts with this prefix.
      EXPECT_EQ(settings.error().rfind("The service base URL (TARNVELLE_API_BASE_URL) is not usable: ", 0), 0u);
      // The user-info case carries "pw"; the message must not repeat any part of the value.
      EXPECT_EQ(settings.error().find("pw"), std::string::npos) << "the value is never repeated";
    }
  }
}

TEST(ServiceSettings, UnreadableCaFileStopsTheStart) {
  auto settings = validate_service_settings("https://example.com", "/nonexistent/tarnvelle-ca.pem");
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "The extra CA file (TARNVELLE_CA_FILE) cannot be read.");
}

// Sets (or, without a value, removes) a variable of this process.
void set_variable(const char* name, const char* value = nullptr) {
#ifdef _WIN32
  // _putenv_s removes the variable when given an empty value, so one call serves both uses.
  _putenv_s(name, value ? value : "");  // an empty value removes it
#else
  value ? setenv(name, value, 1) : unsetenv(name);
#endif
}

TEST(ServiceSettings, EnvironmentOverridesTheBuildValue) {
  set_variable("TARNVELLE_API_BASE_URL", "https://svc.example:9443");
  // Removed so the check that ca_file is empty does not depend on the machine's environment.
  set_variable("TARNVELLE_CA_FILE");
  auto overridden = service_settings_from_environment();
  ASSERT_TRUE(overridden.ok()) << overridden.error();
  EXPECT_EQ(overridden->base_url, "https://svc.example:9443");
  EXPECT_EQ(overridden->ca_file, "");

  // A non-loopback http override must fail, not fall back to the build value.
  set_variable("TARNVELLE_API_BASE_URL", "http://svc.example");
  EXPECT_FALSE(service_settings_from_environment().ok());
  // With the variable removed, the build's value is used and must pass the same validation.
  set_variable("TARNVELLE_API_BASE_URL");
  EXPECT_TRUE(service_settings_from_environment().ok()) << "the build's own value is usable";
}

TEST(ServiceSettings, OriginAndHost) {
  EXPECT_EQ(origin_of("https://api.example:8443"), "https://api.example:8443");
  EXPECT_EQ(origin_of("https://api.example/path?q"), "https://api.example");
  EXPECT_EQ(host_of("http://[::1]:8787"), "[::1]");
  EXPECT_EQ(host_of("http://127.0.0.1:8787"), "127.0.0.1");
  EXPECT_EQ(host_of("https://api.example"), "api.example");
}

}  // namespace
}  // namespace tarnvelle
