#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrik {

// The XDG autostart entry that starts the board at login: its place and its
// text. Widget-free, so the quoting rules are tested without a desktop.

// $XDG_CONFIG_HOME/autostart/tavrik.desktop, or ~/.config/autostart/ when
// that variable is unset, empty or relative (as the base directories say).
std::string AutostartEntryPath(std::string_view xdgConfigHome, std::string_view home);

// `executable` as one argument of an Exec line, written as a desktop file's
// value: quoted when it holds a reserved character, with the escapes of the
// quoting rule and then those of a string value, and '%' doubled. Nothing
// when it cannot be written (not absolute, not UTF-8, or a control
// character).
std::optional<std::string> ExecArgument(std::string_view executable);

// The whole desktop entry that starts `executable`, with `executable` as its
// TryExec too, so that a desktop skips it once the program is gone; nothing
// when the path cannot be written into an Exec line.
std::optional<std::string> AutostartDesktopEntry(std::string_view executable);

// True when the desktop entry `entry` starts `executable`: one of its lines
// is the Exec line AutostartDesktopEntry writes for it (a line may end in
// "\r\n").
bool EntryStarts(std::string_view entry, std::string_view executable);

}  // namespace tavrik
