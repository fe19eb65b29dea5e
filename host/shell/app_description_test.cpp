/*
 * Tests the content policy text, the embedded asset lookup and the assembled description. They use
 * a three-file fixture of one document, one script and one style sheet.
 */
#include "host/shell/app_description.h"

#include <gtest/gtest.h>

#include "host/shell/content_policy.h"

namespace tarnvelle {
namespace {

// The only document is "/index.html"; the two asset paths are what for_path answers directly.
const EmbeddedFile kFiles[] = {
    {"/index.html", "text/html", "<!doctype html>"},
    {"/assets/index-abc.js", "text/javascript", "export {};"},
    {"/assets/index-def.css", "text/css", "body{}"},
};

TEST(ContentPolicy, ListsTheDirectivesInOrder) {
  // The whole policy is compared as one string, so any change in directive order, spacing or
  // sources fails this test.
  EXPECT_EQ(content_policy("tarnvelle-app://app", "http://127.0.0.1:8787"),
            "default-src 'self'; "
            "img-src 'self' tarnvelle-app://app https://lh3.googleusercontent.com "
            "https://*.googleusercontent.com data:; "
            "style-src 'self' 'unsafe-inline'; "
            "connect-src tarnvelle-app://app http://127.0.0.1:8787; "
            "font-src 'self' data:");
}

TEST(ContentPolicy, AnOriginThatCouldAddDirectivesIsLeftOut) {
  // Each origin is empty or carries a ';', a space or a comma that could add a directive or
  // source. The policy must then end connect-src right after the app origin.
  for (const char* origin : {"", "http://x; script-src *", "http://x 'unsafe-eval'", "http://x,y"}) {
    EXPECT_NE(content_policy("tarnvelle-app://app", origin).find("connect-src tarnvelle-app://app; "),
              std::string::npos)
        << origin;
  }
}

TEST(InterfaceAssets, AnswersAssetsByPathAndEverythingElseWithTheDocument) {
  auto assets = InterfaceAssets::from(kFiles);
  ASSERT_TRUE(assets);
  EXPECT_EQ(assets->for_path("/assets/index-abc.js").bytes, "export {};");
  EXPECT_EQ(assets->for_path("/assets/index-def.css").content_type, "text/css");
  // Any path that is not exactly an asset falls back to the document: the root, unknown routes, a
  // trailing slash, the empty path and a case-changed asset path.
  for (const char* other : {"/", "/index.html", "/login", "/assets/", "/assets/missing.js",
                            "/assets/index-abc.js/", "", "/ASSETS/INDEX-ABC.JS"}) {
    const EmbeddedFile& file = assets->for_path(other);
    EXPECT_TRUE(assets->is_document(file)) << other;
    EXPECT_EQ(file.content_type, "text/html") << other;
  }
}

TEST(InterfaceAssets, NeedsADocument) {
  // With no "/index.html" among the files, building the assets fails with that text.
  const EmbeddedFile only_script[] = {{"/assets/index-abc.js", "text/javascript", ""}};
  auto assets = InterfaceAssets::from(only_script);
  ASSERT_FALSE(assets);
  EXPECT_EQ(assets.error(), "The embedded interface has no index.html");
}

TEST(AppDescription, DescribesTheWindowAndThePolicyForTheServiceOrigin) {
  auto description = build_app_description(kFiles, "http://127.0.0.1:9000", "desktop-linux");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->window.label, "main");
  EXPECT_EQ(description->window.title, "Tarnvelle");
  EXPECT_EQ(description->window.width, 900);
  EXPECT_EQ(description->window.height, 570);
  EXPECT_EQ(description->window.min_width, 720);
  EXPECT_EQ(description->window.min_height, 480);
  EXPECT_EQ(description->api_base_url, "http://127.0.0.1:9000");
  EXPECT_EQ(description->client_tag, "desktop-linux");
  // connect-src names the origin cut from the base URL; here the URL has no path, so the origin is
  // the URL itself.
  EXPECT_NE(description->content_policy.find("connect-src tarnvelle-app://app http://127.0.0.1:9000;"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnvelle
