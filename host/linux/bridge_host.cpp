#include "host/linux/bridge_host.h"

#include <malloc.h>

#include <memory>
#include <optional>

#include "host/shell/addresses.h"
#include "host/shell/bridge_message.h"
#include "host/linux/script_reply.h"

namespace tarnvelle {

namespace {

// A reply waiting for its command. It is answered and freed on the main thread only:
// the WebKit reply object must not be touched from a worker.
struct PendingReply {
  HeldScriptReply held;
  std::optional<Result<std::string>> result;
};

// Answers leave freed heap behind in the allocator's arenas (a whole portfolio, a history,
// a few megabytes over an account load); it goes back to the system once the bridge has
// been quiet for a moment, so a busy stretch of calls trims once, not after each one.
constexpr guint kQuietMilliseconds = 1000;
guint quiet_trim = 0;

gboolean trim_when_quiet(gpointer) {
  quiet_trim = 0;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

void trim_heap_once_quiet() {
  if (quiet_trim) g_source_remove(quiet_trim);
  quiet_trim = g_timeout_add_full(G_PRIORITY_LOW, kQuietMilliseconds, trim_when_quiet, nullptr, nullptr);
}

gboolean finish_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  pending->held.answer(*pending->result);
  pending.reset();
  trim_heap_once_quiet();
  return G_SOURCE_REMOVE;
}

}  // namespace

BridgeHost::BridgeHost(const CommandTable& table, CommandContext context)
    : dispatcher_(table, pool_, std::move(context)) {}

void BridgeHost::attach(WebKitWebView* view) {
  view_ = view;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::tarnvelle",
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tarnvelle",
                                                                         nullptr);
}

gboolean BridgeHost::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<BridgeHost*>(self)->handle(message, reply);
  return TRUE;
}

void BridgeHost::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  const char* page = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!page || !is_app_address(page)) {
    answer_script_message(reply, context, Result<std::string>(fail(
        "Only the Tarnvelle interface can call Tarnvelle commands.")));
    return;
  }
  std::optional<std::string> text = message_text(message);
  auto call = text ? read_bridge_message(*text) : read_bridge_message("");
  if (!call) {
    answer_script_message(reply, context, Result<std::string>(call.failure()));
    return;
  }
  auto* pending = new PendingReply{HeldScriptReply::hold(reply, context), std::nullopt};
  // Main commands answer inside dispatch (the main context runs the reply at once);
  // worker answers are queued to the main loop.
  dispatcher_.dispatch(call->command, std::move(call->arguments_json),
                       [pending](Result<std::string> result) {
                         pending->result = std::move(result);
                         g_main_context_invoke(nullptr, finish_reply, pending);
                       });
}

}  // namespace tarnvelle
