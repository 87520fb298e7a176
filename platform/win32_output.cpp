// What the user is told on Windows: the system's error texts, standard output
// and error (UTF-16 to a console, the UTF-8 bytes to a file, pipe or other
// device), and where standard error leads.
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

/// Writes `text` to `console` as UTF-16; false when the handle took none of
/// it as console text (it is no console), so that nothing was written.
bool writeConsoleText(HANDLE console, std::string_view text) {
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
      return done > 0;
    }
    done += written;
  }
  return true;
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

/// Writes `text` to a standard handle: a console gets UTF-16 so the text
/// shows whatever its code page, a file, pipe or other device the UTF-8
/// bytes unchanged. A console is told by a character device taking console
/// text, not by GetConsoleMode, which fails on a console handle opened for
/// writing only. True when the text went out as console text.
bool writeStandard(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (!isUsableHandle(handle) || text.empty()) return false;
  if (GetFileType(handle) == FILE_TYPE_CHAR && writeConsoleText(handle, text)) {
    return true;
  }
  writeFileBytes(handle, text);
  return false;
}

/// Where the standard error handle leads; `tookConsoleText` tells a console
/// from another character device.
ErrorStream errorStreamKind(bool tookConsoleText) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (!isUsableHandle(error)) return ErrorStream::None;
  switch (GetFileType(error)) {
    case FILE_TYPE_DISK:
      return ErrorStream::DiskFile;
    case FILE_TYPE_PIPE:
      return ErrorStream::Pipe;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      const bool console = tookConsoleText || GetConsoleMode(error, &mode);
      return console ? ErrorStream::Console : ErrorStream::Device;
    }
    default:
      return ErrorStream::None;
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
  errorTookConsoleText_ = writeStandard(STD_ERROR_HANDLE, text);
}

ErrorStreamFacts Win32Platform::standardErrorFacts() {
  // Without a console the list cannot be had (0); a console made for the
  // launcher alone lists only the launcher, and a terminal's lists its shell
  // (and the terminal's own helpers) as well.
  DWORD processes[2];
  return ErrorStreamFacts{errorStreamKind(errorTookConsoleText_),
                          GetConsoleProcessList(processes, 2)};
}

}  // namespace orvex
