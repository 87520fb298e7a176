#include "platform/handle_list.h"

#include <algorithm>
#include <cstdint>

namespace orvex {

bool isConsolePseudoHandle(const void* handle) {
  return (reinterpret_cast<std::uintptr_t>(handle) & 3) == 3;
}

std::vector<void*> handleListEntries(const std::vector<void*>& handles) {
  std::vector<void*> entries;
  for (void* handle : handles) {
    if (handle == nullptr || isConsolePseudoHandle(handle)) continue;
    if (std::find(entries.begin(), entries.end(), handle) != entries.end()) {
      continue;
    }
    entries.push_back(handle);
  }
  return entries;
}

}  // namespace orvex
