#pragma once
// Answers a page's postMessage promise from the main thread.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "base/result.h"
#include "platform/linux/glib_handles.h"

namespace tarnvelle {

// Resolves with the JSON text of `result` (the page script parses it), or rejects with its
// failure text. `context` only serves to build the value. Main thread only.
void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<std::string>& result);

// Resolves with null, or rejects with the failure text.
void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<void>& result);

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// A page call's reply held past its signal handler, with the context its answer is built in;
// both references are dropped however the call ends.
struct HeldScriptReply {
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply;
  glib::Object<JSCContext> context;

  static HeldScriptReply hold(WebKitScriptMessageReply* reply, JSCContext* context) {
    return {std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>(
                webkit_script_message_reply_ref(reply)),
            glib::own(JSC_CONTEXT(g_object_ref(context)))};
  }
  template <class T>
  void answer(const Result<T>& result) const {
    answer_script_message(reply.get(), context.get(), result);
  }
};

// The message's text, when the page posted a string.
std::optional<std::string> message_text(JSCValue* message);

}  // namespace tarnvelle
