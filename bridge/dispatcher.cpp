#include "bridge/dispatcher.h"

#include <exception>
#include <memory>

namespace tarnvelle {

namespace {

Failure not_found(const std::string& name) { return fail("Command " + name + " not found"); }

// One parser per thread, kept between calls: a fresh parser's first large document costs
// far more in fresh memory pages than the parse itself (about 0.5 s against 30 ms for a
// ten-year performance history), so the window thread keeps its working memory while calls
// come in (release_large_parser_memory gives it back once they stop). A nested call on the
// same thread gets a parser of its own.
class ThreadParser {
 public:
  ThreadParser() : parser_(in_use_ ? own_ : shared()), claimed_(!in_use_) { in_use_ = true; }
  ~ThreadParser() {
    if (claimed_) in_use_ = false;
  }
  ThreadParser(const ThreadParser&) = delete;
  ThreadParser& operator=(const ThreadParser&) = delete;
  simdjson::dom::parser& get() { return parser_; }

  static simdjson::dom::parser& shared() {
    thread_local simdjson::dom::parser parser;
    return parser;
  }
  static bool in_use() { return in_use_; }

 private:
  static thread_local bool in_use_;
  simdjson::dom::parser own_;
  simdjson::dom::parser& parser_;
  bool claimed_;
};

thread_local bool ThreadParser::in_use_ = false;

// Documents up to this size keep their parser warm for good: its working memory is a few
// megabytes at most, where a whole portfolio's or history's is tens.
constexpr std::size_t kKeptParserCapacity = 256 * 1024;

Result<std::string> execute(const std::string& name, const Command& command,
                            const std::string& arguments_json, const CommandContext& context) {
  // Nothing may escape a call: an exception (in practice memory running out on a huge
  // argument text) becomes the call's failure instead of ending the process.
  try {
    ThreadParser thread_parser;
    auto& parser = thread_parser.get();
    // A view: the text may be tens of megabytes, so it is never copied here.
    std::string_view text =
        arguments_json.empty() ? std::string_view("{}") : std::string_view(arguments_json);
    auto arguments = json::parse(parser, text);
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
  // Worker commands wait on the network, next to which a fresh parser's pages cost
  // nothing: a worker gives a large document's working memory back at once.
  pool_.post([name, command, arguments = std::move(arguments_json), context = context_,
              reply = std::move(reply)] {
    reply(execute(name, *command, arguments, context));
    release_large_parser_memory();
  });
}

std::size_t thread_parser_capacity() { return ThreadParser::shared().capacity(); }

void release_large_parser_memory() {
  if (ThreadParser::in_use()) return;
  simdjson::dom::parser& parser = ThreadParser::shared();
  if (parser.capacity() > kKeptParserCapacity) parser = simdjson::dom::parser();
}

Result<std::string> run_command(const CommandTable& table, const std::string& name,
                                const std::string& arguments_json, const CommandContext& context) {
  const Command* command = table.find(name);
  if (!command) return not_found(name);
  return execute(name, *command, arguments_json, context);
}

}  // namespace tarnvelle
