#include "host/linux/script_reply.h"

#include "platform/linux/glib_handles.h"

namespace tarnvelle {

void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<std::string>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  // The JSON travels as text and the page script parses it: building the value here would
  // make a whole object graph in this process's own script heap only to copy it across.
  auto value = glib::own(jsc_value_new_string(context, result->c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<void>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  auto value = glib::own(jsc_value_new_null(context));
  webkit_script_message_reply_return_value(reply, value.get());
}

std::optional<std::string> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  glib::Text text(jsc_value_to_string(message));
  return std::string(text ? text.get() : "");
}

}  // namespace tarnvelle
