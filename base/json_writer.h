#pragma once
// A small compact JSON writer that keeps fields in the order they are written, writes
// finite doubles in shortest round-trip form and non-finite ones as null.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnvelle::json {

namespace detail {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// Nonzero when one of the eight bytes of `word` needs escaping.
constexpr std::uint64_t special_bytes(std::uint64_t word) {
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  return (((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) |
          ((backslash - ones) & ~backslash)) &
         highs;
}

inline std::uint64_t load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

inline std::uint64_t load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// Copies a short text (up to 48 bytes) to `out`, which has room for 48 bytes, and tells
// whether it has nothing to escape. The bytes go in words that may overlap, without a
// library call or a loop over single bytes.
[[gnu::always_inline]] inline bool copy_plain(char* out, std::string_view text) {
  const char* s = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    std::uint64_t special = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      const std::uint64_t word = load8(s + i);
      std::memcpy(out + i, &word, 8);
      special |= special_bytes(word);
    }
    const std::uint64_t last = load8(s + n - 8);
    std::memcpy(out + n - 8, &last, 8);
    return (special | special_bytes(last)) == 0;
  }
  if (n >= 4) {
    const std::uint64_t first = load4(s);
    const std::uint64_t last = load4(s + n - 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
    return special_bytes(first | last << 32) == 0;
  }
  if (n == 0) return true;
  // One to three bytes: the first, middle and last cover them all; spaces fill the word.
  const auto a = static_cast<unsigned char>(s[0]);
  const auto b = static_cast<unsigned char>(s[n / 2]);
  const auto c = static_cast<unsigned char>(s[n - 1]);
  out[0] = static_cast<char>(a);
  out[n / 2] = static_cast<char>(b);
  out[n - 1] = static_cast<char>(c);
  return special_bytes(a | std::uint64_t{b} << 8 | std::uint64_t{c} << 16 | (ones * ' ') << 24) ==
         0;
}

}  // namespace detail

class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& number(double value);
  Writer& integer(std::int64_t value);
  Writer& boolean(bool value);
  Writer& null();
  // Inserts an already valid JSON text as one value (pass-through replies).
  Writer& raw(std::string_view json_text);

  // Room for `bytes` more output, so that large results grow their buffer once.
  void reserve(std::size_t bytes);

  const std::string& text() const;
  std::string take();

 private:
  // Whether the value about to be written needs a comma before it (and records that the
  // next one will). No stack is needed: after a container closes, its scope has a value.
  bool take_comma();
  // Field names and most texts are short and need no escaping: those are copied at once
  // (inline, so that a literal name's check folds away), the others are quoted.
  void put_text(bool comma, std::string_view text, bool colon);
  void put_quoted(bool comma, std::string_view text, bool colon);

  // The text is written straight into the string's characters: `room` makes sure at least
  // `bytes` of them are free after the text and returns where the text ends; `end_at` then
  // marks the new end. The string itself may be longer than the text (spare room, cut off
  // when the text is read); a string append per token costs more than writing the token.
  char* room(std::size_t bytes) {
    if (out_.size() - size_ < bytes) grow(bytes);
    return out_.data() + size_;
  }
  void end_at(const char* end) { size_ = static_cast<std::size_t>(end - out_.data()); }
  void grow(std::size_t bytes);
  // Cuts the spare room off, for the rare writes that append to the string itself.
  std::string& exact() const {
    out_.resize(size_);
    return out_;
  }

  mutable std::string out_;
  std::size_t size_ = 0;  // the length of the text in out_
  bool need_comma_ = false;
  bool after_key_ = false;
};

inline bool Writer::take_comma() {
  if (after_key_) {
    after_key_ = false;
    return false;
  }
  bool comma = need_comma_;
  need_comma_ = true;
  return comma;
}

// Always inlined: a call costs as much as the copy, and a literal name then folds.
[[gnu::always_inline]] inline void Writer::put_text(bool comma, std::string_view text, bool colon) {
  constexpr std::size_t short_text = 48;
  if (text.size() <= short_text) {
    char* out = room(short_text + 4);
    *out = ',';
    out += comma;
    *out++ = '"';
    if (detail::copy_plain(out, text)) {
      out += text.size();
      *out++ = '"';
      *out = ':';
      end_at(out + colon);
      return;
    }
  }
  put_quoted(comma, text, colon);
}

[[gnu::always_inline]] inline Writer& Writer::key(std::string_view name) {
  put_text(take_comma(), name, true);
  after_key_ = true;
  return *this;
}

[[gnu::always_inline]] inline Writer& Writer::string(std::string_view text) {
  put_text(take_comma(), text, false);
  return *this;
}

// Appends `text` as a JSON string literal (with quotes) to `out`.
void append_quoted(std::string& out, std::string_view text);
// Shortest round-trip decimal form of a finite double, "null" otherwise.
std::string format_number(double value);

}  // namespace tarnvelle::json
