/*
 * Builds the JavaScript the host injects into the interface: a frozen settings object, the
 * tarnvelleHost bridge around the engine's send function, a link-click handler that routes
 * external links through that bridge, and the deep-link event. Host values go through the JSON
 * writer, so they stay inside string literals.
 */
#include "host/shell/page_scripts.h"

#include "base/json_writer.h"

namespace tarnvelle {

std::string host_settings_script(std::string_view api_base_url, std::string_view client_tag) {
  json::Writer settings;
  settings.begin_object()
      .key("apiBaseUrl").string(api_base_url)
      .key("clientTag").string(client_tag)
      .end_object();
  return "window.__TARNVELLE__ = Object.freeze(" + settings.take() + ");";
}

std::string page_bridge_script(std::string_view send) {
  std::string script = "(() => {\n  const send = ";
  script += send;
  script += R"js(;
  const post = (text) => new Promise((resolve) => resolve(send(String(text))));
  Object.defineProperty(window, 'tarnvelleHost', {
    value: Object.freeze({ post }), writable: false, configurable: false, enumerable: false,
  });
})();)js";
  return script;
}

std::string_view link_click_script() {
  // The script acts only on unprevented primary-button clicks without Alt or Meta held. The link
  // must have target _blank or be clicked with Ctrl or Shift, and must resolve to an http, https,
  // mailto or tel address. Such clicks become an open_url bridge message; all other clicks keep
  // their default.
  return R"js((() => {
  const external = ['http:', 'https:', 'mailto:', 'tel:'];
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target ? target.closest('a[href], area[href]') : null;
    if (!link) return;
    const newWindow = (link.getAttribute('target') || '').toLowerCase() === '_blank';
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(link.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (!external.includes(address.protocol)) return;
    event.preventDefault();
    const host = window.tarnvelleHost;
    if (host) host.post(JSON.stringify({ cmd: 'open_url', args: { url: address.href } })).catch(() => {});
  });
})();)js";
}

std::string deep_link_event_script(const std::vector<std::string>& addresses) {
  json::Writer list;
  list.begin_array();
  for (const std::string& address : addresses) list.string(address);
  list.end_array();
  return "window.dispatchEvent(new CustomEvent('tarnvelle-deep-link', { detail: " + list.take() +
         " }));";
}

}  // namespace tarnvelle
