// The error dialog on Windows, and what tells whether a person can answer it:
// the window station, the desktop taking input, the session.
// The window manager (user32) is loaded at run time, and only here, so that
// every other run (a start, a failure someone reads) goes without it and its
// start-up cost, and the .exe imports nothing but KERNEL32 and msvcrt.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32_platform.h"
#include "platform/win32_system_library.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

/// The window manager's function `name` as type `Function`, from user32.dll
/// in the system folder, or nullptr.
template <typename Function>
Function windowManagerFunction(const char* name) {
  return procedureOf<Function>(systemLibrary(L"user32.dll"), name);
}

using GetUserObjectInformationFunction = BOOL(WINAPI*)(HANDLE, int, PVOID,
                                                       DWORD, LPDWORD);

/// True when the process's window station shows windows to a user. A
/// service's station, or the one of a task run whether the user is logged on
/// or not, lacks WSF_VISIBLE: a dialog there never returns.
bool windowStationIsVisible() {
  using GetStation = HWINSTA(WINAPI*)();
  const auto station =
      windowManagerFunction<GetStation>("GetProcessWindowStation");
  const auto information =
      windowManagerFunction<GetUserObjectInformationFunction>(
          "GetUserObjectInformationW");
  if (station == nullptr || information == nullptr) return false;
  const HWINSTA own = station();
  if (own == nullptr) return false;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  return information(own, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

/// The name of the window station or desktop `object` ("WinSta0",
/// "Default"), or nothing when it cannot be read.
std::optional<std::wstring> userObjectName(HANDLE object) {
  const auto information =
      windowManagerFunction<GetUserObjectInformationFunction>(
          "GetUserObjectInformationW");
  if (information == nullptr || object == nullptr) return std::nullopt;
  DWORD needed = 0;
  information(object, UOI_NAME, nullptr, 0, &needed);
  if (needed < sizeof(wchar_t)) return std::nullopt;
  std::wstring name(needed / sizeof(wchar_t), L'\0');
  if (!information(object, UOI_NAME, name.data(), needed, &needed)) {
    return std::nullopt;
  }
  name.resize(std::min(name.find(L'\0'), name.size()));
  return name;
}

/// True when the desktop this thread's windows appear on, the dialog's, is
/// the one taking the user's input. A program can be started on a second
/// desktop of the user's own station (STARTUPINFO's lpDesktop): the station
/// is visible, yet nobody sees that desktop until something switches to it.
/// The input desktop cannot be opened from a station that takes no input,
/// nor, by a user's program, while the secure desktop (a lock screen, an
/// elevation prompt) takes it: both count as another desktop. A desktop's
/// name is unique in its station, and OpenInputDesktop opens the input
/// desktop of the process's own station, so equal names are one desktop.
/// (UOI_IO would tell it directly, but Wine, the test bed, does not answer
/// it.)
bool threadDesktopTakesInput() {
  using GetThreadDesktopFunction = HDESK(WINAPI*)(DWORD);
  using OpenInputDesktopFunction = HDESK(WINAPI*)(DWORD, BOOL, ACCESS_MASK);
  using CloseDesktopFunction = BOOL(WINAPI*)(HDESK);
  const auto threadDesktop =
      windowManagerFunction<GetThreadDesktopFunction>("GetThreadDesktop");
  const auto openInput =
      windowManagerFunction<OpenInputDesktopFunction>("OpenInputDesktop");
  const auto close =
      windowManagerFunction<CloseDesktopFunction>("CloseDesktop");
  if (threadDesktop == nullptr || openInput == nullptr || close == nullptr) {
    return false;
  }
  const std::optional<std::wstring> own =
      userObjectName(threadDesktop(GetCurrentThreadId()));
  const HDESK input = openInput(0, FALSE, DESKTOP_READOBJECTS);
  if (input == nullptr) return false;
  const std::optional<std::wstring> taking = userObjectName(input);
  close(input);
  return own.has_value() && taking.has_value() && *own == *taking;
}

}  // namespace

DesktopFacts Win32Platform::desktopFacts() {
  DesktopFacts facts;
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    facts.session = static_cast<std::uint32_t>(session);
  }
  facts.stationVisible = windowStationIsVisible();
  facts.inputDesktop = threadDesktopTakesInput();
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
