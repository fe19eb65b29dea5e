#pragma once
// The two Unicode text operations the calculations need, without a locale or ICU:
// trimming of White_Space code points and full upper-casing (one code point may become
// several, e.g. U+00DF to "SS"). The case table is generated from the Unicode database by
// tools/make_upper_case_table.py; texts that are not valid UTF-8 pass through byte by byte.

#include <string>
#include <string_view>

namespace tarnvelle::unicode {

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without White_Space code points at either end.
std::string_view trim(std::string_view text);

// Full upper case of `text`, unconditional mappings (no language-specific rules).
void append_upper(std::string& out, std::string_view text);
std::string to_upper(std::string_view text);

}  // namespace tarnvelle::unicode
