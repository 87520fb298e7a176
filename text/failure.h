#pragma once

#include <string>
#include <utility>
#include <variant>

namespace orvex {

/// Why a step could not give its value, in the words the user is shown.
struct Failure {
  std::string text;
};

/// The one shape of "a value or why not" in this project. A step that yields
/// a value returns an Outcome; a check that yields none returns
/// std::optional<Failure>, nothing meaning accepted.
template <typename Value, typename Error = Failure>
class Outcome {
 public:
  Outcome(Value value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool failed() const { return state_.index() == 1; }
  /// The value; only when !failed().
  const Value& value() const { return std::get<0>(state_); }
  /// Why there is no value; only when failed().
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<Value, Error> state_;
};

}  // namespace orvex
