#include "host/shell/bridge_front.h"

#include <thread>
#include <utility>

#include "host/shell/addresses.h"
#include "host/shell/bridge_message.h"

namespace tarnvelle {

BridgeFront::BridgeFront(const CommandTable& table, CommandContext context, PlatformShell& platform)
    : platform_(platform), dispatcher_(table, pool_, std::move(context)) {}

void BridgeFront::on_command_message(std::string_view page_address, std::optional<std::string> text,
                                     std::unique_ptr<PageCall> call) {
  if (!is_app_address(page_address)) {
    call->answer(fail("Only the Tarnvelle interface can call Tarnvelle commands."));
    return;
  }
  auto message = read_bridge_message(text ? *text : std::string_view());
  if (!message) {
    call->answer(message.failure());
    return;
  }
  // Main commands answer inside dispatch, on this thread; Worker commands answer on a pool
  // thread, and their answer is carried back to the window thread (the engine's reply
  // object must not be touched from a worker).
  // Held by raw pointer until `finish` takes it on the window thread: a worker must not be
  // the one to drop it.
  const std::thread::id window_thread = std::this_thread::get_id();
  PageCall* pending = call.release();
  dispatcher_.dispatch(message->command, std::move(message->arguments_json),
                       [this, window_thread, pending](Result<std::string> result) {
                         if (std::this_thread::get_id() == window_thread) {
                           finish(std::unique_ptr<PageCall>(pending), result);
                           return;
                         }
                         platform_.post_to_window_thread([this, pending, result = std::move(result)] {
                           finish(std::unique_ptr<PageCall>(pending), result);
                         });
                       });
}

void BridgeFront::on_open_message(std::string_view page_address, std::optional<std::string> address,
                                  std::unique_ptr<PageCall> call) {
  if (!is_app_address(page_address)) {
    call->answer(fail("Only the Tarnvelle interface can open addresses."));
    return;
  }
  Result<void> opened = address ? check_openable_address(*address)
                                : Result<void>(fail("The address to open must be a text."));
  if (opened) opened = platform_.open_with_system_handler(*address);
  call->answer(opened ? Result<std::string>("null") : Result<std::string>(opened.failure()));
}

// Answers leave freed heap behind in the allocator (a whole portfolio, a history, a few
// megabytes over an account load), and the window thread's parser stays sized for the
// largest argument it read (over ten megabytes for 1,000 holdings); both go back to the
// system once the bridge has been quiet for a moment, so a busy stretch of calls trims
// once, not after each one: each answer schedules a trim that runs only if no answer came
// after it.
void BridgeFront::finish(std::unique_ptr<PageCall> call, const Result<std::string>& result) {
  call->answer(result);
  call.reset();
  const std::uint64_t answer = ++answers_;
  platform_.post_to_window_thread_after(kQuietPeriod, [this, answer] {
    if (answer != answers_) return;
    release_large_parser_memory();
    platform_.trim_heap();
  });
}

}  // namespace tarnvelle
