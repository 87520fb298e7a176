// Authenticode signatures: whether Windows accepts a program's signature,
// and who signed it. wintrust.dll and crypt32.dll are loaded at run time
// and only here, so that a run whose policies ask for no signature neither
// imports nor loads them.
#include "platform/win32_signature.h"

// wintrust.h needs windows.h first.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

#include "platform/win32_handle.h"
#include "platform/win32_platform.h"
#include "platform/win32_system_library.h"

namespace orvex {
namespace {

/// The calls of wintrust.dll and crypt32.dll the check needs; any of them
/// null when missing.
struct TrustCalls {
  LONG(WINAPI* verifyTrust)(HWND, GUID*, LPVOID);
  CRYPT_PROVIDER_DATA*(WINAPI* providerData)(HANDLE);
  CRYPT_PROVIDER_SGNR*(WINAPI* providerSigner)(CRYPT_PROVIDER_DATA*, DWORD,
                                               BOOL, DWORD);
  CRYPT_PROVIDER_CERT*(WINAPI* providerCertificate)(CRYPT_PROVIDER_SGNR*,
                                                    DWORD);
  BOOL(WINAPI* certificateProperty)(PCCERT_CONTEXT, DWORD, void*, DWORD*);

  bool complete() const {
    return verifyTrust && providerData && providerSigner &&
           providerCertificate && certificateProperty;
  }
};

TrustCalls trustCalls() {
  const HMODULE wintrust = systemLibrary(L"wintrust.dll");
  const HMODULE crypt32 = systemLibrary(L"crypt32.dll");
  TrustCalls calls{};
  calls.verifyTrust =
      procedureOf<decltype(calls.verifyTrust)>(wintrust, "WinVerifyTrust");
  calls.providerData = procedureOf<decltype(calls.providerData)>(
      wintrust, "WTHelperProvDataFromStateData");
  calls.providerSigner = procedureOf<decltype(calls.providerSigner)>(
      wintrust, "WTHelperGetProvSignerFromChain");
  calls.providerCertificate = procedureOf<decltype(calls.providerCertificate)>(
      wintrust, "WTHelperGetProvCertFromChain");
  calls.certificateProperty = procedureOf<decltype(calls.certificateProperty)>(
      crypt32, "CertGetCertificateContextProperty");
  return calls;
}

/// The SHA-1 thumbprint of the signer's certificate in the state the check
/// left, as 40 small hex digits; empty when it cannot be read.
std::string signerThumbprint(const TrustCalls& calls, HANDLE state) {
  CRYPT_PROVIDER_DATA* data = calls.providerData(state);
  if (data == nullptr) return {};
  CRYPT_PROVIDER_SGNR* signer = calls.providerSigner(data, 0, FALSE, 0);
  if (signer == nullptr) return {};
  CRYPT_PROVIDER_CERT* certificate = calls.providerCertificate(signer, 0);
  if (certificate == nullptr || certificate->pCert == nullptr) return {};
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!calls.certificateProperty(certificate->pCert, CERT_SHA1_HASH_PROP_ID,
                                 hash, &size) ||
      size != sizeof hash) {
    return {};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const BYTE byte : hash) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

/// The launcher's own .exe, as the system loaded it.
std::wstring ownPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

}  // namespace

Outcome<Signature, SystemError> authenticodeSignature(
    HANDLE file, const std::wstring& path) {
  const TrustCalls calls = trustCalls();
  if (!calls.complete()) return SystemError{ERROR_PROC_NOT_FOUND};
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = file;
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NONE;
  // The whole chain's revocation, from the certificates and lists this
  // computer has cached: a check never waits on a server. Whether a status
  // that the cache cannot tell is accepted is the computer's own
  // Authenticode setting.
  trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  trust.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &fileInfo;
  trust.dwStateAction = WTD_STATEACTION_VERIFY;
  trust.dwUIContext = WTD_UICONTEXT_EXECUTE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE: there is nobody to ask.
  const HWND nobody = static_cast<HWND>(INVALID_HANDLE_VALUE);
  Signature signature;
  signature.verdict =
      static_cast<std::uint32_t>(calls.verifyTrust(nobody, &action, &trust));
  if (signature.verdict == 0) {
    signature.signerThumbprint = signerThumbprint(calls, trust.hWVTStateData);
    // A signature accepted without a readable signer vouches for nobody.
    if (signature.signerThumbprint.empty()) {
      signature.verdict = static_cast<std::uint32_t>(TRUST_E_NO_SIGNER_CERT);
    }
  }
  trust.dwStateAction = WTD_STATEACTION_CLOSE;
  calls.verifyTrust(nobody, &action, &trust);
  return signature;
}

Outcome<Signature, SystemError> Win32Platform::launcherSignature() {
  const std::wstring path = ownPath();
  if (path.empty()) return SystemError{GetLastError()};
  const OwnedHandle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == nullptr) return SystemError{GetLastError()};
  return authenticodeSignature(file.get(), path);
}

}  // namespace orvex
