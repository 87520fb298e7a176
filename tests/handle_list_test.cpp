// Which handles a companion's handle list names. Any values serve: the
// function looks only at them, so Windows 7's console pseudo-handles, which
// no later Windows (nor Wine) hands out, are tested here.
#include "platform/handle_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvex {
namespace {

void* handle(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(HandleListEntries, NamesEachRealHandleOnceAndNothingElse) {
  void* const invalid = handle(~std::uintptr_t{0});  // INVALID_HANDLE_VALUE
  struct Case {
    const char* name;
    std::vector<void*> standard;  // input, output, error
    std::vector<void*> expected;
  };
  const Case cases[] = {
      {"three real handles",
       {handle(0x40), handle(0x44), handle(0x48)},
       {handle(0x40), handle(0x44), handle(0x48)}},
      {"console pseudo-handles of Windows 7",
       {handle(0x40), handle(0x7), handle(0xB)},
       {handle(0x40)}},
      {"only pseudo-handles", {handle(0x3), handle(0x7), handle(0xF)}, {}},
      {"NULL and INVALID_HANDLE_VALUE",
       {handle(0x40), nullptr, invalid},
       {handle(0x40)}},
      {"one low bit set is a real handle's tag, not a console's",
       {handle(0x41), handle(0x42)},
       {handle(0x41), handle(0x42)}},
      {"duplicates",
       {handle(0x40), handle(0x44), handle(0x44)},
       {handle(0x40), handle(0x44)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handleListEntries(c.standard), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace orvex
