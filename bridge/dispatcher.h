#pragma once
// Runs one bridge call: looks the name up, reads the arguments and runs the command on
// the calling thread (Main) or as a task on the worker pool (Worker).

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"
#include "bridge/command_table.h"
#include "bridge/worker_pool.h"

namespace tarnvelle {

// The answer of one call: JSON text of the result, or the failure text.
using CommandReply = std::function<void(Result<std::string>)>;

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, WorkerPool& pool, CommandContext context)
      : table_(table), pool_(pool), context_(std::move(context)) {}

  // `arguments_json` is the call's argument object as JSON text. A Main command replies
  // before this returns; a Worker command replies later from a pool thread.
  void dispatch(const std::string& name, std::string arguments_json, CommandReply reply);

 private:
  const CommandTable& table_;
  WorkerPool& pool_;
  CommandContext context_;
};

// The calling thread keeps its JSON parser's working memory between calls (bytes of
// document it is sized for). Release gives it back when it was sized for a large document
// (a whole portfolio or history), leaving small ones warm; not while a call runs.
std::size_t thread_parser_capacity();
void release_large_parser_memory();

// Runs a command to completion on the calling thread, whatever its kind (tests, tools).
Result<std::string> run_command(const CommandTable& table, const std::string& name,
                                const std::string& arguments_json,
                                const CommandContext& context = {});

}  // namespace tarnvelle
