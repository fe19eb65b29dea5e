#pragma once
// What a second start hands to the running copy: its arguments and its working directory,
// carried in one WM_COPYDATA message as UTF-16 texts, each ended by a zero character
// (working directory first).

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tarnvelle::win32 {

// Marks WM_COPYDATA messages that carry a hand-over ("TVL1").
inline constexpr unsigned long kHandoverTag = 0x54564C31;
// Larger payloads are not read: a command line is at most 32767 characters.
inline constexpr std::size_t kHandoverMaxBytes = 256 * 1024;

struct Handover {
  std::vector<std::string> arguments;
  std::string working_directory;
  bool operator==(const Handover&) const = default;
};

Result<std::wstring> encode_handover(const Handover& handover);
// nullopt for anything that is not a well-formed hand-over.
std::optional<Handover> decode_handover(const void* data, std::size_t bytes);

}  // namespace tarnvelle::win32
