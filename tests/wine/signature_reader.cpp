// Prints what the platform's Authenticode check says, one line each:
//
//   self <verdict> <thumbprint>        the reader's own .exe
//   (launcherSignature) <file> <verdict> <thumbprint>      each FILE argument,
//   read through a handle
//
// <verdict> is WinVerifyTrust's code in hex (0 when it accepts the
// signature), <thumbprint> the signer certificate's SHA-1 thumbprint or "-".
// An argument "FILE|NAME" opens FILE and names NAME to the check, to show
// which of the two it reads. The test signs copies of this program to make
// it a launcher with a signer of its own.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system.h"
#include "platform/win32_signature.h"
#include "platform/win32_text.h"

namespace {

void print(const std::string& what,
           const orvex::Outcome<orvex::Signature, orvex::SystemError>& read) {
  if (read.failed()) {
    std::printf("%s error %lu\n", what.c_str(),
                static_cast<unsigned long>(read.error().code));
    return;
  }
  const orvex::Signature& signature = read.value();
  std::printf("%s %lx %s\n", what.c_str(),
              static_cast<unsigned long>(signature.verdict),
              signature.signerThumbprint.empty()
                  ? "-"
                  : signature.signerThumbprint.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  print("self", orvex::makeSystemPlatform()->launcherSignature());
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    const std::size_t bar = argument.find(L'|');
    const std::wstring file = argument.substr(0, bar);
    const std::wstring name =
        bar == std::wstring::npos ? file : argument.substr(bar + 1);
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string shown = orvex::narrow(argument.data(), argument.size());
    if (handle == INVALID_HANDLE_VALUE) {
      std::printf("%s error %lu\n", shown.c_str(), GetLastError());
      continue;
    }
    print(shown, orvex::authenticodeSignature(handle, name));
    CloseHandle(handle);
  }
  std::fflush(stdout);
  return 0;
}
