#include "shell/App.h"

#include "actions/ActionsWindow.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "mainwindow/OperationsWindow.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/AboutBox.h"
#include "shell/MainMenuBar.h"
#include "shell/TutorialWindow.h"
#include "data/AppLocalization.h"
#include "data/Version.h"
#include "tools/ConfigWindow.h"
#include "tools/Controls.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

namespace {

bool g_quitting = false;
bool g_offerMenuBarWindow = false;
QPointer<QMainWindow> g_menuBarWindow;

void QuitIfNothingLeft()
{
    if (!App::Instance() || AppState::CommandDepth() > 0)
        return;
    if (!App::AnyWindowVisible())
        App::Instance()->quit();
}

} // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program decides itself when the last window has gone (see
    // WindowClosed): a command that closes the main window to open it again
    // on another document must not end the run half-way.
    setQuitOnLastWindowClosed(false);
    g_offerMenuBarWindow = true;
    Version::ApplyToApplication();
    // Captions are fixed when the menu bar is built: translations first.
    AppLocalization::InstallTranslations();
    // Text beyond a field's length limit is told, never cut without a sign.
    TellTextBeyondFieldLimits();
    MainMenuBar::Instance();
#ifdef Q_OS_MACOS
    // A menu bar without a parent is the application's own menu bar there.
    MainMenuBar::Instance().CreateMenuBar(nullptr);
#endif
    QTimer::singleShot(0, this, [] { App::Event_Opening(); });
}

App::~App()
{
    delete g_menuBarWindow.data();
}

App* App::Instance() { return qobject_cast<App*>(QCoreApplication::instance()); }

bool App::MainWindowActivated() { return AppState::MainWindowActivated(); }
void App::SetMainWindowActivated(bool value) { AppState::SetMainWindowActivated(value); }

void App::Event_Opening()
{
    CommandScope scope;
    DataLayer::Init();
    RecentFilesMenuFill();
}

void App::RecentFilesMenuFill()
{
    QMenu* menu = MainMenuBar::Instance().RecentFilesMenu();
    const auto recent = SettingsManagement::SettingsLastOpenedFilesGet();
    for (int i = 1; i < int(recent.size()); ++i) {
        const QString path = recent[size_t(i)].path;
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        auto* item = new RecentMenuItemClass(path, i, menu);
        menu->addAction(item);
    }
}

namespace {
const struct {
    const char* name;
    bool (*handler)();
} kHandlers[] = {
    {"ActionsOverviewMenuItem", &App::ActionsOverviewMenuItem_Action},
    {"AppInfoItem", &App::AppInfoItem_Action},
    {"ComboViewMenuItem", &App::ComboViewMenuItem_Action},
    {"ConfigurationMenuItem", &App::ConfigurationMenuItem_Action},
    {"ExamplesMenuItem", &App::ExamplesMenuItem_Action},
    {"FileNew", &App::FileNew_Action},
    {"FileOpen", &App::FileOpen_Action},
    {"RecenterWindowsMenuItem", &App::RecenterWindowsMenuItem_Action},
    {"RecentFilesItem", &App::RecentFilesItem_Action},
    {"TutorialMenuItem", &App::TutorialMenuItem_Action},
};
} // namespace

void App::ShowInFront(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

bool App::HandleMenu(const QString& name)
{
    for (const auto& h : kHandlers)
        if (name == QLatin1String(h.name))
            return h.handler();
    if (RecentMenuItemClass* entry = RecentMenuItemClass::Named(name)) {
        entry->Event_MenuItemSelected();
        return true;
    }
    return false;
}

bool App::HandlesMenu(const QString& name)
{
    for (const auto& h : kHandlers)
        if (name == QLatin1String(h.name))
            return true;
    return RecentMenuItemClass::Named(name) != nullptr;
}

bool App::ActionsOverviewMenuItem_Action()
{
    ShowInFront(ActionsWindow::Instance());
    return true;
}

bool App::ConfigurationMenuItem_Action()
{
    ShowInFront(ConfigWindow::Instance());
    return true;
}

bool App::CloseMainWindowForReplace() { return DataLayer::PersistenceCloseWindowForReplace(); }

bool App::AppInfoItem_Action()
{
    AppInfo::Show();
    return true;
}

bool App::ComboViewMenuItem_Action()
{
    ComboShow();
    return true;
}

bool App::ExamplesMenuItem_Action()
{
    const QString examples = QDir(Utils::ResourcesFolder()).filePath(QStringLiteral("Examples"));
    if (!CloseMainWindowForReplace())
        return true;
    DataLayer::PersistenceOpenExample(examples);
    return true;
}

bool App::FileNew_Action()
{
    if (!CloseMainWindowForReplace())
        return true;
    DataLayer::PersistenceNew();
    return true;
}

bool App::FileOpen_Action()
{
    // The load closes the main window itself, after the question about
    // unsaved changes.
    DataLayer::PersistenceLoad(true, QString());
    return true;
}

bool App::RecenterWindowsMenuItem_Action()
{
    if (OperationsWindow* main = OperationsWindow::InstanceForDocument())
        main->Center();
    ActionsWindow::Instance()->Center();
    PivotWindow::Instance()->Center();
    CashflowWindow::Instance()->Center();
    return true;
}

bool App::RecentFilesItem_Action() { return true; }

bool App::TutorialMenuItem_Action()
{
    ShowInFront(TutorialWindow::Instance());
    return true;
}

void App::ComboShow()
{
    ShowInFront(CashflowWindow::Instance());
    ShowInFront(PivotWindow::Instance());
}

App::CommandScope::CommandScope() = default;

App::CommandScope::~CommandScope()
{
    // This scope counts until its end: it is the outermost when it is alone.
    if (AppState::CommandDepth() > 1 || !g_offerMenuBarWindow || g_quitting)
        return;
    // A command (or the start-up) that leaves no window on screen: the
    // program never runs invisibly, it offers its menu bar in a small window.
#ifndef Q_OS_MACOS
    if (!AnyWindowVisible())
        ShowMenuBarWindow();
#endif
}

void App::WindowClosed()
{
    if (!Instance())
        return;
    QTimer::singleShot(0, Instance(), [] { QuitIfNothingLeft(); });
}

bool App::AnyWindowVisible()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (!w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        return true;
    }
    return false;
}

namespace {

class MenuBarOnlyWindow : public QMainWindow {
public:
    MenuBarOnlyWindow()
    {
        setAttribute(Qt::WA_DeleteOnClose, true);
        setWindowTitle(QStringLiteral("Quillmont"));
        MainMenuBar::Instance().AttachTo(this);
        auto* label = new QLabel(AppLocalization::kNoDataFileIsOpen(QString()),
                                 this);
        label->setMargin(16);
        label->setWordWrap(true);
        setCentralWidget(label);
        resize(420, 120);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QMainWindow::closeEvent(e);
        App::WindowClosed();
    }
};

} // namespace

void App::SetMenuBarWindowOffered(bool offered) { g_offerMenuBarWindow = offered; }

QMainWindow* App::MenuBarWindow() { return g_menuBarWindow.data(); }

void App::ShowMenuBarWindow()
{
    if (!g_menuBarWindow)
        g_menuBarWindow = new MenuBarOnlyWindow();
    g_menuBarWindow->show();
    g_menuBarWindow->raise();
}

void App::CloseMenuBarWindow()
{
    if (!g_menuBarWindow)
        return;
    QMainWindow* w = g_menuBarWindow.data();
    g_menuBarWindow = nullptr;
    w->hide();
    w->deleteLater();
}

bool App::LastWindowClosing(const QWidget* closing)
{
    // Closed inside a command (Quit, a document replaced), no window is the
    // last: the command decides what follows.
    if (AppState::CommandDepth() > 0 || g_quitting)
        return false;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w == closing || !w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        return false;
    }
    return true;
}

void App::Quit()
{
    // The question about unsaved changes comes first and once, whatever
    // window is open; nothing closes when the user keeps the changes.
    if (!CloseMainWindowForReplace())
        return;
    QApplication::closeAllWindows();
    if (!AnyWindowVisible() && Instance()) {
        g_quitting = true;
        Instance()->quit();
    }
}

// ---------------------------------------------------------------- recent files

RecentMenuItemClass::RecentMenuItemClass(const QString& path, int index, QObject* parent)
    : QAction(parent), m_path(path)
{
    // The display name as it is: a "&" in a file name is no mnemonic.
    QString caption = QFileInfo(path).fileName();
    caption.replace('&', QStringLiteral("&&"));
    setText(caption);
    setObjectName(QStringLiteral("RecentFiles_") + QString::number(index));
    setData(path);
    setEnabled(true);
    // Offered by name like every menu item: the command commits what is
    // being typed first.
    connect(this, &QAction::triggered, this, [this] { MainMenuBar::Dispatch(objectName()); });
}

RecentMenuItemClass* RecentMenuItemClass::Named(const QString& name)
{
    if (!name.startsWith(QLatin1String("RecentFiles_")) || !MainMenuBar::Exists())
        return nullptr;
    for (QAction* a : MainMenuBar::Instance().RecentFilesMenu()->actions())
        if (a->objectName() == name)
            return qobject_cast<RecentMenuItemClass*>(a);
    return nullptr;
}

bool RecentMenuItemClass::Event_MenuItemSelected()
{
    if (!App::CloseMainWindowForReplace())
        return false;
    // A file that cannot be read (gone since start-up, damaged) is told;
    // the document that was open stays, and its main window comes back.
    DataLayer::PersistenceOpen(m_path);
    return false;
}
