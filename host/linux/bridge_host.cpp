/*
 * Connects a WebKit view's two script message handlers to a BridgeFront. attach_bridge stores a
 * view and front pair on the view's content manager and registers both handler names. Each handler
 * then passes the view's current address, the message text and an owned reply object to the front,
 * which answers through that reply.
 */
#include "host/linux/bridge_host.h"

#include <memory>
#include <string>
#include <string_view>

#include "host/linux/script_reply.h"

namespace tarnvelle {

namespace {

// Handler data shared by both handlers; the front is held by reference, not owned.
struct Attached {
  WebKitWebView* view;
  BridgeFront& front;
};

// The page the message came from: the view shows one document at a time.
std::string_view page_address(WebKitWebView* view) {
  // A view with no loaded page gives null, which becomes an empty address for the front to judge.
  const char* address = webkit_web_view_get_uri(view);
  return address ? std::string_view(address) : std::string_view();
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto& attached = *static_cast<Attached*>(data);
  // The reply is wrapped in an owned ScriptReplyCall handed to the front, so the answer can come
  // after this handler returns.
  attached.front.on_command_message(
      page_address(attached.view), message_text(message),
      std::make_unique<ScriptReplyCall>(reply, jsc_value_get_context(message)));
  // Returning TRUE marks the message as handled.
  return TRUE;
}

gboolean on_open_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto& attached = *static_cast<Attached*>(data);
  attached.front.on_open_message(
      page_address(attached.view), message_text(message),
      std::make_unique<ScriptReplyCall>(reply, jsc_value_get_context(message)));
  return TRUE;
}

void register_handler(WebKitUserContentManager* manager, const char* name, GCallback handler,
                      Attached* attached) {
  // The handler name is the signal's detail, so each callback sees only messages posted to its own
  // name.
  const std::string signal = std::string("script-message-with-reply-received::") + name;
  g_signal_connect(manager, signal.c_str(), handler, attached);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, nullptr);
}

}  // namespace

void attach_bridge(WebKitWebView* view, BridgeFront& front) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  auto* attached = new Attached{view, front};
  // As object data on the manager, the pair is deleted when the manager is finalized.
  g_object_set_data_full(G_OBJECT(manager), "tarnvelle-bridge", attached,
                         [](gpointer data) { delete static_cast<Attached*>(data); });
  register_handler(manager, "tarnvelle", G_CALLBACK(on_command_message), attached);
  register_handler(manager, "tarnvelleOpener", G_CALLBACK(on_open_message), attached);
}

}  // namespace tarnvelle
