/*
 * Builds and reads the hand-over payload: the working directory and then each argument, as UTF-16
 * texts each ended by a zero. Encoding refuses texts that cannot be converted, embedded zeros and
 * oversize payloads. Decoding returns nullopt for anything that is malformed.
 */
#include "host/windows/handover_message.h"

#include <cstring>

#include "platform/windows/wide_text.h"

namespace tarnvelle::win32 {

Result<std::wstring> encode_handover(const Handover& handover) {
  TRY_ASSIGN(directory, to_utf16(handover.working_directory));
  std::wstring payload = directory + L'\0';
  for (const std::string& argument : handover.arguments) {
    TRY_ASSIGN(wide, to_utf16(argument));
    // A zero character would split the argument in two on the other side.
    if (wide.find(L'\0') != std::wstring::npos) return fail("An argument contains a zero character.");
    payload += wide;
    payload += L'\0';
  }
  // The limit is checked once the whole payload is built; 256 KiB is 131,072 wchar_t.
  if (payload.size() * sizeof(wchar_t) > kHandoverMaxBytes) return fail("The command line is too long.");
  return payload;
}

std::optional<Handover> decode_handover(const void* data, std::size_t bytes) {
  if (!data || bytes == 0 || bytes % sizeof(wchar_t) != 0 || bytes > kHandoverMaxBytes) return std::nullopt;
  std::wstring payload(bytes / sizeof(wchar_t), L'\0');
  std::memcpy(payload.data(), data, bytes);
  // The final zero means every text is closed, so find below never gives npos, and texts holds at
  // least the directory. For example, L"C:\\" 0 L"x" 0 gives directory "C:\\" and arguments ["x"].
  if (payload.back() != L'\0') return std::nullopt;

  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start < payload.size()) {
    const std::size_t end = payload.find(L'\0', start);
    auto text = to_utf8(std::wstring_view(payload).substr(start, end - start));
    if (!text) return std::nullopt;
    texts.push_back(std::move(*text));
    start = end + 1;
  }
  Handover handover;
  handover.working_directory = std::move(texts.front());
  handover.arguments.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
  return handover;
}

}  // namespace tarnvelle::win32
