#include "shell/MainMenuBar.h"

#include "shell/App.h"
#include "shell/DesktopExtendedWindow.h"
#include "shell/PendingEdits.h"
#include "data/AppLocalization.h"

#include <QApplication>
#include <QKeyEvent>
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
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            app->installEventFilter(bar);
            connect(app, &QApplication::focusChanged, bar, [bar](QWidget*, QWidget* now) {
                // Opening a menu from the keyboard gives the focus to the
                // menu bar: the Edit items still act on the control before.
                if (now && !qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(now))
                    bar->m_editTarget = now;
                bar->UpdateItemStates();
            });
        }
        for (QMenu* m : bar->m_menus)
            connect(m, &QMenu::aboutToShow, bar, [bar] { bar->UpdateItemStates(); });
        bar->UpdateItemStates();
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
        // The toolkit turns the mark of a checkable item before its command
        // runs: it is turned back, and only the command sets it, from what it
        // shows. A command held back (a typed value refused) or answered by
        // no window changes nothing, its mark included.
        connect(a, &QAction::triggered, this, [a, name] {
            if (a->isCheckable())
                a->setChecked(!a->isChecked());
            MainMenuBar::Dispatch(name);
        });
        m_items << a;
    }
    a->setObjectName(name);
    a->setProperty("shortcutText", shortcut);
    a->setVisible(visible);
    return a;
}

void MainMenuBar::FileMenu()
{
    QMenu* m = AddMenu(QStringLiteral("FileMenu"), AppLocalization::kFileMenu(QString()));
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
    m_items << m_recentMenu->menuAction();
    AddItem(m, QStringLiteral("ExamplesMenuItem"), AppLocalization::kExamples(QString()), QString());
    AddItem(m, QStringLiteral("UntitledSeparator2"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("CSVExport"), AppLocalization::kCSVExport(QString()), QStringLiteral("Cmd+e"));
    AddItem(m, QStringLiteral("UntitledSeparator"), QStringLiteral("-"), QString());
    QAction* quit = AddItem(m, QStringLiteral("FileQuit"), AppLocalization::kQuitMenu(QString()), QStringLiteral("Cmd+Q"));
    quit->setMenuRole(QAction::QuitRole);
    QAction* about = AddItem(m, QStringLiteral("AppInfoItem"), AppLocalization::kAbout(QString()), QString());
    about->setMenuRole(QAction::AboutRole);
}

void MainMenuBar::EditMenu()
{
    QMenu* m = AddMenu(QStringLiteral("EditMenu"), AppLocalization::kEditMenu(QString()));
    AddItem(m, QStringLiteral("EditUndo"), AppLocalization::kUndoMenu(QString()), QStringLiteral("Cmd+Z"));
    AddItem(m, QStringLiteral("EditSeparator1"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("EditCut"), AppLocalization::kCutMenu(QString()), QStringLiteral("Cmd+X"));
    AddItem(m, QStringLiteral("EditCopy"), AppLocalization::kCopyMenu(QString()), QStringLiteral("Cmd+C"));
    AddItem(m, QStringLiteral("EditPaste"), AppLocalization::kPasteMenu(QString()), QStringLiteral("Cmd+V"));
    AddItem(m, QStringLiteral("EditClear"), AppLocalization::kDeleteMenu(QString()), QString());
    AddItem(m, QStringLiteral("EditSeparator2"), QStringLiteral("-"), QString());
    AddItem(m, QStringLiteral("EditSelectAll"), AppLocalization::kSelectAllMenu(QString()), QStringLiteral("Cmd+A"));
    // The editing shortcuts belong to the focused control, which handles
    // them itself; the menu entries only offer them with the mouse.
    for (QAction* a : m->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
}

void MainMenuBar::HelpMenu() { AddMenu(QStringLiteral("HelpMenu"), AppLocalization::kHelpMenu(QString())); }

void MainMenuBar::WindowsMenu()
{
    QMenu* m = AddMenu(QStringLiteral("WindowsMenu"), AppLocalization::kWindows(QString()));
    AddItem(m, QStringLiteral("ComboViewMenuItem"), AppLocalization::kCombo(QString()), QString());
    AddItem(m, QStringLiteral("RecenterWindowsMenuItem"), AppLocalization::kReCenterWindows(QString()), QString());
    // The windows that no toolbar item opens: the actions grid under the
    // operations grid, the actions overview and the configuration.
    AddItem(m, QStringLiteral("UntitledSeparator3"), QStringLiteral("-"), QString());
    QAction* actions = AddItem(m, QStringLiteral("ActionsViewMenuItem"), AppLocalization::kActions(QString()),
                               QStringLiteral("Cmd+Shift+a"));
    actions->setCheckable(true);
    AddItem(m, QStringLiteral("ActionsOverviewMenuItem"), AppLocalization::kActionsOverview(QString()), QString());
    AddItem(m, QStringLiteral("ConfigurationMenuItem"), AppLocalization::kConfiguration(QString()), QString());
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

QWidget* MainMenuBar::EditTarget()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && !qobject_cast<QMenuBar*>(focus) && !qobject_cast<QMenu*>(focus))
        return focus;
    return g_bar ? g_bar->m_editTarget.data() : nullptr;
}

void MainMenuBar::EditAction(const QString& name)
{
    QWidget* w = EditTarget();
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

bool MainMenuBar::CanEdit(const QString& name, QWidget* focus)
{
    if (!focus)
        return false;
    bool readOnly = false;
    bool text = false;
    if (auto* le = qobject_cast<QLineEdit*>(focus)) {
        text = true;
        readOnly = le->isReadOnly();
    } else if (auto* te = qobject_cast<QTextEdit*>(focus)) {
        text = true;
        readOnly = te->isReadOnly();
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(focus)) {
        text = true;
        readOnly = pe->isReadOnly();
    }
    const QMetaObject* meta = focus->metaObject();
    if (name == QLatin1String("EditCopy"))
        return meta->indexOfSlot("copy()") >= 0;
    if (name == QLatin1String("EditSelectAll"))
        return meta->indexOfSlot("selectAll()") >= 0;
    // Undo, Cut, Paste and Delete change text.
    return text && !readOnly;
}

namespace {
// The program's window that front belongs to, or nullptr.
DesktopExtendedWindow* ProgramWindow(QWidget* front)
{
    return front ? qobject_cast<DesktopExtendedWindow*>(front->window()) : nullptr;
}
} // namespace

bool MainMenuBar::Answered(const QString& name, QWidget* front)
{
    if (name == QLatin1String("FileQuit"))
        return true;
    if (DesktopExtendedWindow* w = ProgramWindow(front); w && w->HandlesMenu(name))
        return true;
    if (App::HandlesMenu(name))
        return true;
    if (name.startsWith(QLatin1String("Edit")))
        return CanEdit(name, EditTarget());
    return false;
}

void MainMenuBar::UpdateItemStates()
{
    QWidget* front = QApplication::activeWindow();
    // A message box or a file dialog in front leaves the items as they were:
    // the windows behind it get them back when it closes.
    if (front && !qobject_cast<QMainWindow*>(front))
        return;
    for (QAction* a : std::as_const(m_items))
        a->setEnabled(Answered(a->objectName(), front));
}

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // A menu opened with the mouse: Escape closes it, as a click on its
        // title does, and the focus is back where it was (the cell being
        // typed, with its text). The bar's keyboard mode, where Escape steps
        // back to the bar, is for a menu opened from the keyboard (Alt, its
        // shortcut), while the bar holds the focus.
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && m_menus.contains(menu) && menu->isVisible()
            && !qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
            menu->hide();
            return true;
        }
    }
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (QAction* a : std::as_const(m_items)) {
        // The Edit items belong to the focused control.
        if (a->shortcutContext() == Qt::WidgetShortcut || !a->isEnabled() || a->shortcut().isEmpty())
            continue;
        if (a->shortcut() == pressed)
            return true; // not taken by the control: the shortcut runs
    }
    return QObject::eventFilter(watched, event);
}

bool MainMenuBar::CommitsTypingFirst(const QString& name)
{
    // The Edit items work on the text being typed itself.
    return !name.startsWith(QLatin1String("Edit"));
}

bool MainMenuBar::Dispatch(const QString& name, QWidget* front)
{
    App::CommandScope scope;
    if (CommitsTypingFirst(name) && !PendingEdits::CommitAll())
        return true;
    if (DesktopExtendedWindow* w = ProgramWindow(front); w && w->HandleMenu(name))
        return true;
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
