#include "shell/DisplayCheck.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <dlfcn.h>
#endif

namespace DisplayCheck {

namespace {

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
QByteArray Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? QByteArray(v) : QByteArray();
}

enum class XDisplay { Opens, Fails, Unknown };

// Opens the X display named by DISPLAY and closes it again, through the
// library Qt's X platform uses itself (loaded here only for this).
XDisplay TryXDisplay()
{
    void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return XDisplay::Unknown; // Qt's X platform cannot load either: its own text says so
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    XDisplay result = XDisplay::Unknown;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        result = connection && hasError(connection) == 0 ? XDisplay::Opens : XDisplay::Fails;
        if (connection)
            disconnect(connection); // also an error connection is freed this way
    }
    ::dlclose(xcb);
    return result;
}

// Whether Qt will go to the X display with nothing else to try: the
// platform named is X alone, or none is named and no Wayland display is
// there for Qt to take.
bool OnlyX()
{
    const QByteArray platform = Env("QT_QPA_PLATFORM").trimmed();
    if (platform.isEmpty())
        return Env("WAYLAND_DISPLAY").isEmpty();
    for (const QByteArray& name : platform.split(';'))
        if (name.split(':').value(0).trimmed() != "xcb")
            return false;
    return true;
}
#endif

} // namespace

QString Problem()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const QString needed = QStringLiteral("Quillmont needs a graphical display: ");
    const QString setOne = needed + QStringLiteral("set DISPLAY (or run under Xvfb).");
    const QByteArray display = Env("DISPLAY");
    if (display.isEmpty() && Env("WAYLAND_DISPLAY").isEmpty() && Env("QT_QPA_PLATFORM").isEmpty())
        return setOne;
    if (!OnlyX() || TryXDisplay() != XDisplay::Fails)
        return QString();
    if (display.isEmpty())
        return setOne;
    return needed + QStringLiteral("the display DISPLAY=%1 cannot be opened (set DISPLAY to one that runs, or run "
                                   "under Xvfb).")
                        .arg(QString::fromLocal8Bit(display));
#else
    return QString();
#endif
}

} // namespace DisplayCheck
