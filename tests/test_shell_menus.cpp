// The menus as users reach them: the Windows menu's way to the actions grid,
// the actions overview and the configuration; items enabled by what the
// front window answers; shortcuts that work while a text field has the
// focus; questions that can lose work answered Cancel by Return; the sync
// log's whole lines.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "WindowsByName.h"
#include "actions/ActionsDataViewContainer.h"
#include "actions/ActionsWindow.h"
#include "analytics/AnalyticsWindow.h"
#include "data/Attachments.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/SyncLogWindow.h"
#include "shell/WidgetDialogs.h"
#include "data/AppLocalization.h"
#include "tools/ConfigWindow.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

// The document holds a single actual row, a1, with one attachment named a.txt and one open action.
// Later tests lean on it: the attachment list's item 0, the actions grid's row 0 and the Amount
// cell edited in column 9 all belong to this row.
const char* kDocument =
    "{\"actual\":{\"a1\":{\"number\":0,\"year\":2024,\"month\":1,\"day\":5,\"stage\":false,\"account\":\"RENT\","
    "\"reference\":\"r\",\"transactionid\":\"\",\"date\":1704412800.0,\"amount\":-10,\"vat\":0,\"total\":-10,"
    "\"attachments\":[\"a.txt\"],"
    "\"actions\":[{\"completed\":false,\"dueon\":1704412800.0,\"owner\":\"ANN\",\"description\":\"call\"}]}},"
    "\"order\":{},\"prospect\":{},\"budget\":{}}";

// Shows, raises and activates the widget, then returns whether it really became the active window.
// Menu enabling follows the active window, so callers check this result before reading any item
// state.
bool ShowActive(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Looks an item up by its object name on the single menu bar. Callers check the result for null
// where the item might not exist.
QAction* Item(const char* name) { return MainMenuBar::Instance().FindItem(QString::fromLatin1(name)); }

// A text field that keeps every control key for itself, as a line edit
// does under desktops whose key bindings give Ctrl+E and Ctrl+D to editing.
class KeyKeepingField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Accepting ShortcutOverride for any Control combination tells Qt the widget wants the key for
    // itself, which normally keeps application shortcuts from firing. Every other event goes to
    // the base line edit unchanged.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent*>(e)->modifiers().testFlag(Qt::ControlModifier)) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
};

// Counts only files ending in .csv that sit directly in the folder, so an export shows as a rise
// of one. Rewriting a file that already exists leaves the count as it was.
int ExportsIn(const QString& folder)
{
    return int(QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files).size());
}

} // namespace

class TestShellMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test starts with no windows and reset core and settings. The hooks are reinstalled, the
    // document is installed fresh after the reset, and the scripted dialog records are emptied.
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        LogWindow::InstallLogHook();
        Fixture::InstallDocument(Fixture::Object(kDocument));
        ScriptedDialogs::Instance().Reset();
    }
    // Closing every window after each test keeps single-instance windows from carrying over into
    // the next test.
    void cleanup() { CloseAll(); }

    void windowsMenuReachesWhatNoToolbarItemOpens()
    {
        // Checks three things. The actions grid item is checkable, bears Ctrl+Shift+A and keeps
        // its mark in step with the grid. The overview and the configuration each open as a single
        // window.
        OperationsWindow* main = OperationsWindow::Instance();
        QAction* actions = Item("ActionsViewMenuItem");
        QVERIFY(actions && actions->isCheckable());
        QCOMPARE(actions->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
        // Both the grid and the mark start off, so the first dispatch has to turn both on.
        QVERIFY(main->ActionsDataView()->isHidden());
        QVERIFY(!actions->isChecked());

        // Shown and hidden again, the check mark following.
        QVERIFY(MainMenuBar::Dispatch("ActionsViewMenuItem", main));
        QVERIFY(!main->ActionsDataView()->isHidden());
        QVERIFY(actions->isChecked());
        QVERIFY(MainMenuBar::Dispatch("ActionsViewMenuItem", main));
        QVERIFY(main->ActionsDataView()->isHidden());
        QVERIFY(!actions->isChecked());

        // Neither window exists before its first dispatch, so the dispatch itself is what creates
        // it.
        QVERIFY(!ActionsWindow::Existing());
        QVERIFY(MainMenuBar::Dispatch("ActionsOverviewMenuItem", main));
        QVERIFY(ActionsWindow::Existing() && ActionsWindow::Existing()->isVisible());
        QVERIFY(!ConfigWindow::Existing());
        QVERIFY(MainMenuBar::Dispatch("ConfigurationMenuItem", main));
        QVERIFY(ConfigWindow::Existing() && ConfigWindow::Existing()->isVisible());
        // Asked again, the same single window comes to the front.
        QVERIFY(MainMenuBar::Dispatch("ActionsOverviewMenuItem", main));
        QVERIFY(MainMenuBar::Dispatch("ConfigurationMenuItem", main));
        // Pending events run before the count, so a second window created by the repeated
        // dispatches would already be visible here.
        Flush();
        // Counting every visible top-level window of each type catches a duplicate that Existing()
        // alone would not reveal.
        int overviews = 0, configurations = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            overviews += qobject_cast<ActionsWindow*>(w) && w->isVisible() ? 1 : 0;
            configurations += qobject_cast<ConfigWindow*>(w) && w->isVisible() ? 1 : 0;
        }
        QCOMPARE(overviews, 1);
        QCOMPARE(configurations, 1);
        ConfigWindow::Existing()->close();
        ActionsWindow::Existing()->close();
        Flush();

        // From a report window the overview and the configuration open all
        // the same; the actions grid belongs to the main window only.
        PivotWindow* pivot = PivotWindow::Instance();
        QVERIFY(MainMenuBar::Dispatch("ConfigurationMenuItem", pivot));
        QVERIFY(ConfigWindow::Existing());
        QVERIFY(MainMenuBar::Dispatch("ActionsOverviewMenuItem", pivot));
        QVERIFY(ActionsWindow::Existing());
        // Dispatch returns false when the given window does not answer the item, and the main
        // window's grid must stay hidden.
        QVERIFY(!MainMenuBar::Dispatch("ActionsViewMenuItem", pivot));
        QVERIFY(main->ActionsDataView()->isHidden());

        // A new main window starts with the grid hidden and the mark off.
        QVERIFY(MainMenuBar::Dispatch("ActionsViewMenuItem", main));
        main->close();
        Flush();
        // Instance() builds a fresh main window after the close. The same QAction object is then
        // read again.
        OperationsWindow::Instance();
        QVERIFY(!actions->isChecked());
    }

    void itemsAnsweredByTheFrontWindow_data()
    {
        // Spreads the table into one data row per item and front window. Twelve items times six
        // fronts gives 72 rows, named like "FileSave in pivot".
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("enabled");
        const struct {
            const char* item;
            bool main, pivot, cashflow, overview, analytics, none;
        } table[] = {
            {"CSVExport", true, true, true, true, false, false},
            {"FileSave", true, false, false, false, false, false},
            {"FileSaveAs", true, false, false, false, false, false},
            {"FileDuplicate", true, false, false, false, false, false},
            {"FileNew", true, true, true, true, true, true},
            {"FileOpen", true, true, true, true, true, true},
            {"ActionsViewMenuItem", true, false, false, false, false, false},
            {"ActionsOverviewMenuItem", true, true, true, true, true, true},
            {"ConfigurationMenuItem", true, true, true, true, true, true},
            {"ComboViewMenuItem", true, true, true, true, true, true},
            {"AppInfoItem", true, true, true, true, true, true},
            {"FileQuit", true, true, true, true, true, true},
        };
        for (const auto& r : table) {
            const std::pair<const char*, bool> fronts[] = {{"main", r.main},         {"pivot", r.pivot},
                                                           {"cashflow", r.cashflow}, {"overview", r.overview},
                                                           {"analytics", r.analytics}, {"none", r.none}};
            // Each structured binding pairs a front's name with the table column for that front.
            for (const auto& [front, enabled] : fronts)
                QTest::addRow("%s in %s", r.item, front) << QString::fromLatin1(front) << QString::fromLatin1(r.item)
                                                         << enabled;
        }
    }
    // Asks the menu bar whether the named window answers the item. It does this without showing
    // the window or relying on the real active window.
    void itemsAnsweredByTheFrontWindow()
    {
        QFETCH(QString, front);
        QFETCH(QString, item);
        QFETCH(bool, enabled);
        QWidget* w = Fixture::WindowNamed(front);
        QCOMPARE(MainMenuBar::Answered(item, w), enabled);
    }

    // The same answers are checked through the live menu, with item states read after each window
    // truly becomes active.
    void itemsFollowTheActiveWindow()
    {
        OperationsWindow* main = OperationsWindow::Instance();
        QVERIFY(ShowActive(main));
        QVERIFY(Item("FileSave")->isEnabled());
        QVERIFY(Item("ActionsViewMenuItem")->isEnabled());
        PivotWindow* pivot = PivotWindow::Instance();
        QVERIFY(ShowActive(pivot));
        QVERIFY(!Item("FileSave")->isEnabled());
        QVERIFY(!Item("ActionsViewMenuItem")->isEnabled());
        QVERIFY(Item("CSVExport")->isEnabled());
        QVERIFY(Item("ConfigurationMenuItem")->isEnabled());
        QVERIFY(ShowActive(main));
        QVERIFY(Item("FileSave")->isEnabled());

        // The Edit items follow what the focused control can do.
        main->MainDataView()->FreeTextSearchField()->setFocus();
        QTRY_VERIFY(Item("EditPaste")->isEnabled());
        QVERIFY(Item("EditCut")->isEnabled());
        main->MainDataView()->DataViewListBox()->setFocus();
        QTRY_VERIFY(!Item("EditPaste")->isEnabled());
        QVERIFY(!Item("EditCut")->isEnabled());
        QVERIFY(Item("EditSelectAll")->isEnabled());
    }

    void shortcutsWorkWhileTheSearchFieldHasTheFocus()
    {
        // Menu shortcuts must reach the menu bar while a text field has the focus. The field must
        // also keep its own text and its own editing keys.
        OperationsWindow* main = OperationsWindow::Instance();
        QVERIFY(ShowActive(main));
        QLineEdit* search = main->MainDataView()->FreeTextSearchField();
        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, QStringLiteral("ren"));
        const QString documents = Utils::DocumentsFolder();
        // The baseline is taken first, so Ctrl+E can be shown to add exactly one CSV file.
        const int before = ExportsIn(documents);

        QTest::keyClick(search, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(ExportsIn(documents), before + 1);
        QVERIFY(ScriptedDialogs::Instance().messages.last().startsWith(QLatin1String("Data exported to file: ")));
        QCOMPARE(search->text(), QStringLiteral("ren")); // the field kept its text and took no key

        // Ctrl+Shift+A is the actions grid item's shortcut. Here it takes the grid from hidden to
        // shown.
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!main->ActionsDataView()->isHidden());
        QCOMPARE(search->text(), QStringLiteral("ren"));

        // The field's own editing keys stay the field's.
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(search->selectedText(), QStringLiteral("ren"));

        // A field that claims every control key still lets the menu
        // shortcuts through, and keeps the keys no menu item bears.
        auto* greedy = new KeyKeepingField(main->CentralArea());
        greedy->show();
        greedy->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(greedy));
        // The baseline lets the check require exactly one new message, not merely some message.
        const int messages = ScriptedDialogs::Instance().messages.size();
        QTest::keyClick(greedy, Qt::Key_E, Qt::ControlModifier);
        // (the export of the same second writes the same file again)
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), messages + 1);
        QVERIFY(ScriptedDialogs::Instance().messages.last().startsWith(QLatin1String("Data exported to file: ")));
        // The second Ctrl+Shift+A of this test hides the grid shown earlier. This proves the
        // field's override did not swallow the shortcut.
        QTest::keyClick(greedy, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(main->ActionsDataView()->isHidden());
        greedy->setText(QStringLiteral("abc"));
        // Ctrl+A belongs to no menu item, so it stays with the field and selects its text.
        QTest::keyClick(greedy, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(greedy->selectedText(), QStringLiteral("abc"));
        delete greedy;
    }

    // A checkable item whose command is held back (a typed value refused)
    // keeps its mark, chosen from the menu or by its shortcut: the message,
    // the window as it was, the mark as it was. The typing given up, the
    // next choice acts once and the mark agrees with the window, then and
    // at the choice after.
    void refusedCommandLeavesItsMark_data()
    {
        // One row per checkable item chosen from the menu. A second row is added for each such
        // item that has a shortcut.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("shortcut");
        // Every checkable item of the bar, each way it is chosen.
        for (QMenu* menu : MainMenuBar::Instance().Menus())
            for (QAction* a : menu->actions())
                if (a->isCheckable()) {
                    // Kept in a QByteArray so that constData() stays valid while addRow formats
                    // the row names.
                    const QByteArray name = a->objectName().toLatin1();
                    QTest::addRow("%s, from the menu", name.constData()) << a->objectName() << false;
                    if (!a->shortcut().isEmpty())
                        QTest::addRow("%s, by its shortcut", name.constData()) << a->objectName() << true;
                }
    }
    void refusedCommandLeavesItsMark()
    {
        QFETCH(QString, item);
        QFETCH(bool, shortcut);
        QAction* action = Item(item.toLatin1().constData());
        QVERIFY(action && action->isCheckable());
        // Every generated row must be the actions grid item, because the window checks below read
        // that grid. A new checkable item would fail here.
        QCOMPARE(item, QStringLiteral("ActionsViewMenuItem")); // what the window state below reads
        OperationsWindow* main = OperationsWindow::Instance();
        QVERIFY(ShowActive(main));
        QWidget* grid = main->ActionsDataView();
        auto& dialogs = ScriptedDialogs::Instance();
        // Sends the first key combination of the item's shortcut to the focused widget, or
        // triggers the action as a menu click would. It then flushes so the command's effects can
        // be seen.
        const auto choose = [&] {
            if (shortcut)
                QTest::keyClick(QApplication::focusWidget(), action->shortcut()[0].key(),
                                action->shortcut()[0].keyboardModifiers());
            else
                action->trigger(); // as a click in the open menu
            Flush();
        };
        // Runs once from hidden and once from shown, so both directions of the toggle are refused
        // and then carried out.
        for (const bool shown : {false, true}) {
            QCOMPARE(grid->isHidden(), !shown);
            QCOMPARE(action->isChecked(), shown);
            // "abc" in the Amount of a1.
            QTableView* list = main->MainDataView()->DataViewListBox();
            // Starts editing a1's Amount cell. OpenEditor then finds the line edit the table
            // opened, and the typed "abc" replaces its selected text.
            main->MainDataView()->EditCell(main->MainDataView()->Model()->IndexOfId("a1"), 9);
            QLineEdit* editor = Fixture::OpenEditor(list);
            QVERIFY(editor);
            editor->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("abc"));
            // Earlier messages are cleared, so the refusal must produce exactly one message.
            dialogs.Reset();

            // The refused value must leave one message, the grid and the mark as they were, and
            // the editor still open holding "abc".
            choose();
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(grid->isHidden(), !shown);
            QCOMPARE(action->isChecked(), shown);
            QLineEdit* open = Fixture::OpenEditor(list);
            QVERIFY(open);
            QCOMPARE(open->text(), QStringLiteral("abc"));

            // Given up, the next choice acts once, and the mark agrees.
            QTest::keyClick(open, Qt::Key_Escape);
            Flush();
            QVERIFY(!Fixture::OpenEditor(list));
            list->setFocus();
            choose();
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(grid->isHidden(), shown);
            QCOMPARE(action->isChecked(), !shown);
        }
        // Neither the refused value nor the abandoned edit may leave the document marked as
        // changed.
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void questionsThatCanLoseWorkDefaultToCancel()
    {
        // Each of three questions that could lose work must be asked with Cancel as its default.
        // The scripted dialogs record every question.
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        OperationsWindow* main = OperationsWindow::Instance();

        // Unsaved changes at closing.
        DataLayer::SetPersistenceDirty(true);
        main->close();
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(dialogs.questions.last().cancelIsDefault);
        QVERIFY(OperationsWindow::Existing());

        // Detaching files.
        const QString folder = QDir(TestEnv::Home()).filePath(QStringLiteral("attach"));
        QDir().mkpath(folder);
        Fixture::WriteFile(folder, "a.txt", "a");
        SettingsManagement::SettingPut("attachmentsfolder", Json::value(Json::FromQString(folder)));
        Attachments::Init();
        // Showing a1 in the row detail fills the attachment list, whose first item is then
        // selected for removal.
        main->RowDetail()->RowSet("actual", "a1");
        main->RowDetail()->AttachmentsListBox()->item(0)->setSelected(true);
        main->RowDetail()->AttachmentRemoveButton_Pressed();
        QCOMPARE(dialogs.questions.size(), 2);
        QVERIFY(dialogs.questions.last().cancelIsDefault);

        // Deleting actions.
        ActionsDataViewContainer* actions = main->ActionsDataView();
        actions->RowSet("actual", "a1");
        actions->DataViewListBox()->selectRow(0);
        actions->ActionDeleteButton_Pressed();
        QCOMPARE(dialogs.questions.size(), 3);
        QVERIFY(dialogs.questions.last().cancelIsDefault);
        // Clears the dirty flag set at the start of this test.
        DataLayer::SetPersistenceDirty(false);
    }

    void returnPressesTheNamedDefaultButton_data()
    {
        // Return with Cancel as the default answers false. With the action as the default it
        // answers true. The Cancel caption follows the installed language.
        QTest::addColumn<bool>("cancelDefault");
        QTest::addColumn<bool>("italian");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("cancelCaption");
        QTest::newRow("cancel, English") << true << false << false << "Cancel";
        QTest::newRow("action, English") << false << false << true << "Cancel";
        QTest::newRow("cancel, Italian") << true << true << false << "Annulla";
    }
    void returnPressesTheNamedDefaultButton()
    {
        QFETCH(bool, cancelDefault);
        QFETCH(bool, italian);
        QFETCH(bool, answer);
        QFETCH(QString, cancelCaption);
        // Translations are installed before the box is built, so its button texts come from the
        // chosen language. English is restored at the end.
        AppLocalization::InstallTranslations(italian ? QStringLiteral("it") : QStringLiteral("en"));
        WidgetDialogs dialogs;
        QString shownCancel;
        // The zero-timeout timer fires once Ask's modal loop is running. It finds the box as the
        // active modal widget and records the Cancel caption without its mnemonic ampersand. Then
        // it presses Return.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no modal box, nothing is recorded, and the empty caption fails the comparison
            // below.
            if (!box)
                return;
            if (QAbstractButton* b = box->button(QMessageBox::Cancel))
                shownCancel = b->text().remove(QLatin1Char('&'));
            QTest::keyClick(box, Qt::Key_Return);
        });
        Dialogs::Question q;
        q.message = AppLocalization::kPERSISTENCEDIRTYMESSAGE();
        q.explanation = AppLocalization::kPERSISTENCEDIRTYEXPLANATION();
        if (cancelDefault)
            q.cancelIsDefault = true;
        // Ask gives true for the action button and false for Cancel.
        QCOMPARE(dialogs.Ask(q), answer);
        QCOMPARE(shownCancel, cancelCaption);
        AppLocalization::InstallTranslations(QStringLiteral("en"));
    }

    void syncLogShowsWholeLinesAndScrollsSideways()
    {
        // Long log lines must be shown whole, never elided, and horizontal scrolling must reach
        // their end.
        Utils::SetLogOn(true);
        // The line carries more than 300 characters, far wider than the window, and ends in a
        // marker.
        const QString wide = QStringLiteral("==== 2026-12-13 10:00:00 : ") + QString(300, QLatin1Char('x')) + "|end";
        Utils::LogToWindow(QStringLiteral("short"));
        Utils::LogToWindow(wide);
        LogWindow* w = LogWindow::Existing();
        QVERIFY(w);
        QListWidget* list = w->SyncLogListBox();
        QVERIFY(ShowActive(w));
        QCOMPARE(list->textElideMode(), Qt::ElideNone);
        // The item's rectangle must be at least as wide as the rendered text, so nothing is cut
        // off.
        const int textWidth = list->fontMetrics().horizontalAdvance(wide);
        QVERIFY(list->visualItemRect(list->item(1)).width() >= textWidth);
        QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
        // The scroll range plus the visible width must cover the whole text width, so scrolling
        // can reach the line's end.
        QVERIFY(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= textWidth);
    }
};

QM_TEST_MAIN(TestShellMenus)
#include "test_shell_menus.moc"
