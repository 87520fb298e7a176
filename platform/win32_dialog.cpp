// The error dialog on Windows, and what tells whether a person can answer it.
// The window manager (user32) is loaded at run time, and only here, so that
// every other run (a start, a failure someone reads) goes without it and its
// start-up cost, and the .exe imports nothing but KERNEL32 and msvcrt.
#include <windows.h>

#include <cstdint>
#include <string_view>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

/// The window manager, from the system folder: asked for there, or, on a
/// Windows 7 without its loader update, as the known DLL the loader always
/// takes from there. Nothing when it cannot be loaded. Once loaded it stays
/// (a second load only counts up), for the process is about to end.
HMODULE windowManager() {
  const HMODULE user32 =
      LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return user32 != nullptr ? user32 : LoadLibraryW(L"user32.dll");
}

/// The window manager's function `name` as type `Function`, or nullptr.
template <typename Function>
Function windowManagerFunction(const char* name) {
  const HMODULE user32 = windowManager();
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

/// True when the process's window station shows windows to a user. A
/// service's station, or the one of a task run whether the user is logged on
/// or not, lacks WSF_VISIBLE: a dialog there never returns.
bool windowStationIsVisible() {
  using GetStation = HWINSTA(WINAPI*)();
  using GetInformation = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);
  const auto station =
      windowManagerFunction<GetStation>("GetProcessWindowStation");
  const auto information =
      windowManagerFunction<GetInformation>("GetUserObjectInformationW");
  if (station == nullptr || information == nullptr) return false;
  const HWINSTA own = station();
  if (own == nullptr) return false;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  return information(own, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

DesktopFacts Win32Platform::desktopFacts() {
  DesktopFacts facts;
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    facts.session = static_cast<std::uint32_t>(session);
  }
  facts.stationVisible = windowStationIsVisible();
  return facts;
}

void Win32Platform::detachConsole() { FreeConsole(); }

void Win32Platform::showErrorDialog(std::string_view title,
                                    std::string_view text) {
  using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  const auto messageBox =
      windowManagerFunction<MessageBoxFunction>("MessageBoxW");
  if (messageBox == nullptr) return;
  // Never MB_SERVICE_NOTIFICATION: it would carry a page's words onto the
  // desktop of whoever is logged on, from a launcher nobody there started.
  messageBox(nullptr, wide(text).c_str(), wide(title).c_str(),
             MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace orvex
