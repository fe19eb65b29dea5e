#pragma once
// Results are values: a command, a reader or a request yields either its value or one
// failure text for the user. Nothing throws across the bridge.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tarnvelle {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { assert(!ok()); return std::get<1>(state_); }
  Failure failure() const { return Failure{error()}; }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { assert(failed_); return error_; }
  Failure failure() const { return Failure{error_}; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace tarnvelle

// Evaluates a Result expression; on failure returns its failure from the enclosing
// function, otherwise declares `var` holding the value.
#define TARNVELLE_CONCAT_INNER(a, b) a##b
#define TARNVELLE_CONCAT(a, b) TARNVELLE_CONCAT_INNER(a, b)
#define TRY_ASSIGN(var, expr)                                             \
  auto TARNVELLE_CONCAT(var, _result_) = (expr);                          \
  if (!TARNVELLE_CONCAT(var, _result_)) return TARNVELLE_CONCAT(var, _result_).failure(); \
  auto var = std::move(TARNVELLE_CONCAT(var, _result_)).value()

#define TRY_VOID(expr)                                   \
  do {                                                   \
    auto tarnvelle_try_result_ = (expr);                 \
    if (!tarnvelle_try_result_) return tarnvelle_try_result_.failure(); \
  } while (0)
