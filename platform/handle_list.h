#pragma once

#include <vector>

namespace orvex {

/// True for a console pseudo-handle: a value with both low bits set, which
/// is what Windows 7 and earlier give for console input and output (and what
/// INVALID_HANDLE_VALUE is). It names no kernel object, so it cannot be named
/// in a process's handle list; a child on the same console reaches the
/// console without inheriting it.
bool isConsolePseudoHandle(const void* handle);

/// The handles to name in PROC_THREAD_ATTRIBUTE_HANDLE_LIST for a child
/// started with `handles` as its standard handles: each real handle once, in
/// the order given. NULL, INVALID_HANDLE_VALUE and console pseudo-handles are
/// left out (the child still gets them in its STARTUPINFO); the system
/// refuses the whole start when the list holds one of them.
std::vector<void*> handleListEntries(const std::vector<void*>& handles);

}  // namespace orvex
