// The application shell: menu bar, toolbar, remembered geometry, start-up
// with the recent-files submenu, the commands that replace the document and
// the sync log window.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "actions/ActionsWindow.h"
#include "data/AppLocalization.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "mainwindow/OperationsWindow.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "shell/Pictures.h"
#include "shell/SyncLogWindow.h"
#include "shell/WidgetDialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

// Sends a WindowActivate event straight to the widget, so its activation handling runs without a
// window manager having to focus it. sendEvent delivers at once, so the check that follows already
// sees the result. Windows here store geometry, and the main window counts as activated, only
// after this event.
void Activate(QWidget* w)
{
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
}

// Copies a bundled example document into the test Documents folder under a new name and returns
// the full target path. An old target is removed first because QFile::copy does not overwrite an
// existing file. Owner read and write are then set, so later saves can write to the copy whatever
// permissions came over from the source.
QString CopyExample(const QString& name, const QString& as)
{
    const QString target = QDir(TestEnv::Documents()).filePath(as);
    QFile::remove(target);
    QFile::copy(QStringLiteral(QM_SOURCE_DIR "/resources/Examples/") + name, target);
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Collects each action's objectName in order, so a menu's entries can be compared as one string
// list.
QStringList Names(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << a->objectName();
    return out;
}

} // namespace

// QTest runs init before every test slot and cleanup after it, including after a failed check.
// Each test therefore starts with no windows, reset data and settings, hooks installed and logging
// on.
class TestShellWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Windows are closed before data and settings are reset, so each test starts from the same
        // empty state.
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        LogWindow::InstallLogHook();
        // Logging has to be switched on again for every test, because
        // logWindowComesBackAfterClosing ends by turning it off.
        Utils::SetLogOn(true);
    }
    void cleanup() { CloseAll(); }

    // Checks the shared menu bar: the four menus in order with their titles, and for every entry
    // its object name, caption, shortcut and visibility. It also checks that FindItem returns the
    // very action shown in the menu.
    void menuBarStructure()
    {
        MainMenuBar& bar = MainMenuBar::Instance();
        // Instance must hand back the same object on every call; the windows below rely on that
        // one bar.
        QCOMPARE(&MainMenuBar::Instance(), &bar);
        QStringList menus;
        for (QMenu* m : bar.Menus())
            menus << m->menuAction()->objectName() + "=" + m->title();
        QCOMPARE(menus, QStringList({"FileMenu=&File", "EditMenu=&Edit", "HelpMenu=&Help", "WindowsMenu=Windows"}));

        // name, caption ("-" separator), shortcut text, visible
        struct Item {
            const char* name;
            const char* caption;
            const char* shortcut;
            bool visible;
        };
        // One inner list per menu, in menu order. The third list is empty, so the Help menu has no
        // entries. The Tutorial entry exists but must be hidden.
        const QList<QList<Item>> expected = {
            {{"FileNew", "New", "Cmd+n", true}, {"FileOpen", "Open", "Cmd+o", true},
             {"FileDuplicate", "Duplicate", "Cmd+d", true}, {"FileSave", "Save", "Cmd+s", true},
             {"FileSaveAs", "Save As", "Cmd+Shift+s", true}, {"UntitledSeparator0", "-", "", true},
             {"RecentFilesItem", "Recent files", "", true}, {"ExamplesMenuItem", "Examples", "", true},
             {"UntitledSeparator2", "-", "", true}, {"CSVExport", "CSVExport", "Cmd+e", true},
             {"UntitledSeparator", "-", "", true}, {"FileQuit", "&Quit", "Cmd+Q", true},
             {"AppInfoItem", "About", "", true}},
            {{"EditUndo", "&Undo", "Cmd+Z", true}, {"EditSeparator1", "-", "", true}, {"EditCut", "Cu&t", "Cmd+X", true},
             {"EditCopy", "&Copy", "Cmd+C", true}, {"EditPaste", "&Paste", "Cmd+V", true},
             {"EditClear", "&Delete", "", true}, {"EditSeparator2", "-", "", true},
             {"EditSelectAll", "Select &All", "Cmd+A", true}},
            {},
            {{"ComboViewMenuItem", "Combo View", "", true}, {"RecenterWindowsMenuItem", "Re-center all", "", true},
             {"UntitledSeparator3", "-", "", true}, {"ActionsViewMenuItem", "Actions", "Cmd+Shift+a", true},
             {"ActionsOverviewMenuItem", "Actions overview", "", true},
             {"ConfigurationMenuItem", "Configuration", "", true},
             {"UntitledSeparator1", "-", "", true}, {"TutorialMenuItem", "Tutorial", "", false}},
        };
        // The entry count is compared first, so the entry-by-entry loop below cannot index past
        // either list.
        for (int m = 0; m < expected.size(); ++m) {
            const QList<QAction*> actions = bar.Menus().at(m)->actions();
            QCOMPARE(actions.size(), expected[m].size());
            for (int i = 0; i < actions.size(); ++i) {
                const Item& e = expected[m][i];
                QAction* a = actions[i];
                QCOMPARE(a->objectName(), QString::fromLatin1(e.name));
                // FindItem is looked up by the same name, so lookups by name and the menu's own
                // contents must agree.
                QCOMPARE(bar.FindItem(e.name), a);
                // A "-" caption marks a separator, which has no caption or shortcut to compare.
                if (QByteArray(e.caption) == "-") {
                    QVERIFY2(a->isSeparator(), e.name);
                } else {
                    QCOMPARE(a->text(), QString::fromUtf8(e.caption));
                    // The expected shortcut is written in "Cmd" form and converted the same way
                    // the menu bar converts it before comparing.
                    QCOMPARE(a->shortcut(), QKeySequence(MainMenuBar::ShortcutToPortable(e.shortcut)));
                }
                QCOMPARE(a->isVisible(), e.visible);
            }
        }
        // Worked examples of the conversion: "Cmd" becomes "Ctrl" and the key letter is
        // upper-cased, so "Cmd+n" gives "Ctrl+N".
        QCOMPARE(MainMenuBar::ShortcutToPortable("Cmd+Shift+s"), QStringLiteral("Ctrl+Shift+S"));
        QCOMPARE(MainMenuBar::ShortcutToPortable("Cmd+n"), QStringLiteral("Ctrl+N"));
        // With QuitRole, Qt can move the Quit entry to the platform's application menu where one
        // exists.
        QCOMPARE(bar.FindItem("FileQuit")->menuRole(), QAction::QuitRole);
        // The Recent files entry carries the submenu returned by RecentFilesMenu, which the
        // start-up tests fill and empty.
        QCOMPARE(bar.FindItem("RecentFilesItem")->menu(), bar.RecentFilesMenu());

        // Windows show the shared menus, not copies.
        CashflowWindow* cf = CashflowWindow::Instance();
        // Another window's menu bar holds four actions, and its first one is the File menu's own
        // menuAction, not a copy.
        QVERIFY(cf->menuBar());
        QCOMPARE(cf->menuBar()->actions().size(), 4);
        QCOMPARE(cf->menuBar()->actions().at(0), bar.Menus().at(0)->menuAction());
    }

    // Checks the thirteen actions of the main window's toolbar: name, caption, enabled state,
    // spacer style, icon and tooltip behaviour. It also checks that names handled elsewhere have
    // no item, that pictures are cached, and that the dirty flag drives the Save button.
    void toolbarItems()
    {
        // The dirty flag is cleared before the window exists, so the Save button is expected to
        // start disabled.
        DataLayer::SetPersistenceDirty(false);
        OperationsWindow* w = OperationsWindow::Instance();
        MainToolBar* tb = w->MainToolBar1();
        QCOMPARE(tb->objectName(), QStringLiteral("MainToolBar1"));
        struct Item {
            const char* name;
            const char* caption;
            const char* picture; // "" for the spacers
            bool enabled;
        };
        const Item expected[] = {
            {"AddRowButton", "Add", "icons8plus_math_filled", true},
            {"SplitButton", "Split", "icons8copy_filled", true},
            {"ConvertButton", "Convert", "icons8play_property_filled", true},
            {"MultiUpdateButton", "Multi update", "icons8grid_filled", true},
            {"DeleteButton", "Delete", "icons8delete_sign_filled", true},
            {"RowRenumberButton", "RowRenumber", "icons81_circle_filled", true},
            {"ToolItem7", "Untitled", "", true},
            {"CashflowButton", "Cashflow", "icons8binoculars_filled", true},
            {"AnalyticsButton", "Analytics", "icons8graph_filled", true},
            {"ToolItem1", "Untitled", "", true},
            {"HelpButton", "Help", "icons8add_to_favorites_filled", true},
            {"SaveButton", "Save", "icons8save_filled", false},
            // No service is set here: disabled, and its tooltip says why.
            {"SyncButton", "Sync", "icons8rotate_right_filled", false},
        };
        QCOMPARE(tb->actions().size(), 13);
        // Items must list exactly the toolbar's actions, in the same order.
        QCOMPARE(tb->actions(), tb->Items());
        for (int i = 0; i < 13; ++i) {
            const Item& e = expected[i];
            QAction* a = tb->actions().at(i);
            QCOMPARE(a->objectName(), QString::fromLatin1(e.name));
            QCOMPARE(a->text(), QString::fromLatin1(e.caption));
            QCOMPARE(a->isEnabled(), e.enabled);
            // An empty picture name marks a spacer. Spacers must carry buttonStyle 6 and be
            // separators without an icon; every other item carries buttonStyle 0.
            const bool spacer = QByteArray(e.picture).isEmpty();
            QCOMPARE(a->property("buttonStyle").toInt(), spacer ? 6 : 0);
            QCOMPARE(a->isSeparator(), spacer);
            if (spacer) {
                QVERIFY(a->icon().isNull());
            } else {
                // A pictured item needs an SVG under ":/icons/" that renders at 24x24. Its icon
                // must also share the cacheKey of Pictures::Named, so the toolbar uses the cached
                // picture.
                QVERIFY2(QFile::exists(QStringLiteral(":/icons/") + e.picture + ".svg"), e.picture);
                QVERIFY2(!a->icon().pixmap(24, 24).isNull(), e.picture);
                QCOMPARE(a->icon().cacheKey(), Pictures::Named(e.picture).cacheKey());
                // No item has a tooltip (Qt would fall back to the caption)
                // but the disabled Sync button.
                QWidget* button = tb->widgetForAction(a);
                QVERIFY(button);
                // A ToolTip help event is sent at a point inside the button, as a hovering mouse
                // would. The button shows a tooltip only if one is set.
                QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(button, &help);
                if (a == tb->SyncButton) {
                    // QTRY_VERIFY polls, because the tooltip need not be visible the moment the
                    // event returns.
                    QTRY_VERIFY(QToolTip::isVisible());
                    QCOMPARE(QToolTip::text(), AppLocalization::kSyncNotSet());
                    // The tooltip is hidden, and the test waits until it is gone, so no tooltip is
                    // left showing afterwards.
                    QToolTip::hideText();
                    QTRY_VERIFY(!QToolTip::isVisible());
                } else {
                    QVERIFY2(!QToolTip::isVisible(), e.name);
                }
            }
        }
        // These names still reach their windows through dispatch, as toolbarSyncCaptionAndDispatch
        // shows, but no toolbar item bears them.
        for (const char* absent : {"PivotButton", "ConfigButton", "ComboButton", "ActionViewToggleButton",
                                   "OperationsButton"})
            QVERIFY(!tb->Item(absent));
        // A loaded picture is the same picture for every caller.
        const QIcon a = Pictures::icons8binoculars_filled(), b = Pictures::icons8binoculars_filled();
        QCOMPARE(a.cacheKey(), b.cacheKey());
        // An unknown picture name yields a null icon rather than an error.
        QVERIFY(Pictures::Named("no_such_picture").isNull());

        // The dirty flag's setter reaches the Save button.
        DataLayer::SetPersistenceDirty(true);
        QVERIFY(tb->SaveButton->isEnabled());
        DataLayer::SetPersistenceDirty(false);
        QVERIFY(!tb->SaveButton->isEnabled());
    }

    // Checks that the dirty flag lives in the data layer, not in a window. Setting it creates no
    // window, a dirty window refuses to close until the question is confirmed, and a window made
    // later shows the flag at once.
    void newMainWindowShowsUnsavedChanges()
    {
        // Existing returns null when no window is open; Instance creates one.
        QVERIFY(!OperationsWindow::Existing());
        DataLayer::SetPersistenceDirty(true);
        QVERIFY(!OperationsWindow::Existing()); // an edit brings no window up
        OperationsWindow* w = OperationsWindow::Instance();
        QVERIFY(w->MainToolBar1()->SaveButton->isEnabled());
        w->close(); // dirty: the question is answered Cancel
        QVERIFY(OperationsWindow::Existing());
        // With true queued, the next unsaved-changes question is confirmed and the close goes
        // ahead.
        ScriptedDialogs::Instance().askAnswers.enqueue(true);
        w->close();
        // Pending events are flushed before Existing is checked, so the close has fully taken
        // effect.
        Flush();
        QVERIFY(!OperationsWindow::Existing());
        // The flag stays set; a main window made now shows it at once.
        QVERIFY(DataLayer::PersistenceDirty());
        QVERIFY(OperationsWindow::Instance()->MainToolBar1()->SaveButton->isEnabled());
    }

    // Checks that the Sync caption is built from three counters and falls back to "Sync". With 3
    // available, 1 deleted locally and 2 changed locally, it reads "<3 | 1x |2>". It also checks
    // that dispatch by name reaches windows with no toolbar item.
    void toolbarSyncCaptionAndDispatch()
    {
        OperationsWindow* w = OperationsWindow::Instance();
        DataLayer::SetDataAvailableCount(3);
        DataLayer::SetDataDeletedLocallyCount(1);
        DataLayer::SetDataChangedLocallyCount(2);
        // The counters are set first; DataAvailableChanged then rebuilds the caption from them.
        w->DataAvailableChanged();
        QCOMPARE(w->MainToolBar1()->SyncButton->text(), QStringLiteral("<3 | 1x |2>"));
        DataLayer::SetDataAvailableCount(0);
        DataLayer::SetDataDeletedLocallyCount(0);
        DataLayer::SetDataChangedLocallyCount(0);
        w->DataAvailableChanged();
        QCOMPARE(w->MainToolBar1()->SyncButton->text(), QStringLiteral("Sync"));

        // The names no item bears still reach their windows.
        QAction combo;
        // MainToolBar1_Pressed dispatches by the action's object name, so a bare action with a
        // name stands in for a pressed item. The lower-case name is accepted and opens both the
        // cash-flow and pivot windows.
        combo.setObjectName("combobutton");
        w->MainToolBar1_Pressed(&combo);
        QVERIFY(CashflowWindow::Existing() && PivotWindow::Existing());
        QAction help;
        help.setObjectName("HelpButton");
        w->MainToolBar1_Pressed(&help);
        // The help page is not opened for real: the scripted dialogs record its path in opened,
        // and exactly one open is expected.
        QCOMPARE(ScriptedDialogs::Instance().opened.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().opened.first().endsWith("help/Quillmont.html"));
    }

    // Checks what the main window's lifetime switches on and off. Creating it adds one
    // DataChangedLocally listener, and activating it sets MainWindowActivated and starts the
    // persistence check timer. Closing it undoes all three.
    void listenersFollowTheMainWindow()
    {
        // The count is taken relative to before, so listeners owned by anything else do not affect
        // the check.
        const int before = DataLayer::DataChangedLocallyListenerCount();
        OperationsWindow* w = OperationsWindow::Instance();
        QCOMPARE(DataLayer::DataChangedLocallyListenerCount(), before + 1);
        QVERIFY(!App::MainWindowActivated()); // exists, not activated yet
        Activate(w);
        QVERIFY(App::MainWindowActivated());
        QVERIFY(DataLayer::PersistenceCheckTimerActive());
        w->close();
        Flush();
        QVERIFY(!App::MainWindowActivated());
        QVERIFY(!DataLayer::PersistenceCheckTimerActive());
        QCOMPARE(DataLayer::DataChangedLocallyListenerCount(), before);
    }

    // Checks that a window's position and size are stored only after it has been activated. The
    // entry lives under "windowpositions", keyed by GeometryKey, with left, top, width and height
    // in that order. A later run reads it back, and badly shaped entries are ignored.
    void geometrySavedOnlyAfterActivation()
    {
        CashflowWindow* w = CashflowWindow::Instance();
        QCOMPARE(w->GeometryKey(), QStringLiteral("CashflowWindow"));
        w->move(40, 50);
        w->resize(500, 400);
        Flush();
        // The lambda looks the entry up afresh on every call, because the settings change between
        // calls. It returns null when there is no entry.
        auto entry = [] {
            const Json::value& v = SettingsManagement::SettingGet("windowpositions", Json::object());
            return Json::FindObject(v.as_object(), "CashflowWindow");
        };
        QVERIFY(!entry()); // not activated: nothing stored
        // The settings file on disk is checked too, so a stored entry must also reach the file
        // once pending events are flushed.
        QVERIFY(!Fixture::ReadFile(SettingsManagement::SettingsFolderItem()).contains("CashflowWindow"));

        Activate(w);
        w->move(70, 80);
        w->resize(520, 410);
        Flush();
        QVERIFY(entry());
        // Left and top are compared with the window's actual position rather than 70 and 80,
        // because the window system may place the window elsewhere. Width and height must match
        // what was set.
        QCOMPARE(Json::ReadInt(*entry(), "left", -1), int64_t(w->x()));
        QCOMPARE(Json::ReadInt(*entry(), "top", -1), int64_t(w->y()));
        QCOMPARE(Json::ReadInt(*entry(), "width", -1), int64_t(520));
        QCOMPARE(Json::ReadInt(*entry(), "height", -1), int64_t(410));
        QVERIFY(Fixture::ReadFile(SettingsManagement::SettingsFolderItem()).contains("CashflowWindow"));
        // Kept so the position after a simulated restart can be compared with it.
        const QRect saved(w->pos(), w->size());

        // Key order as written.
        QStringList keys;
        for (const auto& kv : *entry())
            keys << Json::ToQString(kv.key());
        QCOMPARE(keys, QStringList({"left", "top", "width", "height"}));

        w->close();
        Flush();
        QVERIFY(!CashflowWindow::Existing());
        // A new run reads the settings file again.
        SettingsManagement::ResetForTests();
        SettingsManagement::SettingsLoad();
        CashflowWindow* again = CashflowWindow::Instance();
        QVERIFY(again);
        QVERIFY(!again->Activated());
        QCOMPARE(QRect(again->pos(), again->size()), saved); // no toolbar offset under Qt

        // An entry of the wrong shape is ignored.
        again->close();
        Flush();
        // The pivot window was never activated, so it has no stored entry. Its size here is the
        // size a window gets when its entry is ignored.
        const QSize layoutSize = PivotWindow::Instance()->size();
        PivotWindow::Existing()->close();
        Flush();
        // Each text is a badly shaped settings file: a left that is a string, a missing height, an
        // array instead of an object, and "windowpositions" as an array or as a string. Each must
        // leave the window at layoutSize.
        const char* badEntries[] = {
            "{\"windowpositions\":{\"PivotWindow\":{\"left\":\"x\",\"top\":10,\"width\":300,\"height\":200}}}",
            "{\"windowpositions\":{\"PivotWindow\":{\"left\":10,\"top\":10,\"width\":300}}}",
            "{\"windowpositions\":{\"PivotWindow\":[1,2,3,4]}}",
            "{\"windowpositions\":[]}",
            "{\"windowpositions\":\"none\"}",
        };
        for (const char* text : badEntries) {
            // The settings file is overwritten with the bad text and read back as at start-up.
            Fixture::WriteFile(QFileInfo(SettingsManagement::SettingsFolderItem()).absolutePath(), "settings.json",
                               text);
            SettingsManagement::ResetForTests();
            SettingsManagement::SettingsLoad();
            PivotWindow* p = PivotWindow::Instance();
            QCOMPARE(p->size(), layoutSize);
            // After activation it stores a sound entry again.
            Activate(p);
            // After activation, a resize writes a sound entry again even though the value loaded
            // had the wrong shape. The in-memory setting is checked straight away, without
            // flushing.
            p->resize(410, 310);
            const Json::value& v = SettingsManagement::SettingGet("windowpositions", Json::object());
            const Json::object* e = Json::FindObject(v.as_object(), "PivotWindow");
            QVERIFY2(e, text);
            QCOMPARE(Json::ReadInt(*e, "width", -1), int64_t(410));
            p->close();
            Flush();
        }
        ScriptedDialogs::Instance().messages.clear();
    }

    // For each row, the window's position is half of the space left over, rounded down. For
    // example, (1440-1007)/2 = 216.5 gives 216, and (875-612)/2 = 131.5 gives 131. The sizes are
    // seven tenths of each side in the 1920x1080 row. In the odd row, 1001 gives 700.7, which
    // becomes 700.
    void centring_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1440x875") << QSize(1440, 875) << QSize(1007, 612) << QPoint(216, 131);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1344, 756) << QPoint(288, 162);
        QTest::newRow("odd") << QSize(1001, 701) << QSize(700, 490) << QPoint(150, 105);
    }
    void centring()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QFETCH(QPoint, position);
        QCOMPARE(DesktopExtendedWindow::CenterSize(available.width(), available.height()), size);
        QCOMPARE(DesktopExtendedWindow::CenterPosition(available.width(), available.height(), size), position);
    }

    // Checks that Re-center all, dispatched with no window in front, creates all four windows. It
    // then checks the pivot window against the centred position for the first screen's available
    // area. PersistenceNew gives the windows a document without a file first.
    void recenterAllCreatesTheFourWindows()
    {
        DataLayer::PersistenceNew(); // a document without a file
        CloseAll();
        QVERIFY(MainMenuBar::Dispatch("RecenterWindowsMenuItem", nullptr));
        QVERIFY(OperationsWindow::Existing());
        QVERIFY(ActionsWindow::Existing());
        QVERIFY(PivotWindow::Existing());
        QVERIFY(CashflowWindow::Existing());
        const QRect avail = QGuiApplication::screens().first()->availableGeometry();
        PivotWindow* p = PivotWindow::Existing();
        QCOMPARE(p->pos(), DesktopExtendedWindow::CenterPosition(avail.width(), avail.height(), p->size()));
    }

    // Checks start-up with three recent entries. The newest existing file is opened without an
    // open dialog. The submenu then lists only the remaining file that still exists. Picking that
    // entry replaces the main window with one showing that file.
    void startUpOpensNewestAndFillsRecentSubmenu()
    {
        const QString third = CopyExample("Research project.json", "R&D third.json");
        const QString second = QDir(TestEnv::Documents()).filePath("gone.json");
        const QString newest = CopyExample("Small business.json", "newest.json");
        // The middle entry names a file that does not exist, so start-up must skip it both for
        // opening and in the submenu.
        QFile::remove(second);
        // Oldest first: the list reads newest first.
        SettingsManagement::SettingsLastOpenedFilesAdd(third);
        SettingsManagement::SettingsLastOpenedFilesAdd(second);
        SettingsManagement::SettingsLastOpenedFilesAdd(newest);
        // Settings are dropped from memory, so start-up reads the recent list back as a new run
        // would.
        SettingsManagement::ResetForTests();
        // Deleting the actions also removes them from the menu, so only entries made by start-up
        // are counted below.
        qDeleteAll(MainMenuBar::Instance().RecentFilesMenu()->actions());

        App::Event_Opening();

        OperationsWindow* w = OperationsWindow::Existing();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("newest.json"));
        QCOMPARE(Utils::FilePrefix(), QStringLiteral("newest"));
        QCOMPARE(DataLayer::PersistenceFolderItem(), QFileInfo(newest).canonicalFilePath());
        QVERIFY(!DataLayer::Persistence().empty());
        QVERIFY(ScriptedDialogs::Instance().openRequests.isEmpty());

        const QList<QAction*> items = MainMenuBar::Instance().RecentFilesMenu()->actions();
        // newest.json is open and gone.json is missing, so one entry remains. The suffix 2 matches
        // its place in the newest-first list: newest, gone, third.
        QCOMPARE(Names(items), QStringList({"RecentFiles_2"}));
        // Shown as the file's name: the "&" is no mnemonic.
        QCOMPARE(items.first()->iconText(), QStringLiteral("R&D third.json"));
        QVERIFY(items.first()->isEnabled());

        // Choosing the entry closes the main window and opens the file in a new one.
        Activate(w);
        auto* entry = qobject_cast<RecentMenuItemClass*>(items.first());
        QVERIFY(entry);
        QCOMPARE(entry->Event_MenuItemSelected(), false);
        Flush();
        QVERIFY(OperationsWindow::Existing());
        QCOMPARE(OperationsWindow::Existing()->windowTitle(), QStringLiteral("R&D third.json"));
        // The entry is deleted, so the submenu is empty again for later tests.
        qDeleteAll(MainMenuBar::Instance().RecentFilesMenu()->actions());
    }

    // Checks that picking a recent entry whose file has vanished reads nothing. One message names
    // the file, and the current document stays in its main window, unchanged and tied to its own
    // file.
    void vanishedRecentFileIsToldAndReadsNothing()
    {
        const QString path = CopyExample("Small business.json", "current.json");
        const QString gone = CopyExample("Research project.json", "gone later.json");
        QVERIFY(DataLayer::PersistenceOpen(path));
        // The entry is made while the file still exists; the file is removed only after that, so
        // the missing file is met only when the entry is picked.
        RecentMenuItemClass entry(gone, 1, nullptr);
        QVERIFY(QFile::remove(gone));
        Activate(OperationsWindow::Existing());
        // The compact serialisation is kept so the document can be compared afterwards and shown
        // to be untouched.
        const std::string before = Json::WriteCompact(DataLayer::Persistence());

        QCOMPARE(entry.Event_MenuItemSelected(), false);
        Flush();
        // Nothing is read; the message names the file, and the document
        // comes back in its main window with its own file.
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages.first().contains("gone later.json"));
        QVERIFY(OperationsWindow::Existing());
        QCOMPARE(OperationsWindow::Existing()->windowTitle(), QStringLiteral("current.json"));
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QCOMPARE(DataLayer::PersistenceFolderItem(), QFileInfo(path).canonicalFilePath());
    }

    // Checks start-up with an empty recent list. One open dialog is requested and, with no answer
    // queued, cancelled, leaving no main window. The offered menu-bar window shows with the four
    // shared menus, and opening a file from it replaces that window with the main window.
    void startUpWithoutAFileOffersTheMenuBar()
    {
        // Empty recent list: the open dialog is shown and cancelled.
        QFile::remove(SettingsManagement::SettingsFolderItem());
        SettingsManagement::ResetForTests();
        App::SetMenuBarWindowOffered(true);
        qDeleteAll(MainMenuBar::Instance().RecentFilesMenu()->actions());
        App::Event_Opening();
        // The offer is switched off again right after start-up, so only this start-up offers the
        // menu-bar window.
        App::SetMenuBarWindowOffered(false);
        QCOMPARE(ScriptedDialogs::Instance().openRequests.size(), 1);
        QVERIFY(!OperationsWindow::Existing());
        QVERIFY(MainMenuBar::Instance().RecentFilesMenu()->actions().isEmpty());
        QMainWindow* menuWindow = App::MenuBarWindow();
        QVERIFY(menuWindow);
        QVERIFY(menuWindow->isVisible());
        QVERIFY(menuWindow->menuBar());
        QCOMPARE(menuWindow->menuBar()->actions().size(), 4);

        // Opening a file from there replaces the small window by the main window.
        const QString path = CopyExample("Small business.json", "chosen.json");
        // The path is queued as the answer to the next open dialog. FileOpen is dispatched with
        // the menu-bar window in front.
        ScriptedDialogs::Instance().openAnswers.enqueue({path});
        QVERIFY(MainMenuBar::Dispatch("FileOpen", menuWindow));
        Flush();
        QVERIFY(OperationsWindow::Existing());
        QCOMPARE(OperationsWindow::Existing()->windowTitle(), QStringLiteral("chosen.json"));
        QVERIFY(!App::MenuBarWindow());
    }

    // Six ways of replacing the document: New and Open with either the main or the cash-flow
    // window in front, the Examples entry, and a recent-file entry.
    void replacingCommandsCancelledAtTheQuestion_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("mainInFront");
        QTest::newRow("New, main window in front") << "FileNew" << true;
        QTest::newRow("New, cash-flow window in front") << "FileNew" << false;
        QTest::newRow("Open, main window in front") << "FileOpen" << true;
        QTest::newRow("Open, cash-flow window in front") << "FileOpen" << false;
        QTest::newRow("Examples") << "ExamplesMenuItem" << false;
        QTest::newRow("Recent file") << "RecentFiles" << false;
    }
    // Each command meets an unsaved edit and its question is cancelled. Exactly one "not saved"
    // question is expected, no open dialog, and the same main window, still activated and dirty.
    // The file must be unchanged and the document identical to before.
    void replacingCommandsCancelledAtTheQuestion()
    {
        QFETCH(QString, item);
        QFETCH(bool, mainInFront);
        const QString path = CopyExample("Small business.json", "current.json");
        const QString other = CopyExample("Research project.json", "other.json");
        QVERIFY(DataLayer::PersistenceOpen(path));
        OperationsWindow* w = OperationsWindow::Existing();
        QVERIFY(w);
        Activate(w);
        // An unsaved edit.
        Json::object& actual = Quillmont::TopicItemsGet("actual");
        const std::string firstId(actual.begin()->key());
        DataLayer::PersistenceMarkAsChanged(actual.begin()->value().as_object());
        DataLayer::SetPersistenceDirty(true);
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        // The chosen window is passed to Dispatch as the window in front.
        QWidget* front = mainInFront ? static_cast<QWidget*>(w) : CashflowWindow::Instance();

        auto& dialogs = ScriptedDialogs::Instance();
        // Earlier questions are cleared, so only this command's question is counted. With no
        // answer queued, the question is answered Cancel.
        dialogs.questions.clear();
        dialogs.openAnswers.enqueue({other}); // would be read if the command went on
        if (item == "RecentFiles") {
            // A recent entry is not dispatched by name; it is picked directly as its own menu
            // item.
            RecentMenuItemClass entry(other, 1, nullptr);
            QCOMPARE(entry.Event_MenuItemSelected(), false);
        } else {
            QVERIFY(MainMenuBar::Dispatch(item, front));
        }
        Flush();
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.questions.first().message, QStringLiteral("Warning: data are not saved"));
        QVERIFY(dialogs.openRequests.isEmpty());
        QCOMPARE(OperationsWindow::Existing(), w);
        QVERIFY(App::MainWindowActivated());
        QVERIFY(DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::PersistenceFolderItem(), QFileInfo(path).canonicalFilePath());
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        // The unused answer is dropped, so no later open dialog can take it.
        dialogs.openAnswers.clear();
    }

    // Checks that New, once the unsaved-changes question is confirmed, opens a visible main window
    // titled "Untitled". The new document has no file and still contains an "actual" topic.
    void newAfterConfirmingOpensANewMainWindow()
    {
        const QString path = CopyExample("Small business.json", "current.json");
        QVERIFY(DataLayer::PersistenceOpen(path));
        OperationsWindow* w = OperationsWindow::Existing();
        Activate(w);
        DataLayer::SetPersistenceDirty(true);
        ScriptedDialogs::Instance().askAnswers.enqueue(true);
        QVERIFY(MainMenuBar::Dispatch("FileNew", w));
        Flush();
        OperationsWindow* fresh = OperationsWindow::Existing();
        QVERIFY(fresh);
        QVERIFY(fresh->isVisible());
        QCOMPARE(fresh->windowTitle(), QStringLiteral("Untitled"));
        QVERIFY(DataLayer::PersistenceFolderItem().isEmpty());
        QVERIFY(Json::FindObject(DataLayer::Persistence(), "actual"));
    }

    // Checks which window answers a command. With nothing in front, Save and CSV export are
    // refused while Recent files is accepted. The pivot and actions windows export, and About goes
    // to the application whatever window is in front.
    void frontWindowAnswersBeforeTheApplication()
    {
        // With no window, nobody answers Save or CSV export.
        QVERIFY(!MainMenuBar::Dispatch("FileSave", nullptr));
        QVERIFY(!MainMenuBar::Dispatch("CSVExport", nullptr));
        QVERIFY(MainMenuBar::Dispatch("RecentFilesItem", nullptr));
        QVERIFY(MainMenuBar::Dispatch("CSVExport", PivotWindow::Instance()));
        QVERIFY(MainMenuBar::Dispatch("CSVExport", ActionsWindow::Instance()));
        ScriptedDialogs::Instance().messages.clear(); // the exports' own messages
        // About goes to the application whatever is in front.
        QVERIFY(MainMenuBar::Dispatch("AppInfoItem", CashflowWindow::Instance()));
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages.first().startsWith("Quillmont"));
        // Combo View leaves the pivot window shown last.
        QVERIFY(MainMenuBar::Dispatch("ComboViewMenuItem", nullptr));
        QVERIFY(CashflowWindow::Existing()->isVisible() && PivotWindow::Existing()->isVisible());
    }

    // Checks that message boxes and questions show their texts as plain text, so markup appears
    // literally. A timer firing on every pass of the dialog's own event loop records the texts and
    // formats of the visible box's labels, then presses OK.
    void widgetDialogsShowTextsAsTheyAre()
    {
        WidgetDialogs dialogs;
        QStringList shown;
        QList<Qt::TextFormat> formats;
        QTimer closer;
        closer.setInterval(0);
        // Only the first visible message box is handled per tick, through the object names
        // QMessageBox gives its main and informative labels.
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                    if (auto* label = box->findChild<QLabel*>(name)) {
                        shown << label->text();
                        formats << label->textFormat();
                    }
                }
                // Pressing OK also answers the question, which is why Ask below returns true.
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QLatin1String("OK"))
                        b->click();
                return;
            }
        });
        closer.start();
        // A web page's title or a file name with markup in it.
        dialogs.MessageBox(QStringLiteral("<b>Why?</b>"));
        Dialogs::Question q;
        q.message = QStringLiteral("Delete <i>R&D</i>?");
        q.explanation = QStringLiteral("a <br> b");
        QVERIFY(dialogs.Ask(q));
        closer.stop();
        // The message box's text, the question's message and the question's explanation arrive in
        // that order, each unchanged.
        QCOMPARE(shown, QStringList({"<b>Why?</b>", "Delete <i>R&D</i>?", "a <br> b"}));
        QCOMPARE(formats, QList<Qt::TextFormat>({Qt::PlainText, Qt::PlainText, Qt::PlainText}));
    }

    // A file or folder dialog shows its prompt under its title, as a
    // plain line of text.
    void widgetFileDialogsShowTheirPrompt()
    {
        // The closer records the modal file dialog's title and prompt, then rejects it, so both
        // requests return empty. A prompt counts only if the label is visible and in plain text;
        // otherwise an empty string is recorded and the comparison fails.
        WidgetDialogs dialogs;
        QStringList titles, prompts;
        QTimer closer;
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            titles << dialog->windowTitle();
            const auto* label = dialog->findChild<QLabel*>(QStringLiteral("FileRequestPrompt"));
            prompts << (label && label->isVisible() && label->textFormat() == Qt::PlainText ? label->text()
                                                                                               : QString());
            dialog->reject();
        });
        closer.start();
        Dialogs::FileRequest r;
        r.title = AppLocalization::kSelectAFolderForAttachments();
        r.prompt = AppLocalization::kThisFolderWillBePopulatedWithAttachmentReceivedFromSync();
        r.actionCaption = AppLocalization::kSelect();
        r.initialFolder = TestEnv::Home();
        QVERIFY(dialogs.SelectFolder(r).isEmpty());
        r.title = AppLocalization::kSelectFilesToAttach();
        r.prompt = QStringLiteral("<b>Selected</b> files will be attached");
        r.multiple = true;
        QVERIFY(dialogs.OpenFiles(r).isEmpty());
        closer.stop();
        QCOMPARE(titles, QStringList({"Select a folder for attachments", "Select files to attach"}));
        QCOMPARE(prompts, QStringList({"This folder will be populated with attachments received on sync",
                                       "<b>Selected</b> files will be attached"}));
    }

    // The save dialog answers with the name typed, from the folder it
    // shows: it neither completes the name nor asks about a file already
    // there (the save does both, about the file it then writes). A name
    // that leads to a folder goes into it; one ending in "/" where no such
    // folder is names no file: said, and the dialog stays. What is
    // selected in the list never takes the place of the name typed.
    void widgetSaveDialogAnswersWithTheNameTyped_data()
    {
        QTest::addColumn<QString>("typed");      // empty: the suggested name as it is
        QTest::addColumn<QStringList>("there");  // ending in "/": a folder
        QTest::addColumn<QString>("selected");   // selected in the list before the name is typed
        QTest::addColumn<QString>("answer");     // empty: the dialog stayed
        QTest::addColumn<QString>("shown");      // the folder shown at the end
        QTest::addColumn<bool>("told");          // a message was shown
        QTest::newRow("suggested, its file there")
            << "" << QStringList{"Quillmont.json"} << "" << "Quillmont" << "" << false;
        // "Budget." is answered as typed, with no suffix added and no question, although
        // "Budget.json" is also there.
        QTest::newRow("ending in a dot")
            << "Budget." << QStringList{"Budget.", "Budget.json"} << "" << "Budget." << "" << false;
        QTest::newRow("a file there") << "Budget.json" << QStringList{"Budget.json"} << "" << "Budget.json" << ""
                                      << false;
        // lnk leads to elsewhere/sub, yet the answer keeps the typed text "lnk/../x.json" relative
        // to the shown folder rather than resolving the link.
        QTest::newRow("through a link and ..")
            << "lnk/../x.json" << QStringList{"x.json"} << "" << "lnk/../x.json" << "" << false;
        QTest::newRow("a folder") << "sub" << QStringList{"sub/"} << "" << "" << "sub" << false;
        // "sub/../sub2" leads to a folder, so the dialog moves into sub2 and gives no answer.
        QTest::newRow("a folder through ..")
            << "sub/../sub2" << QStringList{"sub/", "sub2/"} << "" << "" << "sub2" << false;
        // With no folder named "Budget", the dialog shows the file-name-missing message and stays
        // in the folder it showed.
        QTest::newRow("ending in a slash, no such folder") << "Budget/" << QStringList{} << "" << "" << "" << true;
        // The folder selected in the list is ignored; the typed "x.json" is the answer.
        QTest::newRow("a folder selected, a name typed")
            << "x.json" << QStringList{"sub/"} << "sub" << "x.json" << "" << false;
    }
    // Runs the save dialog against a fresh "saving" folder that holds a link to elsewhere/sub plus
    // the row's files and folders. A timer types the name and presses Return once. It then waits,
    // reporting any message, and finally records the shown folder and rejects the dialog if it has
    // stayed open.
    void widgetSaveDialogAnswersWithTheNameTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, there);
        QFETCH(QString, selected);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QFETCH(bool, told);
        const QString folder = TestEnv::Home() + "/saving";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString elsewhere = TestEnv::Home() + "/elsewhere";
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere + "/sub"));
        QVERIFY(QFile::link(elsewhere + "/sub", folder + "/lnk"));
        for (const QString& name : there) {
            if (name.endsWith('/'))
                QVERIFY(QDir().mkpath(folder + "/" + name));
            else
                Fixture::WriteFile(folder, name, "{}");
        }
        WidgetDialogs dialogs;
        QStringList questions, messages;
        QString shownAtEnd;
        int ticks = 0;
        QTimer driver;
        driver.setInterval(0);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A box with an Ok button is a message and is acknowledged; any other box counts as a
            // question and is rejected. Either way nothing else happens in that tick.
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
                if (box->button(QMessageBox::Ok)) {
                    messages << box->text();
                    box->button(QMessageBox::Ok)->click();
                } else {
                    questions << box->text();
                    box->reject();
                }
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog || !dialog->isVisible())
                return;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Only the first tick types. Later ticks mean the dialog is still open after Return;
            // the first twenty are left free so a message can appear, and after that the shown
            // folder is taken and the dialog rejected.
            if (ticks++ > 0) {
                // Still open after Return (the next ticks let a message come first).
                if (ticks > 20) {
                    shownAtEnd = dialog->directory().absolutePath();
                    dialog->reject();
                }
                return;
            }
            // The row is selected while the list has focus, so the name field does not have it.
            // The typed text is then set directly on the field.
            if (!selected.isEmpty()) {
                auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
                auto* files = dialog->findChild<QFileSystemModel*>();
                QVERIFY(list && files);
                list->setFocus();
                list->selectionModel()->select(files->index(folder + "/" + selected),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            if (selected.isEmpty()) {
                // Typed as a user types: into the name field, which has the focus.
                QApplication::setActiveWindow(dialog);
                name->setFocus();
            }
            if (!typed.isEmpty())
                name->setText(typed);
            if (selected.isEmpty())
                QCOMPARE(name->text(), typed.isEmpty() ? QStringLiteral("Quillmont") : typed);
            // The key events are posted, not sent, so they are handled in the dialog's own loop
            // after this slot returns. Qt takes ownership of posted events.
            QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        });
        driver.start();
        Dialogs::FileRequest r;
        r.initialFolder = folder;
        r.suggestedName = QStringLiteral("Quillmont");
        r.defaultSuffix = QStringLiteral("json");
        r.filter = DataLayer::DataFileFilter();
        // SaveFile blocks in the dialog until the driver's Return accepts it or the driver rejects
        // it.
        const QString chosen = dialogs.SaveFile(r);
        driver.stop();
        // No question may appear: the dialog never asks about replacing a file.
        QVERIFY2(questions.isEmpty(), qPrintable(questions.join('|')));
        QCOMPARE(messages.size(), told ? 1 : 0);
        if (told)
            QCOMPARE(messages[0], AppLocalization::kFileNameMissing());
        if (answer.isEmpty()) {
            QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
            // A dialog that stayed must still show the starting folder, or the folder it moved
            // into.
            QCOMPARE(shownAtEnd, shown.isEmpty() ? folder : folder + "/" + shown);
        } else {
            QCOMPARE(chosen, folder + "/" + answer);
        }
        // Existing files still hold "{}", so the dialog itself wrote nothing.
        for (const QString& name : there)
            if (!name.endsWith('/'))
                QCOMPARE(Fixture::ReadFile(folder + "/" + name), QByteArray("{}"));
        QFile::remove(folder + "/lnk");
    }

    // Save As through the widget dialog, with a link and ".." in the name
    // typed: the file written is the one the text names, beside the link
    // (as the dialog shows it), and the question about replacing a file is
    // asked about that file, naming its folder, and only when it is there;
    // never about the file the link leads to. Kept, the dialog comes again.
    // Through a link to the program's own folder nothing lands on its
    // files, and no folder is taken for a file's name.
    void saveAsThroughTheDialogAsksAboutTheFileWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("there"); // "here/x.json": beside the link; "there/x.json": where it leads
        // replace is the answer given to the replace question, asked whether that question is
        // expected, and written whether Save As succeeds.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        // x.json exists only where the link leads. The typed path names docs/x.json, which is
        // absent, so no question is asked and the file is written.
        QTest::newRow("only where the link leads")
            << "lnk/../x.json" << QStringList{"there/x.json"} << true << false << true;
        QTest::newRow("beside the link, replaced")
            << "lnk/../x.json" << QStringList{"here/x.json"} << true << true << true;
        QTest::newRow("beside the link, kept")
            << "lnk/../x.json" << QStringList{"here/x.json"} << false << true << false;
        QTest::newRow("both, replaced")
            << "lnk/../x.json" << QStringList{"here/x.json", "there/x.json"} << true << true << true;
        // Typed lexically, the path names docs/Quillmont/settings.json; through the link it would
        // reach the real settings file. Nothing is written, and one error message names the
        // lexical path.
        QTest::newRow("the program's folder through a link")
            << "qmdir/../Quillmont/settings.json" << QStringList{} << true << false << false;
    }
    // Runs Save As on a dirty document through the real widget dialogs. A driver types the row's
    // path, answers any replace question with the row's choice, and rejects the dialog if it shows
    // a second time. The test then checks the file written, the question's wording, the messages,
    // and that no folder or program file was overwritten.
    void saveAsThroughTheDialogAsksAboutTheFileWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, there);
        QFETCH(bool, replace);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        const QString docs = TestEnv::Documents();
        const QString opened = CopyExample("Small business.json", "opened.json");
        QVERIFY(DataLayer::PersistenceOpen(opened));
        DataLayer::SetPersistenceDirty(true);
        const QString settings = SettingsManagement::SettingsFolderItem();
        QVERIFY(QFileInfo::exists(settings));
        const QString elsewhere = TestEnv::Home() + "/elsewhere";
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere + "/sub"));
        for (const char* link : {"lnk", "qmdir"})
            QFile::remove(docs + "/" + link);
        QFile::remove(docs + "/x.json");
        QVERIFY(QFile::link(elsewhere + "/sub", docs + "/lnk"));
        QVERIFY(QFile::link(QFileInfo(settings).absolutePath(), docs + "/qmdir"));
        // Whatever the outcome, the guard releases the data file and removes the links, x.json and
        // the elsewhere folder.
        const auto cleanUp = qScopeGuard([&] {
            DataLayer::ReleaseDataFile();
            for (const char* name : {"lnk", "qmdir", "x.json"})
                QFile::remove(docs + "/" + name);
            QDir(elsewhere).removeRecursively();
        });
        for (const QString& place : there)
            Fixture::WriteFile(place.startsWith("here") ? docs : elsewhere, "x.json", "{\"theirs\": 1}");

        WidgetDialogs widgets;
        // The widget backend replaces the scripted dialogs for this test only; the guard puts the
        // scripted ones back.
        Dialogs::SetBackend(&widgets);
        const auto restore = qScopeGuard([] { Dialogs::SetBackend(&ScriptedDialogs::Instance()); });
        QStringList questions, messages;
        int dialogsShown = 0;
        bool typedIn = false;
        QTimer driver;
        driver.setInterval(0);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
                QAbstractButton* yes = nullptr;
                for (QAbstractButton* b : box->buttons()) {
                    // '&' is stripped, so a mnemonic marker in a button caption cannot stop it
                    // matching Replace or Yes.
                    const QString caption = b->text().remove('&');
                    if (caption == AppLocalization::kReplace() || caption == QLatin1String("Yes"))
                        yes = b;
                }
                if (!yes) {
                    messages << box->text();
                    box->button(QMessageBox::Ok)->click();
                    return;
                }
                questions << box->text() + "\n" + box->informativeText();
                if (replace)
                    yes->click();
                else
                    box->reject();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // When no file dialog is up, typedIn is reset, so the next time the dialog appears it
            // is treated as a new showing.
            if (!dialog || !dialog->isVisible()) {
                typedIn = false;
                return;
            }
            if (typedIn)
                return;
            typedIn = true;
            // A second showing happens only after the file was kept; rejecting it ends Save As.
            if (++dialogsShown > 1) {
                dialog->reject(); // shown again after the file was kept
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QApplication::setActiveWindow(dialog);
            name->setFocus();
            name->setText(typed);
            QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        });
        driver.start();
        // PersistenceSaveAs runs the whole sequence (dialog, possible question, write) while the
        // driver answers each step.
        const bool saved = DataLayer::PersistenceSaveAs();
        driver.stop();

        QCOMPARE(saved, written);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            // The question must quote the file name and name docs in native separators, followed
            // by a period.
            QVERIFY2(questions[0].contains("\"x.json\""), qPrintable(questions[0]));
            QVERIFY2(questions[0].contains(QDir::toNativeSeparators(docs) + "."), qPrintable(questions[0]));
        }
        // When the file was kept, the dialog is shown twice: once for the name, and once more
        // after the refusal.
        QCOMPARE(dialogsShown, asked && !replace ? 2 : 1);
        if (written) {
            QVERIFY(messages.isEmpty());
            QCOMPARE(DataLayer::PersistenceFolderItem(), docs + "/x.json");
            // The written file holds "_config", so it is the document, not the row's placeholder.
            QVERIFY(Fixture::ReadFile(docs + "/x.json").contains("\"_config\""));
        } else {
            // A Save As that fails leaves the document tied to its old file and still dirty.
            QCOMPARE(DataLayer::PersistenceFolderItem(), opened);
            QVERIFY(DataLayer::PersistenceDirty());
            if (there.contains("here/x.json"))
                QCOMPARE(Fixture::ReadFile(docs + "/x.json"), QByteArray("{\"theirs\": 1}"));
        }
        if (there.contains("there/x.json"))
            QCOMPARE(Fixture::ReadFile(elsewhere + "/x.json"), QByteArray("{\"theirs\": 1}"));
        else
            QVERIFY(!QFileInfo::exists(elsewhere + "/x.json"));
        if (typed.startsWith("qmdir")) {
            // Exactly one error message is expected; it starts with the write-error text, a
            // newline and the native lexical path.
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].startsWith(AppLocalization::kErrorWritingPersistenceFile() + "\n"
                                            + QDir::toNativeSeparators(docs + "/Quillmont/settings.json")),
                     qPrintable(messages[0]));
        }
        // Nothing under the name of a folder, nothing on the program's own files.
        QVERIFY(!QFileInfo::exists(TestEnv::Home() + "/Documents.json"));
        QVERIFY(!QFileInfo::exists(docs + "/qmdir.json"));
        QVERIFY(!Fixture::ReadFile(settings).contains("_config"));
        QCOMPARE(QDir(docs).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Checks the sync log window. A log line opens it when none exists, and lines are kept
    // exactly, empty ones included. Clean empties the list, and after Close the next line opens a
    // new window holding only that line. A line the log file refuses still reaches the window, and
    // with logging off nothing is shown.
    void logWindowComesBackAfterClosing()
    {
        QVERIFY(!LogWindow::Existing());
        Utils::LogToWindow("==== first");
        LogWindow* w = LogWindow::Existing();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Sync Log"));
        Utils::LogToWindow("");
        Utils::LogToWindow("  spaced ; line  ");
        // Three lines (the first, an empty one and the spaced one) with no trimming of their
        // spaces.
        QCOMPARE(w->SyncLogListBox()->count(), 3);
        QCOMPARE(w->SyncLogListBox()->item(1)->text(), QString());
        QCOMPARE(w->SyncLogListBox()->item(2)->text(), QStringLiteral("  spaced ; line  "));
        w->CleanButton()->click();
        QCOMPARE(w->SyncLogListBox()->count(), 0);
        // Cleaning an already empty list is harmless; the next line still arrives.
        w->CleanButton()->click();
        Utils::LogToWindow("after clean");
        QCOMPARE(w->SyncLogListBox()->count(), 1);

        w->CloseButton()->click();
        Flush();
        QVERIFY(!LogWindow::Existing());
        Utils::LogToWindow("second");
        LogWindow* again = LogWindow::Existing();
        QVERIFY(again);
        QVERIFY(again->isVisible());
        QCOMPARE(again->SyncLogListBox()->count(), 1);
        QCOMPARE(again->SyncLogListBox()->item(0)->text(), QStringLiteral("second"));
        QVERIFY(!Utils::LogFilePath().isEmpty());

        // A line the log file refuses still reaches the window.
        const QString logFile = Utils::LogFilePath();
        QVERIFY(QFile::remove(logFile));
        // A folder at the log file's path makes writing the file fail.
        QVERIFY(QDir().mkpath(logFile)); // a folder where the file was
        Utils::LogToWindow("refused");
        // QTRY_COMPARE waits for the message, which need not be recorded by the time LogToWindow
        // returns.
        QTRY_COMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QCOMPARE(again->SyncLogListBox()->count(), 2);
        QCOMPARE(again->SyncLogListBox()->item(1)->text(), QStringLiteral("refused"));
        // The folder is removed, so the log file can be written again later.
        QDir(logFile).removeRecursively();

        // Logging off: no line, no window.
        again->close();
        Flush();
        // Logging is switched off after the window has closed, so the next line must neither
        // appear nor bring a window up.
        Utils::SetLogOn(false);
        Utils::LogToWindow("silent");
        QVERIFY(!LogWindow::Existing());
    }
};

QM_TEST_MAIN(TestShellWindows)
#include "test_shell_windows.moc"
