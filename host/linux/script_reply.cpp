#include "host/linux/script_reply.h"

namespace tarnvelle {

ScriptReplyCall::ScriptReplyCall(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(glib::own(JSC_CONTEXT(g_object_ref(context)))) {}

void ScriptReplyCall::answer(const Result<std::string>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply_.get(), result.error().c_str());
    return;
  }
  // The JSON travels as text and the page script parses it: building the value here would
  // make a whole object graph in this process's own script heap only to copy it across.
  auto value = glib::own(jsc_value_new_string(context_.get(), result->c_str()));
  webkit_script_message_reply_return_value(reply_.get(), value.get());
}

std::optional<std::string> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  glib::Text text(jsc_value_to_string(message));
  return std::string(text ? text.get() : "");
}

}  // namespace tarnvelle
