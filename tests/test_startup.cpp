// The program's start where no window can be shown: a display that is not
// set, or set but out of reach (also one that goes away between the
// program's own check and Qt's start), is said in one line and the program
// ends with status 1 (not Qt's abort); a platform that needs no X display
// (offscreen, Wayland) is left to Qt.
#include "TestMain.h"

#include "shell/DisplayCheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An X display number nothing serves here.
QString FreeDisplay()
{
    for (int n = 199; n < 1000; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QString();
}

// An X display that answers as many connections as it is told to as an X
// server does (the answer to the client's greeting: enough for a client to
// open the display and close it again) and shuts every other one at once:
// a display that is there for the program's own check and gone when Qt's
// platform opens it. Served by a thread of its own, so that a client in
// this process is answered too.
class VanishingDisplay {
public:
    explicit VanishingDisplay(const QString& display)
    {
        QDir().mkpath(QStringLiteral("/tmp/.X11-unix"));
        m_path = QFile::encodeName(QStringLiteral("/tmp/.X11-unix/X") + display.mid(1));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 8) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~VanishingDisplay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.constData());
        }
    }
    bool Listening() const { return m_fd >= 0; }
    // The next n connections are let in; the ones after them are shut.
    void LetIn(int n) { m_toLetIn = n; }
    int Connections() const { return m_connections; }

private:
    static QByteArray Greeting()
    {
        QByteArray b;
        const auto u8 = [&b](quint8 v) { b.append(char(v)); };
        const auto u16 = [&b](quint16 v) { b.append(reinterpret_cast<const char*>(&v), 2); };
        const auto u32 = [&b](quint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); };
        // Success, protocol 11.0, then 18 words: the server's description
        // (no vendor, no pixmap format) and one screen without depths. In
        // this machine's byte order, which is the client's here.
        u8(1); u8(0); u16(11); u16(0); u16(18);
        u32(0); u32(0x00200000); u32(0x001fffff); u32(0);
        u16(0); u16(0xffff); u8(1); u8(0); u8(0); u8(0); u8(32); u8(32); u8(8); u8(255); u32(0);
        u32(0x25); u32(0x20); u32(0xffffff); u32(0); u32(0);
        u16(1024); u16(768); u16(270); u16(203); u16(1); u16(1); u32(0x21); u8(0); u8(0); u8(24); u8(0);
        return b;
    }

    void Serve()
    {
        while (!m_stop) {
            pollfd listening{m_fd, POLLIN, 0};
            if (::poll(&listening, 1, 20) <= 0)
                continue;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_connections;
            if (m_toLetIn.fetch_sub(1) > 0) {
                // The client's greeting first (12 bytes, then the names of
                // its authorisation, which are not looked at), then the
                // answer, then everything until the client closes the
                // display again.
                QByteArray received;
                bool answered = false;
                char buffer[256];
                while (!m_stop) {
                    if (!answered && received.size() >= 12) {
                        const auto padded = [&received](int at) {
                            quint16 n = 0;
                            std::memcpy(&n, received.constData() + at, 2);
                            return (int(n) + 3) / 4 * 4;
                        };
                        if (received.size() >= 12 + padded(6) + padded(8)) {
                            const QByteArray greeting = Greeting();
                            if (::send(client, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL)
                                != greeting.size())
                                break;
                            answered = true;
                        }
                    }
                    pollfd c{client, POLLIN, 0};
                    if (::poll(&c, 1, 20) <= 0)
                        continue;
                    const ssize_t n = ::read(client, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    received.append(buffer, qsizetype(n));
                }
            }
            ::close(client);
        }
    }

    QByteArray m_path;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_toLetIn{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Sets (or, for nullopt, removes) the variables for the life of the object.
class Environment {
public:
    void Set(const char* name, const std::optional<QString>& value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                               : std::nullopt});
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~Environment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    QList<QPair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayChecked_data()
    {
        QTest::addColumn<QString>("platform"); // "-": not set
        QTest::addColumn<QString>("display");  // "-": not set; "free": a display nothing serves
        QTest::addColumn<QString>("wayland");  // "-": not set
        QTest::addColumn<QString>("problem");  // a part of the message; empty: none
        QTest::newRow("nothing set") << "-" << "-" << "-" << "set DISPLAY";
        QTest::newRow("a display out of reach") << "-" << "free" << "-" << "cannot be opened";
        QTest::newRow("X named, a display out of reach") << "xcb" << "free" << "-" << "cannot be opened";
        QTest::newRow("X named, no display") << "xcb" << "-" << "-" << "set DISPLAY";
        QTest::newRow("offscreen") << "offscreen" << "free" << "-" << "";
        QTest::newRow("offscreen, no display") << "offscreen" << "-" << "-" << "";
        QTest::newRow("a Wayland display") << "-" << "-" << "wayland-0" << "";
        QTest::newRow("a Wayland display beside an X one out of reach") << "-" << "free" << "wayland-0" << "";
        QTest::newRow("Wayland named first") << "wayland;xcb" << "free" << "-" << "";
    }
    void displayChecked()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, problem);
        const QString free = FreeDisplay();
        QVERIFY(!free.isEmpty());
        auto value = [&](const QString& v) -> std::optional<QString> {
            if (v == "-")
                return std::nullopt;
            return v == "free" ? free : v;
        };
        Environment env;
        env.Set("QT_QPA_PLATFORM", value(platform));
        env.Set("DISPLAY", value(display));
        env.Set("WAYLAND_DISPLAY", value(wayland));
        const QString said = DisplayCheck::Problem();
        if (problem.isEmpty()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
        } else {
            QVERIFY2(said.startsWith("Quillmont needs a graphical display: ") && said.contains(problem),
                     qPrintable(said));
            if (display == "free")
                QVERIFY2(said.contains(free), qPrintable(said));
        }
    }

    // The program itself, with DISPLAY set to a display nothing serves, or
    // to one that lets the program's own check in and shuts Qt's platform
    // out: one line, status 1, no crash.
    void programWithADisplayOutOfReachSaysSoAndEnds_data()
    {
        QTest::addColumn<bool>("goneAfterTheCheck");
        QTest::newRow("nothing serves it") << false;
        QTest::newRow("gone after the check") << true;
    }
    void programWithADisplayOutOfReachSaysSoAndEnds()
    {
        QFETCH(bool, goneAfterTheCheck);
        const QString free = FreeDisplay();
        QVERIFY(!free.isEmpty());
        std::optional<VanishingDisplay> display;
        if (goneAfterTheCheck) {
            display.emplace(free);
            QVERIFY(display->Listening());
            // The check finds it there.
            Environment env;
            env.Set("QT_QPA_PLATFORM", std::nullopt);
            env.Set("WAYLAND_DISPLAY", std::nullopt);
            env.Set("XAUTHORITY", std::nullopt);
            env.Set("DISPLAY", free);
            display->LetIn(1);
            const QString said = DisplayCheck::Problem();
            QVERIFY2(said.isEmpty(), qPrintable(said));
            QCOMPARE(display->Connections(), 1);
            display->LetIn(1); // the program's check
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QStringLiteral("DISPLAY"), free);
        env.insert(QStringLiteral("HOME"), TestEnv::Home());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QM_PROGRAM), {});
        QVERIFY(program.waitForFinished(QM_TRY_TIMEOUT_MS));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(err.startsWith("Quillmont needs a graphical display: ") && err.contains(free), qPrintable(err));
        QCOMPARE(err.count('\n'), 1);
        if (display)
            QVERIFY(display->Connections() >= 3); // the program's check, then Qt's
    }
};

QM_TEST_MAIN(TestStartup)
#include "test_startup.moc"
