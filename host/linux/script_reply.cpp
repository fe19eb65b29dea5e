#include "host/linux/script_reply.h"

namespace tarnvelle {

void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<std::string>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  JSCValue* value = jsc_value_new_from_json(context, result->c_str());
  if (JSCException* exception = jsc_context_get_exception(context)) {
    (void)exception;
    jsc_context_clear_exception(context);
    if (value) g_object_unref(value);
    webkit_script_message_reply_return_error_message(reply, "The command gave a malformed result.");
    return;
  }
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<void>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  JSCValue* value = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

std::optional<std::string> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  char* text = jsc_value_to_string(message);
  std::string copy(text ? text : "");
  g_free(text);
  return copy;
}

}  // namespace tarnvelle
