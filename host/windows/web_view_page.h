#pragma once
// The web view's side of the window: what the shell registers on a WebView2 view once it
// exists. The interface's files are answered from memory at the app's origin, the page
// bridge's messages go to the portable bridge front and its answers back by call id, the
// view never leaves the app's origin or opens windows, deep links wait for the interface
// and reach it as the deep-link event. It takes the SDK's interfaces only, so the tests
// drive it with a double of the view.

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/shell/app_description.h"
#include "host/shell/bridge_front.h"

namespace tarnvelle::win32 {

// The largest bridge message taken, in UTF-16 characters (a year of performance history
// with its holdings is about 35 million); a longer one is refused with a text.
inline constexpr std::size_t kMaxBridgeMessageChars = std::size_t{256} << 20;

// What the page posts: "c<id> <bridge message text>" for a command, "o<id> <address>" for
// the opener ("o<id>" alone when the address was not a text).
struct PageMessage {
  enum class Kind { Command, Open } kind = Kind::Command;
  std::uint64_t id = 0;
  std::optional<std::wstring_view> payload;
};
std::optional<PageMessage> read_page_message(std::wstring_view message);

// The page bridge's send for WebView2: window.chrome.webview.postMessage with a call id;
// the host answers with {"id", "result"} or {"id", "error"} and the promise settles.
std::string_view webview2_send_script();

struct PageOptions {
  bool developer_tools = false;  // dev tools and the default context menu
  std::size_t max_message_chars = kMaxBridgeMessageChars;
  // The engine's browser process ended: the window can show nothing any more.
  std::function<void(const std::string& failure)> on_engine_lost;
};

class WebViewPage {
 public:
  // Registers the scripts, settings and handlers on `view`; `environment` makes the
  // resource responses. `description` and `bridge` must outlive the page.
  static Result<std::unique_ptr<WebViewPage>> attach(ICoreWebView2* view, ICoreWebView2Environment* environment,
                                                     const AppDescription& description, BridgeFront& bridge,
                                                     PageOptions options);
  ~WebViewPage();
  WebViewPage(const WebViewPage&) = delete;
  WebViewPage& operator=(const WebViewPage&) = delete;

  // Loads the interface.
  Result<void> open_interface();
  // Addresses of a later start; they reach the interface once it has loaded.
  void deliver_deep_links(std::vector<std::string> addresses);

  struct State;

 private:
  explicit WebViewPage(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tarnvelle::win32
