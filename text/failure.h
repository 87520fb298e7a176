#pragma once

#include <string>

namespace orvex {

/// Why a step could not give its value, in the words the user is shown.
struct Failure {
  std::string text;
};

}  // namespace orvex
