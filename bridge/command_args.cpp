/*
 * Reads named members of one call's argument object and gives every failure the same wording,
 * naming the key and the command. Each reader looks the key up with json::member, reports an
 * absent key through missing, and passes a conversion failure's own text through wrap as the
 * reason.
 */
#include "bridge/command_args.h"

namespace tarnvelle {

Failure CommandArgs::wrap(std::string_view name, std::string_view reason) const {
  return fail("invalid args `" + std::string(name) + "` for command `" + command_ + "`: " +
              std::string(reason));
}

Failure CommandArgs::missing(std::string_view name) const {
  // The reason repeats the key, so an absent key gives for example "invalid args `text` for
  // command `echo_text`: command echo_text missing required key text".
  return wrap(name, "command " + command_ + " missing required key " + std::string(name));
}

Result<json::Element> CommandArgs::value(std::string_view name) const {
  auto found = json::member(arguments_, name);
  if (!found) return missing(name);
  return *found;
}

Result<std::string> CommandArgs::text(std::string_view name) const {
  auto found = json::member(arguments_, name);
  if (!found) return missing(name);
  auto read = json::read_text(*found);
  if (!read) return wrap(name, read.error());
  return read;
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view name) const {
  auto found = json::member(arguments_, name);
  // Absent and null both give an empty optional without any read. A present value that is not null
  // must still read as text.
  if (!found || found->is_null()) return std::optional<std::string>{};
  auto read = json::read_text(*found);
  if (!read) return wrap(name, read.error());
  return std::optional<std::string>{std::move(read).value()};
}

Result<std::int64_t> CommandArgs::integer(std::string_view name) const {
  auto found = json::member(arguments_, name);
  if (!found) return missing(name);
  auto read = json::read_int64(*found);
  if (!read) return wrap(name, read.error());
  return read;
}

}  // namespace tarnvelle
