// The program's entry: checks that a display is there, builds the data-file
// type, the application object with its menu bar and the dialog backend,
// then runs the event loop; start-up goes on in App::Event_Opening.
#include "mainwindow/OperationsWindow.h"
#include "shell/App.h"
#include "shell/BusyCursor.h"
#include "shell/DisplayCheck.h"
#include "shell/SyncLogWindow.h"
#include "shell/WidgetDialogs.h"
#include "data/FileTypeGroup1.h"
#include "sync/SyncEngine.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const QString noDisplay = DisplayCheck::Problem();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", noDisplay.toLocal8Bit().constData());
        return 1;
    }
    // The embedded HTML view shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    FileTypeGroup1::Initialize();

    // The display found above may be gone by the time Qt opens it.
    DisplayCheck::PlatformStart platformStart;
    App app(argc, argv);
    platformStart.End();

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
