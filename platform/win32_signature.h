#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace orvex {

/// What the system's Authenticode check (WinVerifyTrust) says of the open
/// `file`, which was opened for reading: its verdict, and the SHA-1
/// thumbprint of the signer's certificate when it accepts the signature.
/// The check reads the file through the handle, so it reads the very file
/// the handle holds, whatever the path names by then; `path` only names it
/// to the check. Revocation is checked against what this computer has
/// cached, never with a wait on the network. Loads wintrust.dll and
/// crypt32.dll from the system folder on first use.
Outcome<Signature, SystemError> authenticodeSignature(HANDLE file,
                                                      const std::wstring& path);

}  // namespace orvex
