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

}  // namespace tavrik
