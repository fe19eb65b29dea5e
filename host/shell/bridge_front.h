#pragma once
// The portable front of the page bridge. A window shell delivers the page's two kinds of
// message here, each with the address of the page that sent it and the call to answer; the
// front checks the sender, reads the message, runs the command and answers, and gives freed
// heap back once the bridge has been quiet for a moment. The shell itself only carries
// messages in and answers out (its `PageCall`), posts to its window thread and hands
// addresses to the system (its `PlatformShell`).
//
// Threads: construct the front and deliver every message on the window thread. Every call
// is answered exactly once, on the window thread: before `on_*_message` returns, or later
// through `PlatformShell::post_to_window_thread` (Worker commands). The front, its table
// and its platform shell must outlive every call still running (the shells keep them for
// the whole process).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "host/shell/platform_shell.h"

namespace tarnvelle {

class BridgeFront {
 public:
  BridgeFront(const CommandTable& table, CommandContext context, PlatformShell& platform);
  BridgeFront(const BridgeFront&) = delete;
  BridgeFront& operator=(const BridgeFront&) = delete;

  // A bridge call: `text` is the JSON text of {"cmd": name, "args": {...}}, absent when the
  // page posted something other than a text. The call is answered with the command's JSON
  // result or its failure text; pages outside the app and malformed messages are refused.
  void on_command_message(std::string_view page_address, std::optional<std::string> text,
                          std::unique_ptr<PageCall> call);

  // The opener: `address` is the url of {"cmd": "open_url", "args": {"url": address}}, absent
  // when it is not a text. http, https, mailto and tel addresses from the app's own pages go
  // to `PlatformShell::open_with_system_handler`; the call is answered with JSON null or the
  // failure text.
  void on_open_message(std::string_view page_address, std::optional<std::string> address,
                       std::unique_ptr<PageCall> call);

  // How long the bridge stays quiet after an answer before freed heap is given back.
  static constexpr std::chrono::milliseconds kQuietPeriod{1000};

 private:
  void finish(std::unique_ptr<PageCall> call, const Result<std::string>& result);

  PlatformShell& platform_;
  WorkerPool pool_;
  Dispatcher dispatcher_;
  std::uint64_t answers_ = 0;  // command answers given; window thread only
};

}  // namespace tarnvelle
