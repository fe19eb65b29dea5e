/*
 * Connects a WebKit view to a DeepLinkQueue. Load events tell the queue when a page starts and
 * whether a finished page is an app address. The queue calls emit with the addresses it releases,
 * which runs the deep-link event script in the view.
 */
#include "host/linux/deep_link_delivery.h"

#include "host/shell/addresses.h"
#include "host/shell/page_scripts.h"

namespace tarnvelle {

DeepLinkDelivery::DeepLinkDelivery()
    : queue_([this](const std::vector<std::string>& addresses) { emit(addresses); }) {}

void DeepLinkDelivery::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void DeepLinkDelivery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& delivery = *static_cast<DeepLinkDelivery*>(self);
  if (event == WEBKIT_LOAD_STARTED) delivery.queue_.page_started();
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* page = webkit_web_view_get_uri(view);
  // A null page address counts as not an app address.
  delivery.queue_.page_loaded(page && is_app_address(page));
}

void DeepLinkDelivery::emit(const std::vector<std::string>& addresses) {
  // With no view attached yet, the addresses are dropped here.
  if (!view_) return;
  const std::string script = deep_link_event_script(addresses);
  // The script's result is not awaited: no callback is given.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tarnvelle
