// Before the application object exists: whether the program can show its
// windows. Qt ends the program (an abort, with its own text about platform
// plug-ins) when the platform it starts finds no display; a display that is
// set but cannot be opened is found here first, and said plainly.
#pragma once

#include <QString>

namespace DisplayCheck {

// Empty when the windows can be shown (or when the platform Qt will use is
// not one checked here: Wayland, offscreen, ...); otherwise what to tell
// the user.
QString Problem();

} // namespace DisplayCheck
