/*
 * Looks a command up by name, parses its argument text with a parser made for that call, and runs
 * the handler inline or as a posted pool task. run_command gives the inline path to callers
 * without a pool. Unknown names and unparsable text fail before any handler runs.
 */
#include "host/dispatcher.h"

#include <exception>
#include <memory>

namespace tarnvelle {

namespace {

Failure not_found(const std::string& name) { return fail("Command " + name + " not found"); }

Result<std::string> execute(const std::string& name, const Command& command,
                            const std::string& arguments_json, const CommandContext& context) {
  // Nothing may escape a call: an exception (in practice memory running out on a huge
  // argument text) becomes the call's failure instead of ending the process.
  try {
    simdjson::dom::parser parser;
    // Empty argument text is parsed as an empty object. Commands whose arguments are all optional
    // therefore still run.
    auto arguments = json::parse(parser, arguments_json.empty() ? "{}" : arguments_json);
    if (!arguments) return fail("invalid args for command `" + name + "`: " + arguments.error());
    return command.handler(CommandArgs(name, *arguments), context);
  } catch (const std::exception& error) {
    return fail("command `" + name + "` failed: " + error.what());
  }
}

}  // namespace

void Dispatcher::dispatch(const std::string& name, std::string arguments_json, CommandReply reply) {
  const Command* command = table_.find(name);
  if (!command) return reply(not_found(name));
  if (command->thread == CommandThread::Main) {
    return reply(execute(name, *command, arguments_json, context_));
  }
  // The task outlives this call, so it copies the name, the argument text and the context. It
  // keeps only a pointer to the command, so the table must outlive every posted task.
  pool_.post([name, command, arguments = std::move(arguments_json), context = context_,
              reply = std::move(reply)] { reply(execute(name, *command, arguments, context)); });
}

Result<std::string> run_command(const CommandTable& table, const std::string& name,
                                const std::string& arguments_json, const CommandContext& context) {
  const Command* command = table.find(name);
  if (!command) return not_found(name);
  return execute(name, *command, arguments_json, context);
}

}  // namespace tarnvelle
