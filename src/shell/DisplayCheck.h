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

// Held while the application object is made, after Problem() found the
// display. The display may still be gone by the time Qt's platform opens
// it (a display server that ends, or that refuses a client, on a machine
// under heavy load): Qt then ends the program with its own text about
// platform plug-ins and an abort. Instead, the user is told what Problem()
// tells of a display that cannot be opened, and the program ends with
// status 1. Qt's other messages meanwhile are held back and written once
// the platform has started.
class PlatformStart {
public:
    PlatformStart();
    ~PlatformStart();
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;
    // The platform has started: Qt's messages go their way again.
    void End();

private:
    bool m_active = false;
};

} // namespace DisplayCheck
