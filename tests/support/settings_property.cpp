#include "tests/support/settings_property.h"

#include "settings/ini_document.h"
#include "settings/ini_file.h"

#include <cstdio>

namespace tavrik::test {

namespace {

using namespace std::string_literals;

// Names and values a board, a hand edit or a Windows file may hold. GBK
// "配置" is C5 E4 D6 C3, "音效" D2 F4 D0 A7.
const std::vector<std::string> kSections = {
    "配置", "设置", "s", "S", "Sound", "\xC5\xE4\xD6\xC3", "a[b", "x y", "\xD2\xF4", "é",
};
const std::vector<std::string> kBadSections = {"", " \t", "s]x", "a\nb", "a\0b"s};
const std::vector<std::string> kKeys = {
    "1", "2", "61", "通道", "K", "k", "Volume", "\xD2\xF4", "a b", "x\x80",
};
const std::vector<std::string> kBadKeys = {"", "=x", "a=b", "[k", ";c", "#c", "k\n", "k\r", "k\0"s};
const std::vector<std::string> kValues = {
    "",
    "v",
    "  spaced  ",
    "\"quoted\"",
    "'q'",
    "\"",
    "/home/me/\xD2\xF4\xD0\xA7/mp3/掌声.mp3",
    "C:\\声音\\开场.mp3",
    "a\x80z",
    "\xFF\xFE",
    "掌声",
    "a=b;c#d[e]",
    "\t",
    std::string(12000, 'x'),
    "ab" + std::string(3414 * 3, '\xE9'),
};
const std::vector<std::string> kBadValues = {"a\nb", "a\rb", "a\r\n[x]", "a\0b"s};

template <typename T>
const T& Pick(std::mt19937& random, const std::vector<T>& pool) {
  return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
}

int Below(std::mt19937& random, int limit) {
  return std::uniform_int_distribution<int>(0, limit - 1)(random);
}

std::string RandomBytes(std::mt19937& random, int length, bool lineBreaks) {
  std::string bytes;
  for (int i = 0; i < length; ++i) {
    char c = static_cast<char>(Below(random, 256));
    if (!lineBreaks && (c == '\r' || c == '\n')) {
      c = 'x';
    }
    bytes.push_back(c);
  }
  return bytes;
}

std::string Blanks(std::mt19937& random) {
  static const std::vector<std::string> kBlanks = {"", "", "", " ", "\t", "  \t"};
  return Pick(random, kBlanks);
}

std::string Line(std::mt19937& random) {
  switch (Below(random, 10)) {
    case 0:
    case 1:
      return Blanks(random) + "[" + Blanks(random) + Pick(random, kSections) + Blanks(random) + "]" +
             (Below(random, 4) == 0 ? " note" : "");
    case 2:
      return "[" + Pick(random, kSections);  // never closed
    case 3:
      return Blanks(random) + (Below(random, 2) ? ";" : "#") + Pick(random, kKeys) + "=old";
    case 4:
      return Blanks(random);
    case 5:
      return RandomBytes(random, Below(random, 40), false);
    case 6:
      return "k\0v=\0"s + Pick(random, kValues);  // NUL bytes inside a line
    default:
      return Blanks(random) + Pick(random, kKeys) + Blanks(random) + "=" + Blanks(random) +
             Pick(random, kValues);
  }
}

std::string Ending(std::mt19937& random, int style) {
  static const std::vector<std::string> kEndings = {"\n", "\r\n", "\r"};
  return style < 3 ? kEndings[static_cast<std::size_t>(style)] : Pick(random, kEndings);
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes.substr(0, 80)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  if (bytes.size() > 80) {
    out += "...(" + std::to_string(bytes.size()) + " bytes)";
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool Breaks(std::string_view text) {
  return text.find_first_of("\r\n\0"s) != std::string_view::npos;
}

}  // namespace

SettingsCase MakeSettingsCase(std::mt19937& random) {
  SettingsCase c;
  const int endings = Below(random, 4);  // LF, CRLF, CR alone, mixed
  const int kind = Below(random, 6);
  static const char* const kKinds[] = {"bare",       "utf-8 mark",   "gb18030 mark",
                                       "many lines", "random bytes", "huge line"};
  c.label = std::string(kKinds[kind]) + ", endings " + std::to_string(endings);
  if (kind == 1) {
    c.file = "\xEF\xBB\xBF";
  } else if (kind == 2) {
    c.file = "\x84\x31\x95\x33";
  }
  if (kind == 4) {
    c.file = RandomBytes(random, Below(random, 300), true);
  } else {
    const int lines = kind == 3 ? 200 : Below(random, 14);
    for (int i = 0; i < lines; ++i) {
      c.file += Line(random);
      if (i + 1 < lines || Below(random, 2) == 0) {
        c.file += Ending(random, endings);
      }
    }
    if (kind == 5) {
      c.file += "[" + Pick(random, kSections) + "]" + Ending(random, endings) +
                "k=" + std::string(40000, 'y') + Ending(random, endings);
    }
  }
  const int writes = 1 + Below(random, 8);
  for (int i = 0; i < writes; ++i) {
    SettingsWrite write{Pick(random, kSections), Pick(random, kKeys), Pick(random, kValues)};
    switch (Below(random, 12)) {
      case 0:
        write.section = Pick(random, kBadSections);
        break;
      case 1:
        write.key = Pick(random, kBadKeys);
        break;
      case 2:
        write.value = Pick(random, kBadValues);
        break;
      case 3:
        write.value = RandomBytes(random, Below(random, 30), true);
        break;
      case 4:
        write.key = Blanks(random) + write.key + Blanks(random);  // names are trimmed
        break;
      default:
        break;
    }
    c.writes.push_back(write);
  }
  for (int i = 0; i < 10; ++i) {
    c.probes.push_back({Pick(random, kSections), Pick(random, kKeys)});
  }
  for (const SettingsWrite& write : c.writes) {
    c.probes.push_back({write.section, write.key});
  }
  return c;
}

bool Writable(const SettingsWrite& write) {
  const std::string_view section = TrimSettingName(write.section);
  const std::string_view key = TrimSettingName(write.key);
  return !section.empty() && !key.empty() && !Breaks(section) && !Breaks(key) && !Breaks(write.value) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         key.front() != '[' && key.front() != ';' && key.front() != '#';
}

std::string ExpectedRead(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(CutAtCharBoundary(value, kMaxSettingBytes));
}

bool SameEntry(const SettingsProbe& probe, const SettingsWrite& write) {
  return SameName(TrimSettingName(probe.section), TrimSettingName(write.section)) &&
         SameName(TrimSettingName(probe.key), TrimSettingName(write.key));
}

std::vector<std::string> ReadProbes(const std::string& file, const std::vector<SettingsProbe>& probes) {
  std::vector<std::string> values;
  values.reserve(probes.size());
  for (const SettingsProbe& probe : probes) {
    values.push_back(ReadSetting(file, probe.section, probe.key, "(missing)"));
  }
  return values;
}

std::string Describe(const SettingsWrite& write) {
  return "write [" + Escaped(write.section) + "] " + Escaped(write.key) + " = " + Escaped(write.value);
}

}  // namespace tavrik::test
