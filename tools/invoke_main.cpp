// tarnvelle-invoke NAME: runs one bridge command without a window. The argument object is
// read as JSON from standard input (empty input means {}); the result JSON goes to standard
// output (exit 0), a failure text to standard error (exit 1).
// tarnvelle-invoke --list: prints the name of every command the host answers, one a line.

#include <iostream>
#include <iterator>
#include <string>

#include "host/app_commands.h"
#include "bridge/dispatcher.h"
#include "platform/executable_path.h"

namespace {

std::string read_all(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool only_white_space(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarnvelle-invoke NAME < arguments.json\n"
                 "       tarnvelle-invoke --list\n";
    return 2;
  }
  const std::string name = argv[1];

  auto table = tarnvelle::make_app_command_table();
  if (!table) {
    std::cerr << table.error() << "\n";
    return 1;
  }
  if (name == "--list") {
    for (const auto& command : table->names()) std::cout << command << "\n";
    return std::cout.good() ? 0 : 1;
  }

  std::string arguments = read_all(std::cin);
  if (only_white_space(arguments)) arguments = "{}";
  tarnvelle::CommandContext context{tarnvelle::running_executable_path()};
  auto result = tarnvelle::run_command(*table, name, arguments, context);
  if (!result) {
    std::cerr << result.error() << "\n";
    return 1;
  }
  std::cout << *result << "\n";
  return std::cout.good() ? 0 : 1;
}
