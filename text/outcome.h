#pragma once

#include <utility>
#include <variant>

#include "text/failure.h"

namespace orvex {

/// The one shape of "a value, or why not" in this project: every step that
/// can fail returns an Outcome, and the caller asks failed() before it takes
/// value() or error(). `Error` is the user's words (Failure) unless the step
/// says otherwise (a system error code, a message).
template <typename Value, typename Error = Failure>
class Outcome {
 public:
  Outcome(Value value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool failed() const { return state_.index() == 1; }
  /// The value; only when !failed().
  const Value& value() const { return std::get<0>(state_); }
  /// The value moved out, for a value that cannot be copied; only when
  /// !failed().
  Value takeValue() && { return std::get<0>(std::move(state_)); }
  /// Why there is no value; only when failed().
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<Value, Error> state_;
};

/// What a step that yields no value returns when it went through:
/// `return done;`.
struct Done {};
inline constexpr Done done{};

/// A step that yields no value: it went through, or why not. There is no
/// empty case to mistake for either: the step returns `done` or an error.
template <typename Error>
class Outcome<void, Error> {
 public:
  Outcome(Done) {}
  Outcome(Error error) : error_(std::move(error)), failed_(true) {}

  bool failed() const { return failed_; }
  /// Why it did not go through; only when failed().
  const Error& error() const { return error_; }

 private:
  Error error_{};
  bool failed_ = false;
};

}  // namespace orvex
