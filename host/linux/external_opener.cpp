/*
 * Registers a tarnvelleOpener handler that hands an address from the page to the system's default
 * handler. The page hears the outcome when the launch finishes. The page must be on an app
 * address, and the message must be a text that passes check_openable_address. Otherwise the
 * refusal is answered at once.
 */
#include "host/linux/external_opener.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "host/shell/addresses.h"
#include "host/linux/script_reply.h"

namespace tarnvelle {

namespace {

void finish_open(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the reply released into the launch, so it is freed once answered.
  std::unique_ptr<HeldScriptReply> pending(static_cast<HeldScriptReply*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    pending->answer(Result<void>());
  } else {
    // Wrapped so the GError is freed after its text is read.
    glib::Error owned(error);
    pending->answer(Result<void>(
        fail(std::string("The address could not be opened: ") + glib::error_text(owned.get()))));
  }
}

gboolean on_open_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer view) {
  JSCContext* context = jsc_value_get_context(message);
  const char* page = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  // A view with no address is refused the same way as a foreign page.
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
  // The reply is held so finish_open can answer after the launch; release hands its ownership to
  // that callback.
  auto pending = std::make_unique<HeldScriptReply>(HeldScriptReply::hold(reply, context));
  g_app_info_launch_default_for_uri_async(address->c_str(), nullptr, nullptr, finish_open,
                                          pending.release());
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
