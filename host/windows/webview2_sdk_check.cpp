// The WebView2 SDK as this toolchain builds it: its header compiles with mingw-w64 (and the
// shims), its loader links and loads, and it answers the question the window asks first,
// which browser runtime is there. Wine has none, so there the answer is a failure.
#include <windows.h>

#include <WebView2.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

TEST(WebView2Sdk, LoaderAnswersWhichRuntimeIsThere) {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  if (SUCCEEDED(result)) {
    ASSERT_NE(version, nullptr);
    EXPECT_NE(version[0], L'\0');
    std::printf("WebView2 runtime %ls\n", version);
    CoTaskMemFree(version);
  } else {
    EXPECT_EQ(version, nullptr);
    std::printf("No WebView2 runtime: GetAvailableCoreWebView2BrowserVersionString failed with 0x%08lX\n",
                static_cast<unsigned long>(result));
  }
}

TEST(WebView2Sdk, LoaderExportsEnvironmentCreation) {
  // Linked through the loader's import table: the program would not start without it.
  EXPECT_NE(&CreateCoreWebView2EnvironmentWithOptions, nullptr);
}

}  // namespace
