#include "settings/settings_temporaries.h"

namespace tavrik {

namespace {

constexpr std::string_view kSettingsExtension = ".ini";
constexpr std::size_t kRandomLength = 6;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string SettingsTemporaryPattern(std::string_view folder, std::string_view name) {
  std::string pattern(folder);
  pattern += "/.";
  pattern += name;
  pattern += ".";
  pattern.append(kRandomLength, 'X');
  return pattern;
}

bool IsSettingsTemporaryName(std::string_view entry) {
  if (entry.size() < 1 + kSettingsExtension.size() + 1 + kRandomLength || entry.front() != '.') {
    return false;
  }
  const std::string_view random = entry.substr(entry.size() - kRandomLength);
  for (const char c : random) {
    if (!IsLetterOrDigit(c)) {
      return false;
    }
  }
  const std::string_view name = entry.substr(1, entry.size() - 1 - kRandomLength - 1);
  return entry[entry.size() - kRandomLength - 1] == '.' && name.size() > kSettingsExtension.size() &&
         name.ends_with(kSettingsExtension);
}

}  // namespace tavrik
