#include "base/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarnvelle::json {

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

using detail::load8;
using detail::special_bytes;

// End of the run of `text` from `from` on that needs no escaping. Eight bytes are tested
// at a time: most texts have nothing to escape.
std::size_t plain_run_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    if (special_bytes(load8(text.data() + i))) break;
  }
  while (i < text.size() && !needs_escape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// ---- shortest round-trip form of a double ----
//
// The same characters as std::to_chars(first, last, value): the shortest digits that read
// back as the same double (the nearest such digits if several, the even one on a tie),
// written in fixed or scientific form, whichever is shorter, fixed on equal length. The
// digits come from the Schubfach method (R. Giulietti, "The Schubfach way to render
// doubles"): the value and the ends of its rounding interval scaled by one 128-bit power
// of ten, rounded to odd. Subnormal values and whole numbers of 2^53 and more written in
// fixed form (printed in full, not as their shortest digits) are left to std::to_chars.

struct Decimal {
  std::uint64_t digits;
  int exponent;  // value = digits * 10^exponent
};

// floor(log2(10^e)) for |e| <= 1233, floor(log10(2^e)) and floor(log10(3/4 * 2^e)) for
// |e| <= 2620.
constexpr int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }
constexpr int floor_log10_pow2(int e) { return (e * 1262611) >> 22; }
constexpr int floor_log10_three_quarters_pow2(int e) { return (e * 1262611 - 524031) >> 22; }

constexpr int min_pow10 = -292;
constexpr int max_pow10 = 324;

struct Pow10 {
  std::uint64_t high;
  std::uint64_t low;
};

// An unsigned integer of up to 1280 bits, enough for 10^324 and for 2^1100 / 10^292,
// only to compute the table below while compiling.
struct BigNumber {
  static constexpr int size = 40;
  std::array<std::uint32_t, size> limbs{};  // least significant first

  constexpr void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
  }
  constexpr void divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      const std::uint64_t part = remainder << 32 | limbs[static_cast<std::size_t>(i)];
      limbs[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
  }
  constexpr int bit_length() const {
    for (int i = size - 1; i >= 0; --i) {
      if (const std::uint32_t limb = limbs[static_cast<std::size_t>(i)]) {
        return i * 32 + std::bit_width(limb);
      }
    }
    return 0;
  }
  constexpr bool bit(int at) const {
    return at >= 0 && (limbs[static_cast<std::size_t>(at / 32)] >> (at % 32) & 1) != 0;
  }
  // Bits [from, from + 128) as a number; bits below zero count as zeros.
  constexpr Pow10 bits_from(int from) const {
    Pow10 out{0, 0};
    for (int i = 127; i >= 0; --i) {
      const bool set = bit(from + i);
      if (i >= 64) {
        out.high |= std::uint64_t{set} << (i - 64);
      } else {
        out.low |= std::uint64_t{set} << i;
      }
    }
    return out;
  }
};

// g(e) = floor(10^e * 2^(127 - floor(log2(10^e)))) + 1 for e in [min_pow10, max_pow10]:
// 10^e with its leading bit at 2^127, rounded up.
constexpr std::array<Pow10, max_pow10 - min_pow10 + 1> make_pow10_table() {
  std::array<Pow10, max_pow10 - min_pow10 + 1> table{};
  auto round_up = [](Pow10 g) {
    g.low += 1;
    g.high += g.low == 0;
    return g;
  };
  BigNumber power;  // 10^e
  power.limbs[0] = 1;
  for (int e = 0; e <= max_pow10; ++e) {
    const int length = power.bit_length();
    table[static_cast<std::size_t>(e - min_pow10)] = round_up(power.bits_from(length - 128));
    power.multiply(10);
  }
  // 10^-m * 2^(127 + L) with L the bit length of 10^m, as floor(2^big / 10^m) shifted down.
  constexpr int big = 1100;
  BigNumber quotient;  // floor(2^big / 10^m)
  quotient.limbs[big / 32] = std::uint32_t{1} << (big % 32);
  power = BigNumber{};
  power.limbs[0] = 1;
  for (int m = 1; m <= -min_pow10; ++m) {
    quotient.divide(10);
    power.multiply(10);
    const int length = power.bit_length();
    table[static_cast<std::size_t>(-m - min_pow10)] =
        round_up(quotient.bits_from(big - 127 - length));
  }
  return table;
}

constexpr auto pow10_table = make_pow10_table();

static_assert(floor_log2_pow10(-292) == -971 && floor_log2_pow10(324) == 1076);
static_assert(pow10_table[0 - min_pow10].high == 0x8000000000000000ULL &&
              pow10_table[0 - min_pow10].low == 1);
static_assert(std::all_of(pow10_table.begin(), pow10_table.end(),
                          [](Pow10 g) { return g.high >> 63 == 1; }));

// floor(g * cp / 2^128), its last bit set when the division leaves a remainder.
std::uint64_t round_to_odd(Pow10 g, std::uint64_t cp) {
  using u128 = unsigned __int128;
  const u128 x = static_cast<u128>(g.low) * cp;
  const u128 y = static_cast<u128>(g.high) * cp;
  const auto x1 = static_cast<std::uint64_t>(x >> 64);
  const auto y0 = static_cast<std::uint64_t>(y);
  auto y1 = static_cast<std::uint64_t>(y >> 64);
  const std::uint64_t z = y0 + x1;
  y1 += z < x1;
  return y1 | (z != 0);
}

// The shortest decimal of a positive normal double with significand bits `fraction` and
// biased exponent `biased` (1 to 2046). It may end in zeros.
Decimal shortest_decimal(std::uint64_t fraction, int biased) {
  const std::uint64_t c = fraction | std::uint64_t{1} << 52;
  const int q = biased - 1075;  // value = c * 2^q

  // Whole numbers below 2^53.
  if (q <= 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return {c >> -q, 0};

  const bool even = c % 2 == 0;
  const bool lower_closer = fraction == 0 && biased > 1;
  const std::uint64_t cb = 4 * c;
  const std::uint64_t cbl = cb - 2 + lower_closer;
  const std::uint64_t cbr = cb + 2;
  const int k = lower_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
  const int h = q + floor_log2_pow10(-k) + 1;  // 1 to 4
  const Pow10 g = pow10_table[static_cast<std::size_t>(-k - min_pow10)];
  const std::uint64_t vbl = round_to_odd(g, cbl << h);
  const std::uint64_t vb = round_to_odd(g, cb << h);
  const std::uint64_t vbr = round_to_odd(g, cbr << h);
  const std::uint64_t lower = vbl + !even;
  const std::uint64_t upper = vbr - !even;

  const std::uint64_t s = vb / 4;
  if (s >= 10) {
    // One digit less, when exactly one of its two candidates lies in the interval.
    const std::uint64_t sp = s / 10;
    const bool up_inside = lower <= 40 * sp;
    const bool wp_inside = 40 * sp + 40 <= upper;
    if (up_inside != wp_inside) return {sp + wp_inside, k + 1};
  }
  const bool u_inside = lower <= 4 * s;
  const bool w_inside = 4 * s + 4 <= upper;
  if (u_inside != w_inside) return {s + w_inside, k};
  const std::uint64_t middle = 4 * s + 2;
  const bool round_up = vb > middle || (vb == middle && (s & 1) != 0);
  return {s + round_up, k};
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void write_pair(char* at, std::uint32_t value) { std::memcpy(at, digit_pairs + 2 * value, 2); }

// Writes the decimal digits of `value` so that they end at `end`: eight at a time in 32-bit
// arithmetic, then two at a time.
void write_digits(char* end, std::uint64_t value) {
  while (value >= 100'000'000) {
    const auto eight = static_cast<std::uint32_t>(value % 100'000'000);
    value /= 100'000'000;
    const std::uint32_t high = eight / 10'000;
    const std::uint32_t low = eight % 10'000;
    end -= 8;
    write_pair(end, high / 100);
    write_pair(end + 2, high % 100);
    write_pair(end + 4, low / 100);
    write_pair(end + 6, low % 100);
  }
  auto rest = static_cast<std::uint32_t>(value);
  while (rest >= 100) {
    end -= 2;
    write_pair(end, rest % 100);
    rest /= 100;
  }
  if (rest >= 10) {
    write_pair(end - 2, rest);
  } else {
    end[-1] = static_cast<char>('0' + rest);
  }
}

int digit_count(std::uint64_t value) {
  static constexpr std::uint64_t powers[] = {
      1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
      1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
      100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
      1000000000000000000ULL, 10000000000000000000ULL};
  const int estimate = (std::bit_width(value) * 1233) >> 12;  // floor or ceiling of log10
  return estimate + 1 - (value < powers[estimate]);
}

// Writes a finite double at `out` and returns the end. The room after `out` must be 40
// bytes: the number takes at most 24, the rest is scratch.
char* write_shortest(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  char* const start = out;
  if (bits >> 63) *out++ = '-';
  if (biased == 0) {
    if (fraction == 0) {
      *out++ = '0';
      return out;
    }
    return std::to_chars(start, start + 32, value).ptr;  // subnormal
  }

  Decimal decimal = shortest_decimal(fraction, biased);
  while (decimal.digits % 10 == 0) {
    decimal.digits /= 10;
    ++decimal.exponent;
  }
  const int n = digit_count(decimal.digits);
  const int e = decimal.exponent;
  const int x = e + n - 1;  // the exponent in scientific form
  const int scientific_length = n + (n > 1) + 2 + (x <= -100 || x >= 100 ? 3 : 2);
  const int fixed_length = e >= 0 ? n + e : x >= 0 ? n + 1 : n + 1 - x;

  // The fixed forms: on equal length, at most five zeros stand before or after the digits.
  if (fixed_length <= scientific_length) {
    if (e >= 0) {  // ddd000
      if (bits << 1 >= std::bit_cast<std::uint64_t>(0x1p53) << 1) {
        return std::to_chars(start, start + 32, value).ptr;  // printed in full
      }
      write_digits(out + n, decimal.digits);
      std::memset(out + n, '0', 8);
      return out + n + e;
    }
    if (x >= 0) {  // ddd.ddd: written one place on, the whole part moves back before the point
      write_digits(out + 1 + n, decimal.digits);
      for (int i = 0; i <= x; ++i) out[i] = out[i + 1];  // bytes: no wide load of fresh stores
      out[x + 1] = '.';
      return out + n + 1;
    }
    std::memset(out, '0', 8);  // 0.000ddd
    out[1] = '.';
    write_digits(out + 1 - x + n, decimal.digits);
    return out + n + 1 - x;
  }
  // d.ddde+XX: the digits are written one place on and the first moves back before the point.
  write_digits(out + 1 + n, decimal.digits);
  out[0] = out[1];
  out[1] = '.';
  out += n > 1 ? n + 1 : 1;
  *out++ = 'e';
  *out++ = x < 0 ? '-' : '+';
  auto magnitude = static_cast<std::uint32_t>(x < 0 ? -x : x);
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  write_pair(out, magnitude);
  return out + 2;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain_end = plain_run_end(text, at);
    out.append(text.data() + at, plain_end - at);
    if (plain_end == text.size()) break;
    auto c = static_cast<unsigned char>(text[plain_end]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
    at = plain_end + 1;
  }
  out.push_back('"');
}

std::string format_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40] = {};
  return std::string(buffer, write_shortest(buffer, value));
}

// The room asked for before each token (up to 52 bytes) is added, so that a good estimate
// of the length never grows the string at its end.
void Writer::reserve(std::size_t bytes) {
  constexpr std::size_t token_room = 64;
  if (out_.size() - size_ < bytes + token_room) grow(bytes + token_room);
}

// At least doubles the string, so that a long text grows it a few times only.
void Writer::grow(std::size_t bytes) {
  out_.resize(std::max({size_ + bytes, 2 * out_.size(), std::size_t{256}}));
}

const std::string& Writer::text() const { return exact(); }

std::string Writer::take() {
  exact();
  std::string text = std::move(out_);
  out_.clear();
  size_ = 0;
  return text;
}

// Texts that are long or need escaping.
void Writer::put_quoted(bool comma, std::string_view text, bool colon) {
  std::string& out = exact();
  if (comma) out.push_back(',');
  append_quoted(out, text);
  if (colon) out.push_back(':');
  size_ = out.size();
}

Writer& Writer::begin_object() {
  char* out = room(2);
  *out = ',';
  out += take_comma();
  *out++ = '{';
  end_at(out);
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_object() {
  char* out = room(1);
  *out++ = '}';
  end_at(out);
  need_comma_ = true;
  return *this;
}

Writer& Writer::begin_array() {
  char* out = room(2);
  *out = ',';
  out += take_comma();
  *out++ = '[';
  end_at(out);
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_array() {
  char* out = room(1);
  *out++ = ']';
  end_at(out);
  need_comma_ = true;
  return *this;
}

Writer& Writer::number(double value) {
  char* out = room(48);
  *out = ',';
  out += take_comma();
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    end_at(out + 4);
    return *this;
  }
  end_at(write_shortest(out, value));
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  char* out = room(24);
  *out = ',';
  out += take_comma();
  end_at(std::to_chars(out, out + 23, value).ptr);
  return *this;
}

Writer& Writer::boolean(bool value) {
  char* out = room(6);
  *out = ',';
  out += take_comma();
  if (value) {
    std::memcpy(out, "true", 4);
    end_at(out + 4);
  } else {
    std::memcpy(out, "false", 5);
    end_at(out + 5);
  }
  return *this;
}

Writer& Writer::null() {
  char* out = room(5);
  *out = ',';
  out += take_comma();
  std::memcpy(out, "null", 4);
  end_at(out + 4);
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  char* out = room(json_text.size() + 1);
  *out = ',';
  out += take_comma();
  std::memcpy(out, json_text.data(), json_text.size());
  end_at(out + json_text.size());
  return *this;
}

}  // namespace tarnvelle::json
