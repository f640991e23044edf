#include "tests/support/settings_property.h"

#include "settings/ini_document.h"
#include "settings/ini_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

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

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes bytes off the front of a fuzzer's input.
class ByteSource {
public:
  ByteSource(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
  unsigned Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::string Text(std::size_t longest) {
    const std::size_t length = std::min<std::size_t>(Byte() % (longest + 1), m_size - std::min(m_at, m_size));
    std::string text(reinterpret_cast<const char*>(m_data + m_at), length);
    m_at += length;
    return text;
  }
  template <typename T>
  const T& Pick(const std::vector<T>& pool) {
    return pool[Byte() % pool.size()];
  }

private:
  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

}  // namespace

SettingsCase SettingsCaseFromBytes(const unsigned char* data, std::size_t size) {
  ByteSource source(data, size);
  SettingsCase c;
  c.label = "fuzzed";
  const std::size_t fileLength = (source.Byte() << 8 | source.Byte()) % 4096;
  c.file = source.Text(255);
  while (c.file.size() < fileLength && source.Byte() % 4 != 0) {
    c.file += "\n" + source.Text(255);
  }
  const unsigned writes = 1 + source.Byte() % 8;
  for (unsigned i = 0; i < writes; ++i) {
    const unsigned how = source.Byte();
    SettingsWrite write;
    write.section = (how & 1) != 0 ? source.Pick(kSections) : source.Text(12);
    write.key = (how & 2) != 0 ? source.Pick(kKeys) : source.Text(12);
    write.value = (how & 4) != 0 ? source.Pick(kValues) : source.Text(40);
    c.writes.push_back(write);
  }
  for (const std::string& section : {kSections[0], kSections[3], kSections[5]}) {
    for (const std::string& key : {kKeys[0], kKeys[4], kKeys[7]}) {
      c.probes.push_back({section, key});
    }
  }
  for (const SettingsWrite& write : c.writes) {
    c.probes.push_back({write.section, write.key});
  }
  return c;
}

std::string RunSettingsCase(const std::string& path, const SettingsCase& c) {
  Put(path, c.file);
  std::string afterFirstRun;
  for (int run = 0; run < 2; ++run) {
    for (const SettingsWrite& write : c.writes) {
      const std::vector<std::string> before = ReadProbes(path, c.probes);
      const std::string bytesBefore = Get(path);
      const bool written = WriteSetting(path, write.section, write.key, write.value);
      if (written != Writable(write)) {
        return Describe(write) + (written ? " was let in" : " was refused");
      }
      if (!written) {
        if (Get(path) != bytesBefore) {
          return "the refused " + Describe(write) + " changed the file";
        }
        continue;
      }
      const std::string read = ReadSetting(path, write.section, write.key, "(missing)");
      if (read != ExpectedRead(write.value)) {
        return Describe(write) + " reads back as " + Escaped(read);
      }
      const std::vector<std::string> after = ReadProbes(path, c.probes);
      for (std::size_t i = 0; i < c.probes.size(); ++i) {
        if (!SameEntry(c.probes[i], write) && after[i] != before[i]) {
          return Describe(write) + " changed [" + Escaped(c.probes[i].section) + "] " +
                 Escaped(c.probes[i].key) + " from " + Escaped(before[i]) + " to " + Escaped(after[i]);
        }
      }
    }
    if (run == 0) {
      afterFirstRun = Get(path);
    } else if (Get(path) != afterFirstRun) {
      return "the same writes again changed the file from " + std::to_string(afterFirstRun.size()) + " to " +
             std::to_string(Get(path).size()) + " bytes";
    }
  }
  return {};
}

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
