#pragma once
// Delivers forwarded tarnvelle:// addresses to the page as the deep-link event. Addresses
// that arrive while the interface is still loading wait until it has loaded.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace tarnvelle {

class DeepLinkDelivery {
 public:
  DeepLinkDelivery() = default;
  DeepLinkDelivery(const DeepLinkDelivery&) = delete;
  DeepLinkDelivery& operator=(const DeepLinkDelivery&) = delete;

  void attach(WebKitWebView* view);
  void deliver(std::vector<std::string> addresses);

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void emit(const std::vector<std::string>& addresses);

  WebKitWebView* view_ = nullptr;
  bool page_ready_ = false;
  std::vector<std::vector<std::string>> waiting_;
};

}  // namespace tarnvelle
