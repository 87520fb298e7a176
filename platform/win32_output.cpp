// What the user is told on Windows: the system's error texts, standard output
// and error (UTF-16 to a console, the UTF-8 bytes to a file or pipe), and the
// error dialog for when nobody reads standard error.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32_handle.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "text/utf8.h"

namespace orvex {
namespace {

/// The system's message for `code` in `language`, or empty when it has none
/// that fits the buffer.
std::string systemMessage(ErrorCode code, DWORD language) {
  constexpr DWORD kBufferUnits = 300;
  wchar_t buffer[kBufferUnits];
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, language, buffer, kBufferUnits, nullptr);
  while (length > 0 &&
         (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) {
    --length;
  }
  return narrow(buffer, length);
}

void writeConsoleText(HANDLE console, std::string_view text) {
  const std::wstring units = wide(text);
  constexpr std::size_t kMaxChunk = 8192;
  std::size_t done = 0;
  while (done < units.size()) {
    std::size_t chunk = std::min(kMaxChunk, units.size() - done);
    // Keep a surrogate pair within one call.
    if (done + chunk < units.size() &&
        isHighSurrogate(units[done + chunk - 1])) {
      --chunk;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, units.data() + done, static_cast<DWORD>(chunk),
                       &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

void writeFileBytes(HANDLE file, std::string_view text) {
  constexpr std::size_t kMaxChunk = 1 << 20;
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(kMaxChunk, text.size()));
    DWORD written = 0;
    if (!WriteFile(file, text.data(), chunk, &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

/// A console gets UTF-16 so the text shows whatever its code page; a file or
/// pipe gets the UTF-8 bytes unchanged.
void writeStandard(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (!isUsableHandle(handle) || text.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    writeConsoleText(handle, text);
  } else {
    writeFileBytes(handle, text);
  }
}

}  // namespace

std::string Win32Platform::systemErrorText(SystemError error) {
  constexpr DWORD kUsEnglish = 0x409;
  constexpr DWORD kSystemDefault = 0;
  for (DWORD language : {kUsEnglish, kSystemDefault}) {
    std::string text = systemMessage(error.code, language);
    if (!text.empty()) return text;
  }
  return "winapi error #" + std::to_string(error.code);
}

void Win32Platform::writeStdout(std::string_view text) {
  writeStandard(STD_OUTPUT_HANDLE, text);
}

void Win32Platform::writeStderr(std::string_view text) {
  writeStandard(STD_ERROR_HANDLE, text);
}

bool Win32Platform::standardErrorIsRead() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (isUsableHandle(error)) {
    const DWORD type = GetFileType(error);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) return true;
  }
  // Without a console the list cannot be had (0); a console made for the
  // launcher alone lists only the launcher, and a terminal's lists its shell
  // (and the terminal's own helpers) as well.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) >= 2;
}

void Win32Platform::showErrorDialog(std::string_view title,
                                    std::string_view text) {
  // The window manager is loaded for this one case only, so that every other
  // run (a start, a failure someone reads) goes without it and its start-up
  // cost. It comes from the system folder: asked for there, or, on a Windows
  // 7 without its loader update, as the known DLL the loader always takes
  // from there.
  HMODULE user32 =
      LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) user32 = LoadLibraryW(L"user32.dll");
  if (user32 == nullptr) return;
  using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  const auto messageBox = reinterpret_cast<MessageBoxFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxW")));
  if (messageBox == nullptr) return;
  messageBox(nullptr, wide(text).c_str(), wide(title).c_str(),
             MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace orvex
