#pragma once
// Answers a page's postMessage promise from the main thread.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "analytics/result.h"

namespace tarnvelle {

// Resolves with the JSON value of `result`, or rejects with its failure text. `context`
// only serves to build the value. Main thread only.
void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<std::string>& result);

// Resolves with null, or rejects with the failure text.
void answer_script_message(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<void>& result);

// The message's text, when the page posted a string.
std::optional<std::string> message_text(JSCValue* message);

}  // namespace tarnvelle
