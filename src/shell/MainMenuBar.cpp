#include "shell/MainMenuBar.h"

#include "shell/App.h"
#include "shell/DesktopExtendedWindow.h"
#include "shell/core/AppLocalization.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
MainMenuBar* g_bar = nullptr;
}

MainMenuBar& MainMenuBar::Instance()
{
    if (!g_bar) {
        auto* bar = new MainMenuBar();
        bar->FileMenu();
        bar->EditMenu();
        bar->HelpMenu();
        bar->WindowsMenu();
        g_bar = bar;
    }
    return *g_bar;
}

bool MainMenuBar::Exists() { return g_bar != nullptr; }

MainMenuBar::MainMenuBar() { setObjectName(QStringLiteral("MainMenuBar")); }

MainMenuBar::~MainMenuBar() { qDeleteAll(m_menus); }

QString MainMenuBar::ShortcutToPortable(const QString& shortcutText)
{
    if (shortcutText.isEmpty())
        return QString();
    QStringList parts = shortcutText.split('+');
    for (QString& p : parts) {
        if (p.compare(QLatin1String("Cmd"), Qt::CaseInsensitive) == 0)
            p = QStringLiteral("Ctrl");
        else if (p.size() == 1)
            p = p.toUpper();
    }
    return parts.join('+');
}

QMenu* MainMenuBar::AddMenu(const QString& name, const QString& caption)
{
    auto* menu = new QMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    menu->menuAction()->setVisible(true);
    m_menus << menu;
    return menu;
}

QAction* MainMenuBar::AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                              bool visible)
{
    QAction* a = nullptr;
    if (caption == QLatin1String("-")) {
        a = menu->addSeparator();
    } else {
        a = new QAction(caption, menu);
        menu->addAction(a);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(ShortcutToPortable(shortcut)));
        connect(a, &QAction::triggered, this, [name] { MainMenuBar::Dispatch(name); });
    }
    a->setObjectName(name);
    a->setProperty("shortcutText", shortcut);
    a->setVisible(visible);
    return a;
}

void MainMenuBar::FileMenu()
{
    QMenu* m = AddMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    AddItem(m, QStringLiteral("FileNew"), AppLocalization::kFileNew(QString()), QStringLiteral("Cmd+n"));
    AddItem(m, QStringLiteral("FileOpen"), AppLocalization::kFileOpen(QString()), QStringLiteral("Cmd+o"));
    AddItem(m, QStringLiteral("FileDuplicate"), AppLocalization::kDuplicate(QString()), QStringLiteral("Cmd+d"));
    AddItem(m, QStringLiteral("FileSave"), AppLocalization::kSave(QString()), QStringLiteral("Cmd+s"));
    AddItem(m, QStringLiteral("FileSaveAs"), AppLocalization::kSaveAs(QString()), QStringLiteral("Cmd+Shift+s"));
    AddItem(m, QStringLiteral("UntitledSeparator0"), QStringLiteral("-"), QString());
    // The recent files hang under this entry as a submenu.
    m_recentMenu = m->addMenu(AppLocalization::kRecentFiles(QString()));
    m_recentMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("RecentFilesItem"));
    AddItem(m, QStringLiteral("ExamplesMenuItem"), AppLocalization::kExamples(QString()), QString());
    AddItem(m, QStringLiteral("UntitledSeparator2"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("CSVExport"), AppLocalization::kCSVExport(QString()), QStringLiteral("Cmd+e"));
    AddItem(m, QStringLiteral("UntitledSeparator"), QStringLiteral("-"), QString());
    QAction* quit = AddItem(m, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QStringLiteral("Cmd+Q"));
    quit->setMenuRole(QAction::QuitRole);
    QAction* about = AddItem(m, QStringLiteral("AppInfoItem"), AppLocalization::kAbout(QString()), QString());
    about->setMenuRole(QAction::AboutRole);
}

void MainMenuBar::EditMenu()
{
    QMenu* m = AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    AddItem(m, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    AddItem(m, QStringLiteral("EditSeparator1"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"));
    AddItem(m, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"));
    AddItem(m, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V"));
    AddItem(m, QStringLiteral("EditClear"), QStringLiteral("&Delete"), QString());
    AddItem(m, QStringLiteral("EditSeparator2"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A"));
    // The editing shortcuts belong to the focused control, which handles
    // them itself; the menu entries only offer them with the mouse.
    for (QAction* a : m->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
}

void MainMenuBar::HelpMenu() { AddMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help")); }

void MainMenuBar::WindowsMenu()
{
    QMenu* m = AddMenu(QStringLiteral("WindowsMenu"), AppLocalization::kWindows(QString()));
    AddItem(m, QStringLiteral("ComboViewMenuItem"), AppLocalization::kCombo(QString()), QString());
    AddItem(m, QStringLiteral("RecenterWindowsMenuItem"), AppLocalization::kReCenterWindows(QString()), QString());
    AddItem(m, QStringLiteral("UntitledSeparator1"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("TutorialMenuItem"), AppLocalization::kTutorial(QString()), QString(), false);
}

QAction* MainMenuBar::FindItem(const QString& name) const
{
    for (QMenu* menu : m_menus) {
        if (menu->menuAction()->objectName() == name)
            return menu->menuAction();
        const QList<QAction*> items = menu->actions();
        for (QAction* a : items) {
            if (a->objectName() == name)
                return a;
            if (QMenu* sub = a->menu()) {
                for (QAction* s : sub->actions())
                    if (s->objectName() == name)
                        return s;
            }
        }
    }
    return nullptr;
}

QMenuBar* MainMenuBar::CreateMenuBar(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    for (QMenu* m : m_menus)
        bar->addMenu(m);
    return bar;
}

void MainMenuBar::AttachTo(QMainWindow* window) { window->setMenuBar(CreateMenuBar(window)); }

void MainMenuBar::EditAction(const QString& name)
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return;
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        if (name == QLatin1String("EditClear"))
            le->del();
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        if (name == QLatin1String("EditClear"))
            te->textCursor().removeSelectedText();
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        if (name == QLatin1String("EditClear"))
            pe->textCursor().removeSelectedText();
    }
    static const struct {
        const char* item;
        const char* slot;
    } kSlots[] = {{"EditUndo", "undo"}, {"EditCut", "cut"}, {"EditCopy", "copy"},
                  {"EditPaste", "paste"}, {"EditSelectAll", "selectAll"}};
    for (const auto& s : kSlots)
        if (name == QLatin1String(s.item))
            QMetaObject::invokeMethod(w, s.slot);
}

bool MainMenuBar::Dispatch(const QString& name, QWidget* front)
{
    App::CommandScope scope;
    if (front) {
        if (auto* w = qobject_cast<DesktopExtendedWindow*>(front->window()))
            if (w->HandleMenu(name))
                return true;
    }
    if (App::HandleMenu(name))
        return true;
    if (name == QLatin1String("FileQuit")) {
        App::Quit();
        return true;
    }
    if (name.startsWith(QLatin1String("Edit")) && g_bar) {
        g_bar->EditAction(name);
        return true;
    }
    return false;
}

bool MainMenuBar::Dispatch(const QString& name) { return Dispatch(name, QApplication::activeWindow()); }
