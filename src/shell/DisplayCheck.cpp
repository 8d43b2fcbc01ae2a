#include "shell/DisplayCheck.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstdlib>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <dlfcn.h>
#endif

namespace DisplayCheck {

namespace {

QByteArray Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? QByteArray(v) : QByteArray();
}

QString Needed() { return QStringLiteral("Quillmont needs a graphical display: "); }

QString SetOne() { return Needed() + QStringLiteral("set DISPLAY (or run under Xvfb)."); }

QString CannotBeOpened(const QByteArray& display)
{
    return Needed()
         + QStringLiteral("the display DISPLAY=%1 cannot be opened (set DISPLAY to one that runs, or run under Xvfb).")
               .arg(QString::fromLocal8Bit(display));
}

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)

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
    const QByteArray display = Env("DISPLAY");
    if (display.isEmpty() && Env("WAYLAND_DISPLAY").isEmpty() && Env("QT_QPA_PLATFORM").isEmpty())
        return SetOne();
    if (!OnlyX() || TryXDisplay() != XDisplay::Fails)
        return QString();
    if (display.isEmpty())
        return SetOne();
    return CannotBeOpened(display);
#else
    return QString();
#endif
}

namespace {

// Qt's messages while the platform starts, held back (see PlatformStart).
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

QMutex g_heldLock;
QList<HeldMessage> g_held;
QtMessageHandler g_before = nullptr;

// What to say when the platform could not start: the display named, when
// there is one, as Problem() says it.
QString NotStarted()
{
    const QByteArray display = Env("DISPLAY");
    return display.isEmpty() ? SetOne() : CannotBeOpened(display);
}

void WhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Called inside Qt's start, which cannot go on: nothing is unwound.
        std::fprintf(stderr, "%s\n", NotStarted().toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    const QMutexLocker lock(&g_heldLock);
    g_held.append({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

PlatformStart::PlatformStart() : m_active(true) { g_before = qInstallMessageHandler(&WhileStarting); }

PlatformStart::~PlatformStart() { End(); }

void PlatformStart::End()
{
    if (!m_active)
        return;
    m_active = false;
    qInstallMessageHandler(g_before);
    QList<HeldMessage> held;
    {
        const QMutexLocker lock(&g_heldLock);
        held.swap(g_held);
    }
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file, m.line, m.function, m.category);
        if (g_before)
            g_before(m.type, context, m.text);
    }
}

} // namespace DisplayCheck
