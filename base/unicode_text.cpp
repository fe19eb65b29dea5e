/*
 * Decodes UTF-8 by hand to trim White_Space code points and to upper-case text through the
 * generated tables, with no locale involved. decode turns one sequence into a code point, or into
 * length 0 for bytes that are not valid UTF-8; trim, previous_start and append_upper then treat
 * such a byte as one opaque unit and keep it. Upper-casing looks up the multi-code-point
 * expansions first, then the runs, and re-encodes the result with append_utf8.
 */
#include "base/unicode_text.h"

#include <algorithm>
#include <cstdint>

namespace tarnvelle::unicode {

namespace {

// Maps every stride-th code point from first to last by adding delta; the binary search below
// needs the runs sorted by first and a positive stride.
struct UpperRun {
  char32_t first;
  char32_t last;
  std::int32_t stride;
  std::int32_t delta;
};

// One code point whose upper case is the UTF-8 text `upper`, possibly several code points; the
// lookup needs the entries sorted by code_point.
struct UpperExpansion {
  char32_t code_point;
  const char* upper;  // UTF-8
};

#include "base/upper_case_table.inc"

// One decoded code point and its length in bytes; length 0 when the bytes at `at` are not
// a valid UTF-8 sequence (the caller then treats one byte as an opaque unit).
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

Decoded decode(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  // Lead bytes 0x80 to 0xC1 get length 0: lone continuation bytes, and leads that could only start
  // overlong two-byte forms.
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead > 0xF4 || length == 0 || at + length > text.size()) return {0, 0};
  // Keeps the payload bits of the lead byte; for "é" (C3 A9) this gives 0xC3 & 0x1F = 3, then (3
  // << 6) | 0x29 = 0xE9.
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Rejects overlong forms, such as E0 80 80 for zero, by the smallest code point each length may
  // carry; surrogates and values past U+10FFFF are rejected too.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {0, 0};
  }
  return {code_point, length};
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

void append_upper_code_point(std::string& out, char32_t code_point) {
  // Expansions take priority: a code point listed there is never also looked up in the runs.
  auto expansion = std::lower_bound(
      std::begin(upper_expansions), std::end(upper_expansions), code_point,
      [](const UpperExpansion& entry, char32_t wanted) { return entry.code_point < wanted; });
  if (expansion != std::end(upper_expansions) && expansion->code_point == code_point) {
    out += expansion->upper;
    return;
  }
  // The last run that starts at or before the code point.
  auto run = std::upper_bound(
      std::begin(upper_runs), std::end(upper_runs), code_point,
      [](char32_t wanted, const UpperRun& entry) { return wanted < entry.first; });
  if (run != std::begin(upper_runs)) {
    --run;
    // Inside the run, only offsets divisible by the stride change; with first 0x101, stride 2 and
    // delta -1, 0x103 becomes 0x102 and 0x102 stays as it is.
    if (code_point <= run->last && (code_point - run->first) % run->stride == 0) {
      code_point = static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run->delta);
    }
  }
  append_utf8(out, code_point);
}

// Start of the code point that ends at `end` (exclusive), or end - 1 when the bytes
// before `end` are no valid sequence.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Steps back over at most three continuation bytes, since a sequence is at most four bytes long.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  Decoded decoded = decode(text, start);
  // The sequence must end exactly at `end`; otherwise the byte just before it is treated as an
  // opaque unit.
  return decoded.length == end - start ? start : end - 1;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded decoded = decode(text, begin);
    // An invalid byte stops the trimming as well, so "\xa0 a" keeps its leading space.
    if (decoded.length == 0 || !is_white_space(decoded.code_point)) break;
    begin += decoded.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = previous_start(text, end);
    Decoded decoded = decode(text, start);
    // A single byte that does not decode on its own ends the trimming from the back too.
    if (decoded.length != end - start || !is_white_space(decoded.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

void append_upper(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // The common case: a run of ASCII, copied at once and upper-cased in place.
    std::size_t run_end = at;
    while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) < 0x80) ++run_end;
    if (run_end > at) {
      // Upper-casing starts where the appended text begins, so any text already in `out` stays
      // untouched.
      std::size_t from = out.size();
      out.append(text, at, run_end - at);
      for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 0x20);
      }
      at = run_end;
      continue;
    }
    Decoded decoded = decode(text, at);
    // A byte that is not valid UTF-8 is copied unchanged and the scan moves on by exactly one
    // byte.
    if (decoded.length == 0) {
      out.push_back(text[at]);
      ++at;
      continue;
    }
    append_upper_code_point(out, decoded.code_point);
    at += decoded.length;
  }
}

std::string to_upper(std::string_view text) {
  std::string out;
  // Only a first guess: expansions can make the result longer than the input.
  out.reserve(text.size());
  append_upper(out, text);
  return out;
}

}  // namespace tarnvelle::unicode
