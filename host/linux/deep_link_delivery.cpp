#include "host/linux/deep_link_delivery.h"

#include "host/linux/addresses.h"
#include "host/linux/page_scripts.h"

namespace tarnvelle {

void DeepLinkDelivery::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void DeepLinkDelivery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& delivery = *static_cast<DeepLinkDelivery*>(self);
  if (event == WEBKIT_LOAD_STARTED) delivery.page_ready_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* page = webkit_web_view_get_uri(view);
  delivery.page_ready_ = page && is_app_address(page);
  if (!delivery.page_ready_) return;
  for (const auto& addresses : delivery.waiting_) delivery.emit(addresses);
  delivery.waiting_.clear();
}

void DeepLinkDelivery::deliver(std::vector<std::string> addresses) {
  if (addresses.empty()) return;
  if (view_ && page_ready_) {
    emit(addresses);
  } else {
    waiting_.push_back(std::move(addresses));
  }
}

void DeepLinkDelivery::emit(const std::vector<std::string>& addresses) {
  const std::string script = deep_link_event_script(addresses);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tarnvelle
