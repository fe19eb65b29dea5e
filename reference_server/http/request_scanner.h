#pragma once
// Follows the framing of a client's stream of requests byte by byte, as they arrive, and
// finds the first byte that two HTTP readers could take differently: a line end other than
// CR LF, a control byte in a header, a folded or colon-less header line, an unclear body
// length, a chunked body framed loosely, a head past the size cap. Everything before that
// byte is sound and may be passed on; the byte and all after it may not. Bodies are counted,
// never kept, so the next head is always found where every sound reader finds it.
// Pure computation; a few dozen bytes of state per connection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnvelle::server {

struct StreamFault {
  int status = 400;
  std::string_view text;  // user-facing, static
};

class RequestScanner {
 public:
  // A request head (request line, header lines, the empty line) holds this many bytes at
  // most; so does a chunked body's trailer section.
  static constexpr std::size_t kMostHeadBytes = 16 * 1024;

  struct Verdict {
    std::size_t sound = 0;  // leading bytes of the piece that may be passed on
    std::optional<StreamFault> fault;  // set: the byte at `sound` broke the framing
  };
  // Takes the next piece of the stream. After a fault, every later piece is refused whole.
  Verdict feed(std::string_view bytes);

  // Whether the stream stands between two requests (nothing of a next one seen yet).
  bool between_requests() const { return state_ == State::line_start && head_bytes_ == 0; }

 private:
  enum class State : std::uint8_t {
    line_start,  // before a request line; empty lines are let by
    line_start_lf,
    method,
    target,
    version,
    request_line_lf,
    field_start,  // a header line or the empty line that ends the head (or the trailers)
    field_name,
    field_value,
    field_lf,
    head_end_lf,
    body_fixed,
    chunk_size,
    chunk_extension,
    chunk_size_lf,
    chunk_data,
    chunk_data_cr,
    chunk_data_lf,
    failed,
  };
  // Which header the current line is, for the ones that decide the framing.
  enum class Field : std::uint8_t { other, content_length, transfer_encoding, host };
  // Reading a Content-Length or Transfer-Encoding value as it arrives.
  enum class ValuePart : std::uint8_t { leading_space, text, trailing_space, bad };

  std::optional<StreamFault> step(char c);
  std::optional<StreamFault> head_byte();
  std::optional<StreamFault> end_field_line();
  std::optional<StreamFault> end_head();
  void start_request();

  State state_ = State::line_start;
  bool in_trailers_ = false;
  std::size_t head_bytes_ = 0;
  std::size_t part_bytes_ = 0;  // of the request line's current part, or the field name
  std::array<char, 18> name_{};  // the field name so far, lower case (longer: no framing header)
  std::array<char, 9> version_{};
  Field field_ = Field::other;
  ValuePart value_part_ = ValuePart::leading_space;
  std::uint64_t value_number_ = 0;  // Content-Length digits so far (saturating)
  std::size_t value_matched_ = 0;   // characters of "chunked" matched so far
  std::uint8_t lengths_ = 0, encodings_ = 0, hosts_ = 0;
  bool http_1_0_ = false;
  std::uint64_t content_length_ = 0;
  std::uint64_t remaining_ = 0;  // body bytes of the current fixed body or chunk
  std::uint8_t chunk_digits_ = 0;
};

}  // namespace tarnvelle::server
