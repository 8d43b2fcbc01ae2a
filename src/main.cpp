// The program's entry: checks that a display is there, builds the data-file
// type, the application object with its menu bar and the dialog backend,
// then runs the event loop; start-up goes on in App::Event_Opening.
#include "mainwindow/OperationsWindow.h"
#include "shell/App.h"
#include "shell/BusyCursor.h"
#include "shell/SyncLogWindow.h"
#include "shell/WidgetDialogs.h"
#include "data/FileTypeGroup1.h"
#include "sync/SyncEngine.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool HasDisplay()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}
} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("Quillmont needs a graphical display: set DISPLAY (or run under Xvfb).\n", stderr);
        return 1;
    }
    // The embedded HTML view shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    FileTypeGroup1::Initialize();

    App app(argc, argv);

    WidgetDialogs dialogs;
    Dialogs::SetBackend(&dialogs);
    OperationsWindow::InstallHooks();
    BusyCursor::InstallForDataLayer();
    LogWindow::InstallLogHook();
    SyncEngine::Install({[] {
                             LogWindow* w = LogWindow::Instance();
                             w->show();
                             w->raise();
                         },
                         [](const QString& topic) { OperationsWindow::TopicRowsChanged(topic); }});

    const int rc = app.exec();
    Dialogs::SetBackend(nullptr);
    return rc;
}
