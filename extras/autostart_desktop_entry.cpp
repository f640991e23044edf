#include "extras/autostart_desktop_entry.h"

namespace tavrik {

namespace {

// Characters that the desktop-entry rules reserve inside an Exec argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// `text` as a desktop file's string value; the caller has refused controls.
std::string StringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    value += c;
    if (c == '\\') {
      value += c;
    }
  }
  return value;
}

}  // namespace

std::string AutostartEntryPath(std::string_view xdgConfigHome, std::string_view home) {
  std::string folder;
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
    folder = std::string(xdgConfigHome);
  } else {
    folder = std::string(home) + "/.config";
  }
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder + "/autostart/tavrik.desktop";
}

std::optional<std::string> ExecArgument(std::string_view executable) {
  if (executable.empty() || executable.front() != '/' || !IsUtf8(executable)) {
    return std::nullopt;
  }
  bool reserved = false;
  for (const char c : executable) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::nullopt;  // a line break or a control cannot stand in a key's value
    }
    reserved = reserved || kReserved.find(c) != std::string_view::npos;
  }
  std::string argument;
  if (reserved) {
    argument += '"';
  }
  for (const char c : executable) {
    if (c == '%') {
      argument += "%%";  // a field code otherwise
    } else if (c == '"' || c == '`' || c == '$' || c == '\\') {
      // Inside the quotes (each of these is reserved) the quoting rule puts
      // a backslash before it; as a string value, that backslash, and a
      // backslash itself, is written twice.
      argument += c == '\\' ? "\\\\\\\\" : "\\\\";
      if (c != '\\') {
        argument += c;
      }
    } else {
      argument += c;
    }
  }
  if (reserved) {
    argument += '"';
  }
  return argument;
}

std::optional<std::string> AutostartDesktopEntry(std::string_view executable) {
  const std::optional<std::string> exec = ExecArgument(executable);
  if (!exec) {
    return std::nullopt;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tavrik\n"
         "Name[zh_CN]=Quorin主持音效助手\n"
         "Comment=Sound-effect board for live streams\n"
         "Comment[zh_CN]=主持音效助手\n"
         "Exec=" +
         *exec +
         "\n"
         // A desktop skips the entry once the program is gone (uninstalled,
         // or its folder moved) rather than trying to start nothing.
         "TryExec=" +
         StringValue(executable) +
         "\n"
         "Icon=tavrik\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool EntryStarts(std::string_view entry, std::string_view executable) {
  const std::optional<std::string> exec = ExecArgument(executable);
  if (!exec) {
    return false;
  }
  const std::string wanted = "Exec=" + *exec;
  std::size_t start = 0;
  while (start < entry.size()) {
    std::size_t end = entry.find('\n', start);
    if (end == std::string_view::npos) {
      end = entry.size();
    }
    std::string_view line = entry.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line == wanted) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace tavrik
