#pragma once

#include <string>
#include <string_view>

namespace tavrik {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Converts text in the Chinese ANSI code page (Windows code page 936, GBK
// with the euro sign at 0x80) to UTF-8. A byte that starts no character
// becomes U+FFFD, and decoding goes on at the next byte.
std::string GbkToUtf8(std::string_view bytes);

// How a settings file's bytes were encoded on disk.
enum class SettingsEncoding { Utf8, Utf8WithBom, Gbk };

struct DecodedSettingsText {
  // The file's text without its byte-order mark: UTF-8, except in a file that
  // begins with the UTF-8 mark, whose bytes are taken as they stand.
  std::string utf8;
  SettingsEncoding encoding = SettingsEncoding::Utf8;
};

// Decodes a settings file. A file that begins with the UTF-8 byte-order mark
// is UTF-8 by declaration and its bytes are kept as they are, so a value that
// is not UTF-8 (a folder named in another code page) reads back byte for
// byte; a file that is valid UTF-8 is UTF-8; anything else is GBK as the
// Windows version writes it (a leading GB18030 byte-order mark dropped).
DecodedSettingsText DecodeSettingsText(std::string_view bytes);

// The bytes to store for `text` in a file that was decoded as `encoding`,
// chosen so that DecodeSettingsText gives `text` back: a GBK file becomes
// UTF-8, and text that is not valid UTF-8 is stored behind the UTF-8 mark.
std::string EncodeSettingsText(SettingsEncoding encoding, std::string_view text);

}  // namespace tavrik
