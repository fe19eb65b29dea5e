#pragma once
// The argument object of one bridge call, read in the command's parameter order. Every
// failure is already wrapped as "invalid args `name` for command `cmd`: reason".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.h"
#include "base/result.h"

namespace tarnvelle {

class CommandArgs {
 public:
  CommandArgs(std::string_view command, json::Element arguments)
      : command_(command), arguments_(arguments) {}

  const std::string& command() const { return command_; }

  Result<std::string> text(std::string_view name) const;
  // Optional: missing or null gives nullopt.
  Result<std::optional<std::string>> optional_text(std::string_view name) const;
  Result<std::int64_t> integer(std::string_view name) const;
  // Any JSON value (required; null counts as present).
  Result<json::Element> value(std::string_view name) const;

  // Reads a record with a reader of the records library, wrapping its failure text.
  template <class Reader>
  auto record(std::string_view name, Reader&& reader) const
      -> decltype(reader(std::declval<json::Element>())) {
    TRY_ASSIGN(element, value(name));
    auto read = reader(element);
    if (!read) return wrap(name, read.error());
    return read;
  }

  Failure wrap(std::string_view name, std::string_view reason) const;
  Failure missing(std::string_view name) const;

 private:
  std::string command_;
  json::Element arguments_;
};

}  // namespace tarnvelle
