#include "settings/ini_file.h"

#include <mutex>
#include <optional>

#include "settings/file_system.h"
#include "settings/ini_document.h"
#include "settings/text_codec.h"

namespace tavrik {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Writes from this process are serialized so that two of them on one file do
// not lose each other's change.
std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string ReadSetting(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view defaultValue) {
  file = TrimSettingFileName(file);
  section = TrimSettingName(section);
  key = TrimSettingName(key);
  if (file.empty() || section.empty() || key.empty()) {
    return std::string(defaultValue);
  }
  const std::optional<std::string> bytes = ReadWholeFile(std::string(file));
  if (!bytes) {
    return std::string(defaultValue);
  }
  const DecodedSettingsText text = DecodeSettingsText(*bytes);
  const std::optional<std::string> value = FindIniValue(text.utf8, section, key);
  if (!value) {
    return std::string(defaultValue);
  }
  return std::string(CutAtCharBoundary(*value, kMaxSettingBytes));
}

bool WriteSetting(std::string_view file, std::string_view section, std::string_view key,
                  std::string_view value) {
  file = TrimSettingFileName(file);
  section = TrimSettingName(section);
  key = TrimSettingName(key);
  if (file.empty() || !IsWritableSectionName(section) || !IsWritableKeyName(key) || !IsWritableValue(value)) {
    return false;
  }

  const std::lock_guard lock(WriteMutex());
  return RewriteFile(std::string(file), [&](const std::string& old) {
    const DecodedSettingsText text = DecodeSettingsText(old);
    std::string content;
    if (text.encoding == SettingsEncoding::Utf8WithBom) {
      content.append(kUtf8Bom);
    }
    // A GBK file comes back as UTF-8: every line is kept, in the new encoding.
    // Rewriting a file to the text it has writes nothing: start-up rewrites
    // every slot path, mostly to the same text.
    content.append(SetIniValue(text.utf8, section, key, value));
    return content;
  });
}

}  // namespace tavrik
