#pragma once

#include <QLoggingCategory>
#include <string>

namespace tavrik {

// The board's logging categories. Warnings show by default; debug and info
// output is turned on with QT_LOGGING_RULES, e.g. "tavrik.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcAudio)     // "tavrik.audio"
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // "tavrik.settings"
Q_DECLARE_LOGGING_CATEGORY(lcHotkeys)   // "tavrik.hotkeys"
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // "tavrik.ui"

// From here on the cores' messages go to the categories above, and every
// message that passes its category goes to standard error as Qt writes it.
void StartLogging();

// From here on those messages also go to "data/tavrik.log" under the data
// root (and the few said before, since StartLogging, are written first). The
// file is moved to "tavrik.log.1" once it passes 256 KiB, so the two never
// hold more than about 512 KiB.
void LogIntoDataRoot(const std::string& dataRoot);

// Puts Qt's own handler and the cores' default back and closes the file.
void StopLogging();

// Milliseconds since StartLogging, for the start-up's debug messages.
double MillisecondsSinceStart();

}  // namespace tavrik
