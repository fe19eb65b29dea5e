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
  void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  // Whether the value about to be written needs a comma before it (and records that the
  // next one will). No stack is needed: after a container closes, its scope has a value.
  bool take_comma();
  void put_text(bool comma, std::string_view text, bool colon);

  std::string out_;
  bool need_comma_ = false;
  bool after_key_ = false;
};

// Appends `text` as a JSON string literal (with quotes) to `out`.
void append_quoted(std::string& out, std::string_view text);
// Shortest round-trip decimal form of a finite double, "null" otherwise.
std::string format_number(double value);

}  // namespace tarnvelle::json
