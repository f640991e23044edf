#pragma once

#include <string>

namespace tavrik {

// Starting the board when the user logs in: one entry that names the
// executable to start. Each platform's back-end keeps the entry where its
// desktop reads it.

enum class AutostartResult {
  Done,          // the entry is set (or gone) as asked
  ThisUserOnly,  // set only for the user who asked: there was no right to set it for every user
  Failed,        // the entry could not be set (or removed); the board will (or still will) start
};

// Sets the entry to start `executable` (a UTF-8 path), replacing any entry
// the board had.
AutostartResult SetAutostartEntry(const std::string& executable);

// Removes the entry; one that is not there is no error.
AutostartResult RemoveAutostartEntry();

// Where the Linux packages put the board before it moved to /usr/lib/tavrik.
inline constexpr const char* kOlderPackageExecutable = "/opt/tavrik/Tavrik";

// Makes an entry that starts `from` start `to` instead, as SetAutostartEntry
// writes it. An entry that starts anything else, or no entry, is left as it
// is: Done.
AutostartResult MoveAutostartEntry(const std::string& from, const std::string& to);

}  // namespace tavrik
