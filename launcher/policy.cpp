#include "launcher/policy.h"

#include <algorithm>
#include <cstddef>

#include "launcher/win_path.h"
#include "text/ascii.h"
#include "text/utf8.h"
#include "text/windows_case.h"

namespace orvex {
namespace {

constexpr std::string_view kLeftToRightMark = "\u200E";
constexpr std::string_view kExtendedLengthPrefix = "\\\\?\\";
constexpr std::size_t kThumbprintDigits = 40;

/// The names of a clean drive-absolute path: "C:", "Apps", "Tool".
std::vector<std::string_view> namesOf(std::string_view clean) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start < clean.size()) {
    std::size_t end = clean.find('\\', start);
    if (end == std::string_view::npos) end = clean.size();
    if (end > start) names.push_back(clean.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

/// `path` cleaned, when it names a drive-absolute folder the system could
/// take; nothing otherwise. The extended-length form reaches the file system
/// as it is written, so it counts only when it is clean already: a "." or
/// ".." or a "/" in it names no folder that cleaning would find.
std::optional<std::string> cleanDriveFolder(std::string_view path) {
  if (!isNulFreeUtf8(path)) return std::nullopt;
  const bool extended =
      path.substr(0, kExtendedLengthPrefix.size()) == kExtendedLengthPrefix;
  if (extended) path.remove_prefix(kExtendedLengthPrefix.size());
  if (pathForm(path) != PathForm::DriveAbsolute) return std::nullopt;
  std::string clean = cleanPath(path);
  if (extended) {
    std::string_view written = path;
    if (written.size() > 3 && written.back() == '\\') written.remove_suffix(1);
    if (written != clean) return std::nullopt;
  }
  return clean;
}

/// True when the names of `folder` begin with all the names of `entry`.
bool isWithin(const std::vector<std::string_view>& folder,
              const std::vector<std::string_view>& entry) {
  if (entry.empty() || entry.size() > folder.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (!equalsIgnoringCaseAsWindows(folder[i], entry[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> thumbprintOf(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  while (!text.empty()) {
    if (text.front() == ' ') {
      text.remove_prefix(1);
      continue;
    }
    if (text.substr(0, kLeftToRightMark.size()) == kLeftToRightMark) {
      text.remove_prefix(kLeftToRightMark.size());
      continue;
    }
    const int value = hexDigitValue(text.front());
    if (value < 0 || digits.size() == kThumbprintDigits) return std::nullopt;
    digits += kDigits[value];
    text.remove_prefix(1);
  }
  if (digits.size() != kThumbprintDigits) return std::nullopt;
  return digits;
}

bool folderIsAllowed(std::string_view folder,
                     const std::vector<std::string>& allowed) {
  const std::optional<std::string> clean = cleanDriveFolder(folder);
  if (!clean) return false;
  const std::vector<std::string_view> names = namesOf(*clean);
  return std::any_of(
      allowed.begin(), allowed.end(), [&](const std::string& entry) {
        if (pathForm(entry) != PathForm::DriveAbsolute) return false;
        const std::optional<std::string> cleanEntry = cleanDriveFolder(entry);
        return cleanEntry && isWithin(names, namesOf(*cleanEntry));
      });
}

bool signerIsTrusted(std::string_view companionSigner,
                     std::string_view launcherSigner,
                     const std::vector<std::string>& listed) {
  if (companionSigner.empty()) return false;
  if (companionSigner == launcherSigner) return true;
  return std::find(listed.begin(), listed.end(), companionSigner) !=
         listed.end();
}

}  // namespace orvex
