#pragma once
// A page call on WebKitGTK: the reply object of a script message handler with reply, whose
// promise is the call's answer.

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "host/shell/platform_shell.h"
#include "platform/linux/glib_handles.h"

namespace tarnvelle {

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// Holds the reply past its signal handler, with the context its answer is built in; both
// references are dropped however the call ends. Resolves with the JSON text of the result
// (the page script parses it), or rejects with the failure text. Main thread only.
class ScriptReplyCall final : public PageCall {
 public:
  ScriptReplyCall(WebKitScriptMessageReply* reply, JSCContext* context);
  void answer(const Result<std::string>& result) override;

 private:
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply_;
  glib::Object<JSCContext> context_;
};

// The message's text, when the page posted a string.
std::optional<std::string> message_text(JSCValue* message);

}  // namespace tarnvelle
