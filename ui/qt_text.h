#pragma once

#include <QString>
#include <string_view>

namespace tavrik {

// The board keeps its text as UTF-8 (descriptions, settings, file names);
// this is the one way it becomes Qt's text.
inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace tavrik
