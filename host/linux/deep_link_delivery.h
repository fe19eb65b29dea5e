#pragma once
// Delivers forwarded tarnvelle:// addresses to the WebKit page as the deep-link event,
// through the portable queue that holds them while the interface is still loading.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "host/shell/deep_link_queue.h"

namespace tarnvelle {

class DeepLinkDelivery {
 public:
  DeepLinkDelivery();
  DeepLinkDelivery(const DeepLinkDelivery&) = delete;
  DeepLinkDelivery& operator=(const DeepLinkDelivery&) = delete;

  void attach(WebKitWebView* view);
  void deliver(std::vector<std::string> addresses) { queue_.deliver(std::move(addresses)); }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void emit(const std::vector<std::string>& addresses);

  WebKitWebView* view_ = nullptr;
  DeepLinkQueue queue_;
};

}  // namespace tarnvelle
