// The program's start where no window can be shown: a display that is not
// set, or set but out of reach, is said in one line and the program ends
// with status 1 (not Qt's abort); a platform that needs no X display
// (offscreen, Wayland) is left to Qt.
#include "TestMain.h"

#include "shell/DisplayCheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <optional>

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

    // The program itself, with DISPLAY set to a display nothing serves:
    // one line, status 1, no crash.
    void programWithADisplayOutOfReachSaysSoAndEnds()
    {
        const QString free = FreeDisplay();
        QVERIFY(!free.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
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
    }
};

QM_TEST_MAIN(TestStartup)
#include "test_startup.moc"
