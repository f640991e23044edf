#pragma once

#include <string>
#include <string_view>

namespace tavrik {

// The board keeps its text as UTF-8; the Windows API takes UTF-16. These two
// convert at that boundary, in the Windows back-ends only. A byte sequence
// that is no UTF-8 (and an unpaired surrogate going the other way) becomes
// U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace tavrik
