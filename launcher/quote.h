#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// `text` between double quotes with every byte that is not printable text
/// written as an escape, so that hostile bytes show plainly in messages.
/// Double quote and backslash are escaped; invalid UTF-8 bytes become \xHH.
std::string quoted(std::string_view text);

}  // namespace orvex
