#pragma once

// Hostile settings files and write sequences, and what the settings rules
// promise about them; shared by the property test and the fuzz target.
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::test {

struct SettingsWrite {
  std::string section;
  std::string key;
  std::string value;
};

struct SettingsProbe {
  std::string section;
  std::string key;
};

struct SettingsCase {
  std::string label;  // what kind of file it is, for a failure message
  std::string file;   // the bytes on disk before the writes
  std::vector<SettingsWrite> writes;
  std::vector<SettingsProbe> probes;  // entries read before and after every write
};

// A file (UTF-8 with or without its mark, GBK with or without the GB18030
// mark, random bytes; LF, CRLF, CR alone or mixed; NUL bytes, huge lines,
// many sections) and a sequence of writes of names and values that are and
// are not UTF-8, some of which must be refused.
SettingsCase MakeSettingsCase(std::mt19937& random);

// A case built from arbitrary bytes (a fuzzer's input): a file, then writes
// whose names and values come from the pools above or from the bytes.
SettingsCase SettingsCaseFromBytes(const unsigned char* data, std::size_t size);

// Puts the case's file at `path`, runs its writes twice over and checks what
// the rules promise: a write that is let in reads back, a refused one changes
// nothing, every other probe reads as before, and the second run leaves the
// file as the first did. Returns the first promise broken, or empty text.
std::string RunSettingsCase(const std::string& path, const SettingsCase& c);

// Whether the rules let `write` into a file: names not empty once trimmed,
// nothing that would break a line or end a name early.
bool Writable(const SettingsWrite& write);

// What a read of the entry gives after `value` was written: blanks trimmed,
// one pair of enclosing quotes removed, cut to the longest value a read returns.
std::string ExpectedRead(std::string_view value);

// Whether `probe` names the entry `write` sets (ASCII case does not count).
bool SameEntry(const SettingsProbe& probe, const SettingsWrite& write);

// Every probe read from `file`; "(missing)" for an entry that is not there.
std::vector<std::string> ReadProbes(const std::string& file, const std::vector<SettingsProbe>& probes);

// A write in printable form, bytes that are not printable ASCII escaped.
std::string Describe(const SettingsWrite& write);

}  // namespace tavrik::test
