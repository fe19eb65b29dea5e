/*
 * A byte-driven state machine that walks a client's request stream and stops at the first byte
 * that breaks strict HTTP/1.x framing. feed walks each piece, counting body bytes in bulk and
 * sending head and chunk-framing bytes one at a time to step. step moves between states, and
 * head_byte counts the head toward its cap. end_field_line tallies the framing headers as each
 * header line ends, and end_head picks the body mode. State carries over between feed calls, so a
 * request may be split across pieces at any byte; start_request resets everything once a request
 * ends.
 */
#include "reference_server/http/request_scanner.h"

#include <algorithm>
#include <limits>

namespace tarnvelle::server {

namespace {

// Each fault pairs a status with static user text. A well-formed but unserved version gets 505, an
// oversized head 431, and every other framing fault 400.
constexpr StreamFault kLineEnd{400, "A line of the request head does not end in CR LF."};
constexpr StreamFault kRequestLine{400, "The request line is not valid."};
constexpr StreamFault kVersion{505, "This version of HTTP is not served (1.1 and 1.0 are)."};
constexpr StreamFault kFolded{400, "A header line is folded onto the next line."};
constexpr StreamFault kNoColon{400, "A header line has no colon."};
constexpr StreamFault kName{400, "A header name is not valid."};
constexpr StreamFault kControl{400, "A header value holds a control character."};
constexpr StreamFault kLength{400, "The Content-Length header is not a plain number."};
constexpr StreamFault kTwoLengths{400, "The request has more than one Content-Length header."};
constexpr StreamFault kCoding{400, "Only the chunked transfer coding is accepted."};
constexpr StreamFault kTwoCodings{400, "The request has more than one Transfer-Encoding header."};
constexpr StreamFault kBoth{400, "The request has both Content-Length and Transfer-Encoding."};
constexpr StreamFault kCodingVersion{400, "Transfer-Encoding needs HTTP/1.1."};
constexpr StreamFault kNoHost{400, "The request has no Host header."};
constexpr StreamFault kTwoHosts{400, "The request has more than one Host header."};
constexpr StreamFault kTooLarge{431, "The request head is too large."};
constexpr StreamFault kChunk{400, "The chunked body is not framed correctly."};

// RFC 9110 token characters (methods and field names).
bool is_token(char c) {
  // Bytes at 0x80 and above match neither the ranges nor the punctuation list, so they are never
  // token characters.
  const auto u = static_cast<unsigned char>(c);
  if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Control bytes other than the tab, and DEL: never part of a field value or chunk extension.
bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The tab is let through because it is whitespace inside values, and the value reader treats it
  // like a space.
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

// ASCII-only lowering that ignores the locale, so header names compare the same everywhere.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a non-hex byte, which is how chunk_size tells that the size digits have ended.
  return -1;
}

constexpr std::string_view kChunked = "chunked";

}  // namespace

RequestScanner::Verdict RequestScanner::feed(std::string_view bytes) {
  Verdict verdict;
  if (state_ == State::failed) {
    // A failed scanner never recovers: sound stays 0, so nothing of this piece may be passed on.
    verdict.fault = StreamFault{400, "The request was refused."};
    return verdict;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Body bytes are counted in bulk; only framing is read byte by byte.
    if (state_ == State::body_fixed || state_ == State::chunk_data) {
      // Takes whatever is left of the body or chunk from this piece. For example, with 10 bytes
      // remaining and 4 in the piece, it takes 4 and leaves 6 for the next call.
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size() - at));
      at += taken;
      remaining_ -= taken;
      if (remaining_ == 0) {
        if (state_ == State::body_fixed) {
          // A complete fixed body ends the request. The loop keeps going on the same piece, so a
          // pipelined next request is scanned at once.
          start_request();
        } else {
          state_ = State::chunk_data_cr;
        }
      }
      continue;
    }
    // sound is set to the offending byte's index, so exactly the bytes before it may be forwarded.
    if (auto fault = step(bytes[at])) {
      state_ = State::failed;
      verdict.sound = at;
      verdict.fault = fault;
      return verdict;
    }
    ++at;
  }
  verdict.sound = at;
  return verdict;
}

void RequestScanner::start_request() {
  *this = RequestScanner();
}

std::optional<StreamFault> RequestScanner::head_byte() {
  // The counter is raised before the test, so kMostHeadBytes bytes pass and the next one faults.
  if (++head_bytes_ > kMostHeadBytes) return kTooLarge;
  return std::nullopt;
}

std::optional<StreamFault> RequestScanner::step(char c) {
  switch (state_) {
    case State::body_fixed:
    case State::chunk_data:
    case State::failed:
      return std::nullopt;  // handled in feed

    case State::line_start:
      if (auto fault = head_byte()) return fault;
      // Empty lines before a request line are skipped, but their bytes still count toward the head
      // cap.
      if (c == '\r') {
        state_ = State::line_start_lf;
      } else if (is_token(c)) {
        state_ = State::method;
        part_bytes_ = 1;
      } else {
        // A bare LF is reported as a line-end fault; any other non-token byte as a bad request
        // line.
        return c == '\n' ? kLineEnd : kRequestLine;
      }
      return std::nullopt;
    case State::line_start_lf:
      if (auto fault = head_byte()) return fault;
      if (c != '\n') return kLineEnd;
      state_ = State::line_start;
      return std::nullopt;

    case State::method:
      if (auto fault = head_byte()) return fault;
      if (c == ' ') {
        state_ = State::target;
        part_bytes_ = 0;
      } else if (!is_token(c)) {
        return c == '\r' || c == '\n' ? kLineEnd : kRequestLine;
      }
      return std::nullopt;
    case State::target: {
      if (auto fault = head_byte()) return fault;
      const auto u = static_cast<unsigned char>(c);
      // A space only ends a non-empty target. A second space right after the method fails the
      // printable-byte test below and becomes kRequestLine.
      if (c == ' ' && part_bytes_ > 0) {
        state_ = State::version;
        part_bytes_ = 0;
      } else if (u > 0x20 && u < 0x7f) {
        ++part_bytes_;
      } else {
        return kRequestLine;
      }
      return std::nullopt;
    }
    case State::version:
      if (auto fault = head_byte()) return fault;
      if (c == '\r') {
        const std::string_view version(version_.data(), part_bytes_);
        if (version == "HTTP/1.1" || version == "HTTP/1.0") {
          http_1_0_ = version == "HTTP/1.0";
          state_ = State::request_line_lf;
          return std::nullopt;
        }
        // A version of the right shape but unserved, such as "HTTP/2.0", gets 505; anything else,
        // such as "HTTX/1.1", gets 400.
        return version.size() == 8 && version.substr(0, 5) == "HTTP/" ? kVersion : kRequestLine;
      }
      if (c == '\n') return kLineEnd;
      // A ninth character, an inner space or a control byte means this cannot be one of the two
      // accepted versions.
      if (part_bytes_ == 8 || c == ' ' || is_control(c)) return kRequestLine;
      version_[part_bytes_++] = c;
      return std::nullopt;
    case State::request_line_lf:
      if (auto fault = head_byte()) return fault;
      if (c != '\n') return kLineEnd;
      state_ = State::field_start;
      return std::nullopt;

    case State::field_start:
      if (auto fault = head_byte()) return fault;
      // A CR at the start of a line is the empty line that ends the head, or the trailers.
      if (c == '\r') {
        state_ = State::head_end_lf;
      } else if (c == ' ' || c == '\t') {
        // Folded lines are refused outright rather than unfolded.
        return kFolded;
      } else if (c == '\n') {
        return kLineEnd;
      } else if (c == ':' || !is_token(c)) {
        return kName;
      } else {
        state_ = State::field_name;
        // Names are stored lower case so the comparison with the framing header names ignores
        // case.
        name_[0] = lower(c);
        part_bytes_ = 1;
      }
      return std::nullopt;
    case State::field_name:
      if (auto fault = head_byte()) return fault;
      if (c == ':') {
        // Only names that fit name_ can match. The longest framing name, "transfer-encoding", has
        // 17 characters; any longer name is left as Field::other.
        const std::string_view name(name_.data(), std::min(part_bytes_, name_.size()));
        field_ = Field::other;
        // Trailers carry no framing: only the head's framing headers count.
        if (!in_trailers_ && part_bytes_ <= name_.size()) {
          if (name == "content-length") field_ = Field::content_length;
          if (name == "transfer-encoding") field_ = Field::transfer_encoding;
          if (name == "host") field_ = Field::host;
        }
        // The value reader is reset for each line, since one value must not carry into the next.
        value_part_ = ValuePart::leading_space;
        value_number_ = 0;
        value_matched_ = 0;
        state_ = State::field_value;
      } else if (c == '\r' || c == '\n') {
        return kNoColon;
      } else if (!is_token(c)) {
        return kName;
      } else {
        if (part_bytes_ < name_.size()) name_[part_bytes_] = lower(c);
        ++part_bytes_;
      }
      return std::nullopt;
    case State::field_value: {
      if (auto fault = head_byte()) return fault;
      if (c == '\r') {
        state_ = State::field_lf;
        return std::nullopt;
      }
      if (is_control(c)) return c == '\n' ? kLineEnd : kControl;
      // Values of other headers, Host included, are only checked for control bytes.
      if (field_ != Field::content_length && field_ != Field::transfer_encoding) return std::nullopt;
      const bool space = c == ' ' || c == '\t';
      // A framing value is optional whitespace, text, then optional whitespace. Any text after
      // trailing whitespace, as in "1 2", marks it bad.
      switch (value_part_) {
        case ValuePart::leading_space:
          if (space) break;
          value_part_ = ValuePart::text;
          [[fallthrough]];
        case ValuePart::text:
          if (space) {
            value_part_ = ValuePart::trailing_space;
          } else if (field_ == Field::content_length) {
            if (c < '0' || c > '9') {
              value_part_ = ValuePart::bad;
            } else {
              const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
              const auto digit = static_cast<std::uint64_t>(c - '0');
              // Saturates at the largest uint64 instead of wrapping. The test asks whether
              // value_number_ * 10 + digit would pass the maximum.
              value_number_ = value_number_ > (most - digit) / 10 ? most : value_number_ * 10 + digit;
            }
          } else if (value_matched_ < kChunked.size() && lower(c) == kChunked[value_matched_]) {
            ++value_matched_;
          } else {
            value_part_ = ValuePart::bad;
          }
          break;
        case ValuePart::trailing_space:
          if (!space) value_part_ = ValuePart::bad;
          break;
        case ValuePart::bad:
          break;
      }
      return std::nullopt;
    }
    case State::field_lf:
      if (auto fault = head_byte()) return fault;
      if (c != '\n') return kLineEnd;
      state_ = State::field_start;
      // The header line is judged only once its CR LF is complete.
      return end_field_line();
    case State::head_end_lf:
      if (auto fault = head_byte()) return fault;
      if (c != '\n') return kLineEnd;
      if (in_trailers_) {
        // The empty line after the trailers ends a chunked request.
        start_request();
        return std::nullopt;
      }
      return end_head();

    case State::chunk_size: {
      const int digit = hex_value(c);
      if (digit >= 0) {
        // Sixteen hex digits hold any size; more would wrap.
        if (++chunk_digits_ > 16 || remaining_ > (std::numeric_limits<std::uint64_t>::max() >> 4)) return kChunk;
        remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(digit);
        return std::nullopt;
      }
      // A size needs at least one digit. Whitespace before ';' or CR is refused.
      if (chunk_digits_ == 0) return kChunk;
      if (c == ';') {
        state_ = State::chunk_extension;
      } else if (c == '\r') {
        state_ = State::chunk_size_lf;
      } else {
        return kChunk;
      }
      return std::nullopt;
    }
    case State::chunk_extension:
      if (c == '\r') {
        state_ = State::chunk_size_lf;
      } else if (is_control(c)) {
        return kChunk;
      } else if (++part_bytes_ > kMostHeadBytes) {
        return kChunk;
      }
      return std::nullopt;
    case State::chunk_size_lf:
      if (c != '\n') return kChunk;
      part_bytes_ = 0;
      chunk_digits_ = 0;
      // A zero size is the last chunk. head_bytes_ restarts so the trailer section gets its own
      // cap.
      if (remaining_ == 0) {
        // The last chunk: trailer lines, then the empty line.
        in_trailers_ = true;
        head_bytes_ = 0;
        state_ = State::field_start;
      } else {
        state_ = State::chunk_data;
      }
      return std::nullopt;
    case State::chunk_data_cr:
      // The chunk data must be followed by exactly CR LF before the next size line.
      if (c != '\r') return kChunk;
      state_ = State::chunk_data_lf;
      return std::nullopt;
    case State::chunk_data_lf:
      if (c != '\n') return kChunk;
      state_ = State::chunk_size;
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<StreamFault> RequestScanner::end_field_line() {
  // A value that was never started, or that turned bad, faults for the framing headers.
  const bool bad = value_part_ == ValuePart::bad;
  switch (field_) {
    case Field::content_length:
      // A Content-Length holding only whitespace is still in leading_space and is refused, like a
      // non-numeric one.
      if (bad || value_part_ == ValuePart::leading_space) return kLength;
      // A second Content-Length is refused even when it has the same value.
      if (++lengths_ > 1) return kTwoLengths;
      content_length_ = value_number_;
      break;
    case Field::transfer_encoding:
      if (bad || value_matched_ != kChunked.size()) return kCoding;
      if (++encodings_ > 1) return kTwoCodings;
      break;
    case Field::host:
      if (++hosts_ > 1) return kTwoHosts;
      break;
    case Field::other:
      break;
  }
  // Checked after every line, so Content-Length and Transfer-Encoding clash whichever comes first.
  if (lengths_ > 0 && encodings_ > 0) return kBoth;
  return std::nullopt;
}

std::optional<StreamFault> RequestScanner::end_head() {
  // Transfer-Encoding needs HTTP/1.1; HTTP/1.0 may omit Host, HTTP/1.1 may not.
  if (encodings_ > 0 && http_1_0_) return kCodingVersion;
  if (hosts_ == 0 && !http_1_0_) return kNoHost;
  if (encodings_ > 0) {
    state_ = State::chunk_size;
    remaining_ = 0;
    chunk_digits_ = 0;
    part_bytes_ = 0;
  } else if (content_length_ > 0) {
    state_ = State::body_fixed;
    remaining_ = content_length_;
  } else {
    start_request();
  }
  return std::nullopt;
}

}  // namespace tarnvelle::server
