#pragma once
// A small compact JSON writer that keeps fields in the order they are written, writes
// finite doubles in shortest round-trip form and non-finite ones as null.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnvelle::json {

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
  void put_text(bool comma, std::string_view text, bool colon);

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

// Appends `text` as a JSON string literal (with quotes) to `out`.
void append_quoted(std::string& out, std::string_view text);
// Shortest round-trip decimal form of a finite double, "null" otherwise.
std::string format_number(double value);

}  // namespace tarnvelle::json
