#pragma once
// The native end of the command bridge: the page posts {"cmd", "args"} to the
// `tarnvelle` script message handler and awaits the command's answer.

#include <webkit2/webkit2.h>

#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"

namespace tarnvelle {

class BridgeHost {
 public:
  BridgeHost(const CommandTable& table, CommandContext context);
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // Registers the handler on the view's content manager; answers only the app's own pages.
  void attach(WebKitWebView* view);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  WorkerPool pool_;
  Dispatcher dispatcher_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace tarnvelle
