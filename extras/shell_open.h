#pragma once

#include <string>

namespace tavrik {

// The desktop's "open" action. Both return at once, without waiting for what
// they start; the board does not look at the result, which says only whether
// the desktop took the request.

// Hands a web address (UTF-8, as built by web_links.h) to the user's browser.
bool OpenWebAddress(const std::string& address);

// Opens the file `path` (UTF-8) as the desktop opens it: a script runs in a
// console window of its own, with the board's working folder as its current
// folder.
bool OpenFileWithShell(const std::string& path);

}  // namespace tavrik
