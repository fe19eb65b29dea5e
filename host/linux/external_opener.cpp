#include "host/linux/external_opener.h"

#include <gio/gio.h>

#include <string>

#include "host/shell/addresses.h"
#include "host/linux/script_reply.h"

namespace tarnvelle {

namespace {

struct PendingOpen {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void finish_open(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingOpen*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    answer_script_message(pending->reply, pending->context, Result<void>());
  } else {
    answer_script_message(pending->reply, pending->context,
                          Result<void>(fail(std::string("The address could not be opened: ") +
                                            error->message)));
    g_error_free(error);
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

gboolean on_open_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer view) {
  JSCContext* context = jsc_value_get_context(message);
  const char* page = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  if (!page || !is_app_address(page)) {
    answer_script_message(reply, context,
                          Result<void>(fail("Only the Tarnvelle interface can open addresses.")));
    return TRUE;
  }
  std::optional<std::string> address = message_text(message);
  Result<void> allowed = address ? check_openable_address(*address)
                                 : Result<void>(fail("The address to open must be a text."));
  if (!allowed) {
    answer_script_message(reply, context, allowed);
    return TRUE;
  }
  auto* pending = new PendingOpen{webkit_script_message_reply_ref(reply),
                                  JSC_CONTEXT(g_object_ref(context))};
  g_app_info_launch_default_for_uri_async(address->c_str(), nullptr, nullptr, finish_open,
                                          pending);
  return TRUE;
}

}  // namespace

void attach_external_opener(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::tarnvelleOpener",
                   G_CALLBACK(on_open_message), view);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, "tarnvelleOpener", nullptr);
}

}  // namespace tarnvelle
