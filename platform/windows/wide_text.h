#pragma once
// UTF-8 inside the program, UTF-16 at every Windows call: the conversions both ways refuse
// malformed input rather than pass replacement characters on.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle::win32 {

Result<std::wstring> to_utf16(std::string_view utf8);
Result<std::string> to_utf8(std::wstring_view utf16);

}  // namespace tarnvelle::win32
