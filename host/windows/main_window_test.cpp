/*
 * Runs a real MainWindow through its handle with plain Win32 calls. SetUp gives each test a fresh
 * window that is still hidden. Its event callbacks write each resized client rectangle into
 * `resized_` and count closes in `closed_`. Expected sizes are logical pixels scaled to the
 * window's DPI, so the checks hold at any monitor scale.
 */
#include "host/windows/main_window.h"

#include <gtest/gtest.h>

namespace tarnvelle::win32 {
namespace {

// Width is right − left and height is bottom − top; {10, 10, 110, 60} gives 100 × 50.
SIZE size_of(const RECT& rect) { return SIZE{rect.right - rect.left, rect.bottom - rect.top}; }

SIZE window_size(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return size_of(rect);
}

// MulDiv multiplies first and rounds, so at 144 DPI the value 900 becomes 900 × 144 / 96 = 1350.
int scaled(HWND window, int logical) {
  return MulDiv(logical, static_cast<int>(GetDpiForWindow(window)), USER_DEFAULT_SCREEN_DPI);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = MainWindow::create(description_, {[this](const RECT& client) { resized_.push_back(client); },
                                                      [this] { ++closed_; }});
    // An ASSERT inside SetUp ends the test before its body runs, and the Result's error text is
    // printed with it.
    ASSERT_TRUE(created) << created.error();
    window_ = std::move(*created);
  }

  WindowDescription description_;
  std::unique_ptr<MainWindow> window_;
  std::vector<RECT> resized_;
  int closed_ = 0;
};

TEST_F(MainWindowTest, OpensCentredWithTheDescribedClientArea) {
  HWND window = window_->handle();
  const SIZE client = size_of(window_->client_area());
  EXPECT_EQ(client.cx, scaled(window, 900));
  EXPECT_EQ(client.cy, scaled(window, 570));
  // The length is checked first, so the 9 characters and the terminator fit in the 16-wide buffer
  // read next.
  EXPECT_EQ(GetWindowTextLengthW(window), 9);
  wchar_t title[16]{};
  GetWindowTextW(window, title, 16);
  EXPECT_STREQ(title, L"Tarnvelle");

  // Centred on the work area of its monitor (to a pixel of rounding).
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT frame{};
  GetWindowRect(window, &frame);
  // Equal margins to within one pixel, because an odd gap between the work area and the frame
  // cannot split evenly.
  EXPECT_NEAR(frame.left - monitor.rcWork.left, monitor.rcWork.right - frame.right, 1);
  EXPECT_NEAR(frame.top - monitor.rcWork.top, monitor.rcWork.bottom - frame.bottom, 1);

  // A native frame around it, resizable, minimisable and maximisable.
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // Every listed style bit must be set, not just one of them.
  for (LONG wanted : {WS_CAPTION, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_SYSMENU}) {
    EXPECT_EQ(style & wanted, wanted);
  }
  EXPECT_FALSE(IsWindowVisible(window));  // until shown
}

TEST_F(MainWindowTest, RefusesSizesBelowTheMinimum) {
  HWND window = window_->handle();
  // The frame size whose client area is the described 720 × 480 minimum at this DPI.
  const SIZE least = window_->frame_size(720, 480);

  MINMAXINFO limits{};
  // `limits` starts zeroed, so the maximum check below shows the window wrote no maximum of its
  // own.
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, least.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, least.cy);
  // No maximum of our own: what the system allows.
  EXPECT_EQ(limits.ptMaxTrackSize.x, 0);

  // Each case gives the requested frame size and the expected size. The two axes are clamped
  // separately, so {200, least.cy + 40} grows only the width.
  struct Case {
    int width, height;  // asked for, frame pixels
    int want_width, want_height;
  } cases[] = {
      {least.cx - 100, least.cy - 100, least.cx, least.cy},
      {200, least.cy + 40, least.cx, least.cy + 40},
      {least.cx + 40, 100, least.cx + 40, least.cy},
      {least.cx, least.cy, least.cx, least.cy},
      {least.cx + 100, least.cy + 60, least.cx + 100, least.cy + 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // A programmatic resize, not a drag, so the minimum must also hold for SetWindowPos.
    SetWindowPos(window, nullptr, 10, 10, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
    const SIZE size = window_size(window);
    EXPECT_EQ(size.cx, c.want_width);
    EXPECT_EQ(size.cy, c.want_height);
  }
  // The client area at the least size is the described minimum.
  SetWindowPos(window, nullptr, 10, 10, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
  // Asking for 1 × 1 leaves the window at its least size, so the client area is exactly the scaled
  // minimum.
  const SIZE client = size_of(window_->client_area());
  EXPECT_EQ(client.cx, scaled(window, 720));
  EXPECT_EQ(client.cy, scaled(window, 480));
}

TEST_F(MainWindowTest, TellsResizesAndClosing) {
  // Drops the events recorded while the window was being created, so back() below comes from this
  // resize.
  resized_.clear();
  const SIZE least = window_->frame_size(720, 480);
  // SWP_NOMOVE keeps the position; only the size changes, and it stays above the minimum.
  SetWindowPos(window_->handle(), nullptr, 0, 0, least.cx + 50, least.cy + 60, SWP_NOZORDER | SWP_NOMOVE);
  // The resized event fires inside SetWindowPos, before it returns, so the vector is already
  // filled here.
  ASSERT_FALSE(resized_.empty());
  EXPECT_EQ(size_of(resized_.back()).cx, size_of(window_->client_area()).cx);
  EXPECT_EQ(size_of(resized_.back()).cy, size_of(window_->client_area()).cy);

  HWND window = window_->handle();
  window_->show();
  EXPECT_TRUE(IsWindowVisible(window));
  // SendMessageW handles WM_CLOSE before it returns, so the closed event and the window's
  // destruction can be checked on the next lines.
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace tarnvelle::win32
