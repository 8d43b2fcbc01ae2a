// Nothing typed is lost or lands in another place, whatever the user does
// next. Every user command (a selector, a filter, a toolbar button, a
// button of the actions grid, a menu command) first commits the cell being
// typed and the note: the command then works on what the user sees. A value
// the list refuses stops the command: its message shows once, before any
// question of the command, nothing changes, and the editor stays open on
// its own cell with the text and the focus. Whatever key or click leaves a
// cell whose value is refused, the cell keeps it. The commands are given as
// the user gives them: clicks through the window (the platform's way) and
// clicks delivered to the control itself.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "actions/TemplateContainer.h"
#include "actions/TemplatesWindow.h"
#include "data/QuillmontTemplates.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "reports/CashflowWindow.h"
#include "shell/App.h"
#include "shell/CellEditDelegate.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "shell/SegmentedButton.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitWindow.h"

#include <QAction>
#include <QDate>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

const char* kDocument =
    R"({"actual":{"a1":{"number":3,"year":2090,"month":1,"day":5,"stage":false,"account":"RENT","reference":"",)"
    R"("transactionid":"","date":4102444800.0,"amount":100,"vat":0,"total":100,"_lastSync":10}},)"
    R"("order":{"o1":{"number":5,"year":2090,"month":1,"day":10,"stage":false,"account":"SUPPLIER","reference":"one",)"
    R"("transactionid":"","date":4102444800.0,"amount":3500,"vat":0,"total":3500,"_lastSync":20,)"
    R"("actions":[{"completed":false,"dueon":4102444800.0,"owner":"ANN","description":"first"},)"
    R"({"completed":false,"dueon":4102531200.0,"owner":"BOB","description":"second"}]},)"
    R"("o2":{"number":9,"year":2090,"month":2,"day":1,"stage":false,"account":"OTHER","reference":"two",)"
    R"("transactionid":"","date":4102444800.0,"amount":20,"vat":0,"total":20,"_lastSync":21}},)"
    R"("prospect":{},"budget":{},)"
    R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"SUPPLIER":{"type":0,"direction":1}},)"
    R"("_templates":[{"id":"t1","name":"monthly","elements":[{"day":3,"owner":"ANN","description":"check"}]}],)"
    R"("_config":{"realm":"realm-1"}})";

const QString kNote = QStringLiteral("typed note");
const QString kAction = QStringLiteral("typed action");

// A date the calendar lacks, in the form the locale writes dates: the 31st
// of February.
QString ImpossibleDate() { return Utils::DateShow(QDate(2027, 2, 28)).replace(QStringLiteral("28"), QStringLiteral("31")); }

// A click as the user gives it: through the window, where the program sees
// it before the focus moves, or delivered to the control itself.
void Click(QWidget* w, bool throughWindow, QPoint at = QPoint())
{
    if (at.isNull())
        at = w->rect().center();
    if (throughWindow) {
        QWidget* top = w->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
    } else {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
}

QString Compact() { return QString::fromStdString(Json::WriteCompact(DataLayer::Persistence())); }

// The row a conversion of o1 made in "actual", or nullptr.
const Json::object* ChildOfO1()
{
    for (const auto& kv : Quillmont::TopicItemsGet("actual"))
        if (const Json::object* r = kv.value().if_object(); r && Json::ReadString(*r, "fatherrowid") == "o1")
            return r;
    return nullptr;
}

} // namespace

class TestTypingAndCommands : public QObject {
    Q_OBJECT

    OperationsWindow* m_window = nullptr;
    MainDataViewContainer* m_grid = nullptr;

    QTableView* List() const { return m_grid->DataViewListBox(); }
    QTableView* ActionsList() const { return m_window->ActionsDataView()->DataViewListBox(); }
    int RowOf(const char* id) const { return m_grid->Model()->IndexOfId(id); }
    QWidget* ToolWidget(QAction* item) const { return m_window->MainToolBar1()->widgetForAction(item); }

    // The list row of the actions grid that shows the action described so.
    int ActionLine(const QString& description) const
    {
        const QAbstractItemModel* m = ActionsList()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 3).data().toString() == description)
                return r;
        return -1;
    }

    void ShowActions()
    {
        if (m_window->ActionsDataView()->isHidden())
            m_window->ActionsViewToggle();
        Flush();
    }

    // Types text into a cell of the grid's row o1, leaving the editor open.
    QLineEdit* TypeInGrid(int column, const QString& text)
    {
        m_grid->EditCell(RowOf("o1"), column);
        QLineEdit* editor = Fixture::OpenEditor(List());
        if (!editor)
            return nullptr;
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }

    // Leaves text typed, and not committed, where `typing` says.
    void Type(const QString& typing)
    {
        if (typing == "amount")
            QVERIFY(TypeInGrid(9, QStringLiteral("4000")));
        else if (typing == "refused amount")
            QVERIFY(TypeInGrid(9, QStringLiteral("abc")));
        else if (typing == "refused date")
            QVERIFY(TypeInGrid(8, ImpossibleDate()));
        else if (typing == "note") {
            QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
            note->setFocus();
            QTest::keyClicks(note, kNote);
        } else if (typing == "action" || typing == "refused action") {
            // The description, or a due date that is none.
            ShowActions();
            const bool refused = typing == "refused action";
            const QModelIndex cell = ActionsList()->model()->index(ActionLine("second"), refused ? 1 : 3);
            QVERIFY(cell.isValid());
            ActionsList()->setCurrentIndex(cell);
            ActionsList()->edit(cell);
            QLineEdit* editor = Fixture::OpenEditor(ActionsList());
            QVERIFY(editor);
            editor->setFocus();
            editor->selectAll();
            QTest::keyClicks(editor, refused ? QStringLiteral("soon") : kAction);
        }
    }

    // The widget that what Type() typed is in: the open cell editor, or
    // the note.
    QWidget* Typing(const QString& typing) const
    {
        if (typing == "note")
            return m_window->RowDetail()->NoteTextArea();
        return Fixture::OpenEditor(typing.contains("action") ? ActionsList() : List());
    }
    static QString TextOf(const QWidget* w)
    {
        if (const auto* line = qobject_cast<const QLineEdit*>(w))
            return line->text();
        if (const auto* note = qobject_cast<const QPlainTextEdit*>(w))
            return note->toPlainText();
        return QString();
    }

    // A menu of the window's menu bar opened as the user does, with a click
    // on its title, and shown (the platform's answer to its showing taken)
    // before the user goes on.
    QMenu* OpenMenuWithTheMouse(const char* name)
    {
        QMenuBar* bar = m_window->menuBar();
        for (QMenu* menu : MainMenuBar::Instance().Menus()) {
            if (menu->objectName() != QLatin1String(name))
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
            Flush();
            return menu;
        }
        return nullptr;
    }
    // Alt pressed and let go alone: the menu bar's keyboard mode, and out
    // of it again.
    static void Alt()
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(focus, Qt::Key_Alt);
    }

    // The typed value as the document holds it in row.
    static QString Stored(const Json::object& row, const QString& typing)
    {
        if (typing == "amount")
            return QString::number(Json::ReadDouble(row, "amount", 0));
        if (typing == "note")
            return Json::ReadString(row, "note");
        if (typing == "action") {
            const Json::array* actions = Json::FindArray(row, "actions");
            return actions && actions->size() > 1 ? Json::ReadString(actions->at(1).as_object(), "description")
                                                  : QString();
        }
        return QString();
    }
    static QString Expected(const QString& typing)
    {
        return typing == "amount" ? QStringLiteral("4000") : typing == "note" ? kNote : kAction;
    }

private Q_SLOTS:
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        Fixture::InstallDocument(Fixture::Object(kDocument));
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->TopicSelectByName("order");
        m_grid->SelectListRow(RowOf("o1"));
        Flush();
        ScriptedDialogs::Instance().Reset();
    }
    void cleanup()
    {
        Fixture::GiveUpOpenEditors();
        CloseAll();
        QVERIFY(!OperationsWindow::Existing());
        TemplatesWindow::DestroyForTests();
        TemplatesWindow::SetModalRunner(nullptr);
        App::SetMainWindowActivated(false);
    }

    void commandsCommitWhatIsTyped_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typing");
        QTest::addColumn<bool>("throughWindow");
        const char* const commands[] = {"topic selector", "In/Out/All", "Expired", "Stage", "date button",
                                        "date field",     "clear filters", "another row", "toolbar Add",
                                        "toolbar Convert", "toolbar RowRenumber", "toolbar Delete",
                                        "toolbar Split",  "toolbar Multi update", "actions grid Add",
                                        "report CSV export"};
        // Clicked on the control itself too: the ones that take the focus
        // (the editor loses it first) and the ones that do not.
        const QStringList onTheControl{"topic selector", "date button", "another row", "toolbar Convert",
                                       "actions grid Add"};
        const char* const typings[] = {"amount", "note", "action", "refused amount", "refused date"};
        for (const char* command : commands)
            for (const char* typing : typings) {
                QTest::addRow("%s, %s", command, typing) << command << typing << true;
                if (onTheControl.contains(command))
                    QTest::addRow("%s, %s, on the control", command, typing) << command << typing << false;
            }
    }
    void commandsCommitWhatIsTyped()
    {
        QFETCH(QString, command);
        QFETCH(QString, typing);
        QFETCH(bool, throughWindow);
        const bool refused = typing.startsWith("refused");
        auto& dialogs = ScriptedDialogs::Instance();
        if (command == "actions grid Add")
            ShowActions();
        Type(typing);
        if (QTest::currentTestFailed())
            return;
        QLineEdit* editor = refused ? Fixture::OpenEditor(List()) : nullptr;
        const QModelIndex typedCell = List()->currentIndex();
        const QString typedText = editor ? editor->text() : QString();
        const QString before = Compact();
        QVERIFY2(!DataLayer::PersistenceDirty(), "typing alone commits nothing");

        // The dialogs a command opens are answered as soon as they show.
        bool sheetShown = false;
        QTimer::singleShot(0, m_window, [&sheetShown] {
            if (SplitWindow* s = SplitWindow::Existing(); s && s->isVisible()) {
                sheetShown = true;
                s->SetSplitCount(2);
                s->OkButton()->click();
            } else if (MultiUpdateWindow* m = MultiUpdateWindow::Existing(); m && m->isVisible()) {
                sheetShown = true;
                m->AccountTextField()->setText(QStringLiteral("Multi"));
                m->OkButton()->click();
            }
        });
        dialogs.askAnswers.enqueue(true);
        MainToolBar* bar = m_window->MainToolBar1();
        const QString today = QString::number(QDate::currentDate().year());

        if (command == "topic selector")
            Click(m_window->MainSegmentedButton()->Segment(0), throughWindow);
        else if (command == "In/Out/All")
            Click(m_grid->PositiveNegativeAllSegmentedButton()->Segment(0), throughWindow);
        else if (command == "Expired")
            Click(m_grid->ExpiredFilterSegmentedButton()->Segment(1), throughWindow);
        else if (command == "Stage")
            Click(m_grid->StagedFilterSegmentedButton()->Segment(1), throughWindow);
        else if (command == "date button")
            Click(m_grid->CurrentYearButton(), throughWindow);
        else if (command == "date field")
            Click(m_grid->YearSearchTextField(), throughWindow);
        else if (command == "clear filters")
            Click(m_grid->ClearFilterButton(), throughWindow);
        else if (command == "another row")
            Click(List()->viewport(), throughWindow,
                  List()->visualRect(m_grid->Model()->index(RowOf("o2"), 6)).center());
        else if (command == "toolbar Add")
            Click(ToolWidget(bar->AddRowButton), throughWindow);
        else if (command == "toolbar Convert")
            Click(ToolWidget(bar->ConvertButton), throughWindow);
        else if (command == "toolbar RowRenumber")
            Click(ToolWidget(bar->RowRenumberButton), throughWindow);
        else if (command == "toolbar Delete")
            Click(ToolWidget(bar->DeleteButton), throughWindow);
        else if (command == "toolbar Split")
            Click(ToolWidget(bar->SplitButton), throughWindow);
        else if (command == "toolbar Multi update")
            Click(ToolWidget(bar->MultiUpdateButton), throughWindow);
        else if (command == "actions grid Add")
            Click(m_window->ActionsDataView()->ActionAddButton(), throughWindow);
        else if (command == "report CSV export") {
            // The report in front takes the focus from the editor: the edit
            // goes on, uncommitted, until the command.
            App::ShowInFront(CashflowWindow::Instance());
            Flush();
            QVERIFY(MainMenuBar::Dispatch(QStringLiteral("CSVExport"), CashflowWindow::Existing()));
        }
        Flush();

        if (refused) {
            // The message said why, once, and nothing else happened.
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY(!dialogs.messages.first().startsWith("Data exported"));
            QVERIFY(dialogs.questions.isEmpty());
            QVERIFY(!sheetShown);
            QCOMPARE(Compact(), before);
            QVERIFY(!DataLayer::PersistenceDirty());
            QCOMPARE(m_grid->Topic(), QStringLiteral("order"));
            QCOMPARE(m_grid->PositiveNegativeAllSegmentedButton()->SelectedSegmentIndex(), 2);
            QCOMPARE(m_grid->ExpiredFilterSegmentedButton()->SelectedSegmentIndex(), 2);
            QCOMPARE(m_grid->StagedFilterSegmentedButton()->SelectedSegmentIndex(), 2);
            QVERIFY(m_grid->YearSearchTextField()->text().isEmpty());
            // The editor is open on its own cell with the text, and the
            // user's next keys go there.
            QLineEdit* open = Fixture::OpenEditor(List());
            QVERIFY(open);
            QCOMPARE(open->text(), typedText);
            QCOMPARE(List()->currentIndex(), typedCell);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
            QCOMPARE(open->text(), typedText + "9");
            return;
        }

        // What was typed is in the document, where it was typed; no message
        // but the command's own.
        for (const QString& m : dialogs.messages)
            QVERIFY2(m.startsWith("Data exported"), qPrintable(m));
        QCOMPARE(dialogs.questions.size(), command == "toolbar Delete" ? 1 : 0);
        QCOMPARE(sheetShown, command == "toolbar Split" || command == "toolbar Multi update");
        if (command == "toolbar Delete") {
            QVERIFY(!DataLayer::RowFind("order", "o1"));
            return;
        }
        const Json::object* o1 = DataLayer::RowFind("order", "o1");
        QVERIFY(o1);
        QCOMPARE(Stored(*o1, typing), Expected(typing));
        QCOMPARE(Json::ReadInt(*o1, "_lastSync", 0), int64_t(-1));
        QVERIFY(DataLayer::PersistenceDirty());

        // And the command did its work, on that.
        if (command == "topic selector")
            QCOMPARE(m_grid->Topic(), QStringLiteral("actual"));
        else if (command == "In/Out/All")
            QCOMPARE(m_grid->PositiveNegativeAllSegmentedButton()->SelectedSegmentIndex(), 0);
        else if (command == "Expired")
            QCOMPARE(m_grid->ExpiredFilterSegmentedButton()->SelectedSegmentIndex(), 1);
        else if (command == "Stage")
            QCOMPARE(m_grid->StagedFilterSegmentedButton()->SelectedSegmentIndex(), 1);
        else if (command == "date button")
            QCOMPARE(m_grid->YearSearchTextField()->text(), today);
        else if (command == "date field")
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_grid->YearSearchTextField()));
        else if (command == "another row")
            QCOMPARE(List()->currentIndex().row(), RowOf("o2"));
        else if (command == "toolbar Add")
            QCOMPARE(Quillmont::TopicItemsGet("order").size(), size_t(3));
        else if (command == "toolbar Convert") {
            // The new row carries what was typed and the note.
            const Json::object* child = ChildOfO1();
            QVERIFY(child);
            QCOMPARE(Stored(*child, typing), Expected(typing));
            QVERIFY(o1->contains("converted"));
        } else if (command == "toolbar RowRenumber")
            QCOMPARE(Json::ReadInt(*o1, "number", -1), int64_t(0));
        else if (command == "toolbar Split")
            QCOMPARE(Quillmont::TopicItemsGet("order").size(), size_t(3));
        else if (command == "toolbar Multi update")
            QCOMPARE(Json::ReadString(*o1, "account"), QStringLiteral("Multi"));
        else if (command == "actions grid Add")
            QCOMPARE(Json::FindArray(*o1, "actions")->size(), size_t(3));
        else if (command == "report CSV export")
            QVERIFY(!dialogs.messages.isEmpty());
    }

    // A value refused as a key or a click leaves its cell keeps its place:
    // the message shows once, the editor of that cell is open with the text
    // and the focus, the next keys go there; corrected, the same key moves on.
    void refusedValueKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("how");
        for (const char* list : {"grid date", "grid amount", "actions due date"})
            for (const char* how : {"Tab", "Return", "Shift+Tab", "Down", "click on another row",
                                    "click on another cell", "click on another row, on the list"})
                QTest::addRow("%s, %s", list, how) << list << how;
    }
    void refusedValueKeepsItsPlace()
    {
        QFETCH(QString, list);
        QFETCH(QString, how);
        auto& dialogs = ScriptedDialogs::Instance();
        QTableView* view = List();
        QLineEdit* editor = nullptr;
        QString refusedText;
        if (list == "actions due date") {
            ShowActions();
            view = ActionsList();
            const QModelIndex cell = view->model()->index(ActionLine("first"), 1);
            view->setCurrentIndex(cell);
            view->edit(cell);
            editor = Fixture::OpenEditor(view);
            QVERIFY(editor);
            editor->setFocus();
            editor->selectAll();
            refusedText = QStringLiteral("soon");
            QTest::keyClicks(editor, refusedText);
        } else {
            refusedText = list == "grid date" ? ImpossibleDate() : QStringLiteral("abc");
            editor = TypeInGrid(list == "grid date" ? 8 : 9, refusedText);
            QVERIFY(editor);
        }
        const QModelIndex cell = view->currentIndex();
        const QString before = Compact();

        if (how == "Tab")
            QTest::keyClick(editor, Qt::Key_Tab);
        else if (how == "Return")
            QTest::keyClick(editor, Qt::Key_Return);
        else if (how == "Shift+Tab")
            QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (how == "Down")
            QTest::keyClick(editor, Qt::Key_Down);
        else {
            const int otherRow = cell.row() == 0 ? 1 : 0;
            const int otherColumn = how == "click on another cell" ? (cell.column() == 2 ? 3 : 2) : cell.column();
            const QModelIndex other = view->model()->index(how == "click on another cell" ? cell.row() : otherRow,
                                                           otherColumn);
            Click(view->viewport(), !how.endsWith("on the list"), view->visualRect(other).center());
        }
        Flush();

        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(Compact(), before);
        QCOMPARE(view->currentIndex(), cell);
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        QCOMPARE(open->text(), refusedText);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
        // The next keys go into the refused cell, not into another one.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("280227"));
        QCOMPARE(open->text(), refusedText + "280227");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(Compact(), before);
        QCOMPARE(view->currentIndex(), cell);

        // Corrected, Tab writes it and moves on.
        open = Fixture::OpenEditor(view);
        QVERIFY(open);
        const QString good = list == "grid amount" ? QStringLiteral("12") : Utils::DateShow(QDate(2030, 3, 4));
        open->setText(good);
        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        QCOMPARE(dialogs.messages.size(), 2);
        QVERIFY(Compact() != before);
        QTRY_VERIFY(view->currentIndex() != cell);
        if (list == "grid amount")
            QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("order", "o1"), "amount", 0), 12.0);
        else if (list == "grid date")
            QCOMPARE(Utils::DateShow(QDateTime::fromSecsSinceEpoch(
                                         qint64(Json::ReadDouble(*DataLayer::RowFind("order", "o1"), "date", 0)))
                                         .date()),
                     good);
    }

    // Escape still gives the typing up, refused or not.
    void escapeGivesTheTypingUp()
    {
        QLineEdit* editor = TypeInGrid(9, QStringLiteral("abc"));
        QVERIFY(editor);
        const QString before = Compact();
        QTest::keyClick(editor, Qt::Key_Escape);
        Flush();
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(Compact(), before);
        QVERIFY(!Fixture::OpenEditor(List()) || !Fixture::OpenEditor(List())->isVisible());
    }

    // Another window in front leaves the edit as it is (neither committed
    // nor closed, no message); the user comes back and goes on.
    void anotherWindowLeavesTheEditAsItIs()
    {
        QLineEdit* editor = TypeInGrid(9, QStringLiteral("abc"));
        QVERIFY(editor);
        const QString before = Compact();
        App::ShowInFront(CashflowWindow::Instance());
        QTRY_VERIFY(CashflowWindow::Existing()->isActiveWindow());
        Flush();
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(Compact(), before);
        m_window->activateWindow();
        QTRY_VERIFY(m_window->isActiveWindow());
        QLineEdit* open = Fixture::OpenEditor(List());
        QCOMPARE(open, editor);
        QCOMPARE(open->text(), QStringLiteral("abc"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
    }

    // A menu opened and closed without a choice is no leaving of what is
    // being typed, however it closes (Escape, a click on its title or
    // beside it, Alt and Escape, the editor's own context menu): nothing is
    // written, no message comes, the typing has the text and the focus, and
    // the next keys go there. Tab then leaves it, as always: written, or
    // the refusal's message with the editor kept. Leaving from the menu
    // bar (a click on another row, an item chosen) commits first.
    void closedMenuLeavesTheTypingAsItIs_data()
    {
        QTest::addColumn<QString>("typing");
        QTest::addColumn<QString>("how");
        const char* const typings[] = {"amount", "refused amount", "action", "refused action", "note"};
        const char* const hows[] = {"menu, Escape", "menu, click on its title", "menu, click beside it",
                                    "menu, another title, Escape", "Alt, Escape", "Alt, Alt",
                                    "Alt+F, Escape, Escape", "Alt, window left and back", "context menu, Escape",
                                    "Alt, click on another row", "menu, item chosen"};
        for (const char* typing : typings)
            for (const char* how : hows)
                QTest::addRow("%s, %s", typing, how) << typing << how;
    }
    void closedMenuLeavesTheTypingAsItIs()
    {
        QFETCH(QString, typing);
        QFETCH(QString, how);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool refused = typing.startsWith("refused");
        const bool leaves = how.endsWith("another row") || how.endsWith("item chosen");
        Type(typing);
        if (QTest::currentTestFailed())
            return;
        QPointer<QWidget> typed = Typing(typing);
        QVERIFY(typed);
        QTRY_COMPARE(QApplication::focusWidget(), typed.data());
        const QString text = TextOf(typed);
        QTableView* view = typing == "note" ? nullptr : typing.contains("action") ? ActionsList() : List();
        const QModelIndex cell = view ? view->currentIndex() : QModelIndex();
        const bool actionsShown = !m_window->ActionsDataView()->isHidden();
        const QString before = Compact();
        QVERIFY(!DataLayer::PersistenceDirty());

        if (how == "menu, Escape") {
            QVERIFY(OpenMenuWithTheMouse("WindowsMenu"));
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        } else if (how == "menu, click on its title") {
            QVERIFY(OpenMenuWithTheMouse("WindowsMenu"));
            QTRY_VERIFY(QApplication::activePopupWidget());
            QVERIFY(OpenMenuWithTheMouse("WindowsMenu"));
        } else if (how == "menu, click beside it") {
            // On the window's own title area, off every control.
            QMenu* menu = OpenMenuWithTheMouse("WindowsMenu");
            QTRY_VERIFY(menu && menu->isVisible());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->mapFromGlobal(m_window->mapToGlobal(QPoint(-20, -20))));
        } else if (how == "menu, another title, Escape") {
            QVERIFY(OpenMenuWithTheMouse("WindowsMenu"));
            QTRY_VERIFY(QApplication::activePopupWidget());
            QMenuBar* bar = m_window->menuBar();
            QMenu* edit = nullptr;
            for (QMenu* menu : MainMenuBar::Instance().Menus())
                if (menu->objectName() == QLatin1String("EditMenu"))
                    edit = menu;
            QVERIFY(edit);
            QWidget* popup = QApplication::activePopupWidget();
            QTest::mouseMove(popup->windowHandle(),
                             popup->mapFromGlobal(bar->mapToGlobal(bar->actionGeometry(edit->menuAction()).center())));
            QTRY_VERIFY(edit->isVisible());
            Flush();
            QTest::keyClick(edit, Qt::Key_Escape);
        } else if (how == "Alt, Escape") {
            Alt();
            QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == "Alt, Alt") {
            Alt();
            QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
            Alt();
        } else if (how == "Alt+F, Escape, Escape") {
            QTest::keyClick(typed, Qt::Key_F, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            Flush();
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            Flush();
            // Back on the bar, a menu opened from the keyboard steps back.
            QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
            QCOMPARE(Compact(), before);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == "Alt, window left and back") {
            Alt();
            App::ShowInFront(CashflowWindow::Instance());
            QTRY_VERIFY(CashflowWindow::Existing()->isActiveWindow());
            Flush();
            QCOMPARE(Compact(), before);
            m_window->activateWindow();
            QTRY_VERIFY(m_window->isActiveWindow());
        } else if (how == "context menu, Escape") {
            QTimer::singleShot(0, m_window, [] {
                Flush(); // the menu shown
                if (QWidget* popup = QApplication::activePopupWidget())
                    QTest::keyClick(popup, Qt::Key_Escape);
            });
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(4, 4), typed->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(typed, &menu);
        } else if (how == "Alt, click on another row") {
            Alt();
            QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
            Click(List()->viewport(), true, List()->visualRect(m_grid->Model()->index(RowOf("o2"), 6)).center());
        } else if (how == "menu, item chosen") {
            QMenu* menu = OpenMenuWithTheMouse("WindowsMenu");
            QTRY_VERIFY(menu && menu->isVisible());
            QAction* item = MainMenuBar::Instance().FindItem(QStringLiteral("ActionsViewMenuItem"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        }
        Flush();
        QVERIFY(!QApplication::activePopupWidget());

        if (leaves && !refused) {
            // Left: written where it was typed, and the click or the item acted.
            QVERIFY(dialogs.messages.isEmpty());
            const Json::object* o1 = DataLayer::RowFind("order", "o1");
            QVERIFY(o1);
            QCOMPARE(Stored(*o1, typing), Expected(typing));
            QVERIFY(DataLayer::PersistenceDirty());
            if (how.endsWith("another row"))
                QCOMPARE(List()->currentIndex().row(), RowOf("o2"));
            else
                QCOMPARE(m_window->ActionsDataView()->isHidden(), actionsShown);
            return;
        }
        if (leaves) {
            // Refused as it was left: its message, once, and nothing else.
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(Compact(), before);
            QCOMPARE(List()->currentIndex().row(), RowOf("o1"));
            QCOMPARE(m_window->ActionsDataView()->isHidden(), !actionsShown);
            QCOMPARE(view->currentIndex(), cell);
            QLineEdit* open = Fixture::OpenEditor(view);
            QVERIFY(open);
            QCOMPARE(open->text(), text);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
            return;
        }

        // Nothing written, nothing said; the typing as it was, with the focus.
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('|')));
        QCOMPARE(Compact(), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(typed);
        QVERIFY(typed->isVisible());
        QCOMPARE(TextOf(typed), text);
        if (view) {
            QCOMPARE(view->currentIndex(), cell);
            QCOMPARE(Fixture::OpenEditor(view), typed.data());
        }
        QTRY_COMPARE(QApplication::focusWidget(), typed.data());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QCOMPARE(TextOf(typed), text + "1");
        QCOMPARE(Compact(), before);

        // Tab leaves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Flush();
        if (refused) {
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(Compact(), before);
            QCOMPARE(view->currentIndex(), cell);
            QLineEdit* open = Fixture::OpenEditor(view);
            QVERIFY(open);
            QCOMPARE(open->text(), text + "1");
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
            return;
        }
        QVERIFY(dialogs.messages.isEmpty());
        const Json::object* o1 = DataLayer::RowFind("order", "o1");
        QVERIFY(o1);
        QCOMPARE(Stored(*o1, typing), Expected(typing) + "1");
        QVERIFY(DataLayer::PersistenceDirty());
    }

    // A list refilled while a cell is typed, by no command of the user (the
    // deferred refill of a filter, a sync answer, the dialog's own refill):
    // what is typed is committed first, or carried over when refused, and
    // the editor is open again on the same item with the text and the focus.
    void refillKeepsTheOpenEditor_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("refused");
        for (const char* list : {"grid", "actions grid", "template names", "template elements"})
            QTest::addRow("%s", list) << list << false;
        QTest::newRow("grid, refused") << "grid" << true;
        QTest::newRow("actions grid, refused") << "actions grid" << true;
    }
    void refillKeepsTheOpenEditor()
    {
        QFETCH(QString, list);
        QFETCH(bool, refused);
        auto& dialogs = ScriptedDialogs::Instance();
        QTableView* view = List();
        QModelIndex cell;
        std::function<void()> refill;
        std::function<QString()> stored;
        QString text = refused ? QStringLiteral("abc") : QStringLiteral("77");
        if (list == "grid") {
            cell = m_grid->Model()->index(RowOf("o1"), 9);
            refill = [this] { m_grid->DataViewListBoxRowsPresent(); };
            stored = [] { return QString::number(Json::ReadDouble(Fixture::Row("order", "o1"), "amount", 0)); };
        } else if (list == "actions grid") {
            ShowActions();
            view = ActionsList();
            cell = view->model()->index(ActionLine("second"), refused ? 1 : 3);
            refill = [this] { m_window->ActionsDataView()->DataViewListBoxRowsPresent(); };
            stored = [] {
                return Json::ReadString(Fixture::Row("order", "o1").at("actions").as_array().at(1).as_object(),
                                        "description");
            };
        } else {
            TemplatesWindow::SetModalRunner([](TemplatesWindow* d) { d->show(); });
            TemplatesWindow::ShowModal(TemplatesWindow::Instance());
            TemplateContainer* editor = TemplatesWindow::Instance()->TemplateContainer1();
            const bool names = list == "template names";
            view = names ? editor->TemplatesListBox() : editor->TemplateElementsListBox();
            cell = view->model()->index(0, names ? 0 : 2);
            refill = names ? std::function<void()>([editor] { editor->TemplatesList(); })
                           : std::function<void()>([editor] { editor->TemplateShow(editor->Master()); });
            stored = [names] {
                const Json::object* t = Quillmont::TemplateFind("t1");
                return names ? Json::ReadString(*t, "name")
                             : Json::ReadString(t->at("elements").as_array().at(0).as_object(), "description");
            };
            text = QStringLiteral("typed");
        }
        QVERIFY(cell.isValid());
        view->setCurrentIndex(cell);
        view->edit(cell);
        QLineEdit* editor = Fixture::OpenEditor(view);
        QVERIFY(editor);
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        const QString before = stored();
        const QString row = cell.data(CellEditDelegate::ItemKeyRole).toString();

        refill();
        Flush();
        QCOMPARE(stored(), refused ? before : text);
        QCOMPARE(dialogs.messages.size(), refused ? 1 : 0);
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        QCOMPARE(open->text(), text);
        QCOMPARE(view->currentIndex().column(), cell.column());
        if (list != "actions grid") // an action is known by what it holds
            QCOMPARE(view->currentIndex().data(CellEditDelegate::ItemKeyRole).toString(), row);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));

        // A refused text refilled once more is carried over without a second message.
        refill();
        Flush();
        QCOMPARE(dialogs.messages.size(), refused ? 1 : 0);
        QVERIFY(Fixture::OpenEditor(view));
        QCOMPARE(Fixture::OpenEditor(view)->text(), text);
    }

    // Closing the templates dialog (its window's close button, not a click
    // the program sees) keeps what is typed in its lists.
    void closingTheTemplatesDialogKeepsTheTyping_data()
    {
        QTest::addColumn<bool>("names");
        QTest::newRow("template names") << true;
        QTest::newRow("template elements") << false;
    }
    void closingTheTemplatesDialogKeepsTheTyping()
    {
        QFETCH(bool, names);
        TemplatesWindow::SetModalRunner([](TemplatesWindow* d) { d->show(); });
        TemplatesWindow::ShowModal(TemplatesWindow::Instance());
        TemplatesWindow* dialog = TemplatesWindow::Instance();
        TemplateContainer* editor = dialog->TemplateContainer1();
        QTableView* view = names ? editor->TemplatesListBox() : editor->TemplateElementsListBox();
        const QModelIndex cell = view->model()->index(0, names ? 0 : 2);
        QVERIFY(cell.isValid());
        view->setCurrentIndex(cell);
        view->edit(cell);
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        open->selectAll();
        QTest::keyClicks(open, QStringLiteral("typed then closed"));

        QVERIFY(dialog->close());
        Flush();
        QVERIFY(!dialog->isVisible());
        const Json::object* t = Quillmont::TemplateFind("t1");
        QVERIFY(t);
        QCOMPARE(names ? Json::ReadString(*t, "name")
                       : Json::ReadString(t->at("elements").as_array().at(0).as_object(), "description"),
                 QStringLiteral("typed then closed"));
        QVERIFY(DataLayer::PersistenceDirty());
    }

    // After the toolbar's Add the new row is the selected row: the detail
    // shows it and Delete acts on it.
    void addedRowIsTheSelectedRow()
    {
        const size_t before = Quillmont::TopicItemsGet("order").size();
        Click(ToolWidget(m_window->MainToolBar1()->AddRowButton), true);
        Flush();
        QCOMPARE(Quillmont::TopicItemsGet("order").size(), before + 1);
        const std::vector<std::string> selected = m_grid->SelectedIds();
        QCOMPARE(selected.size(), size_t(1));
        QVERIFY(selected.front() != "o1" && selected.front() != "o2");
        QCOMPARE(m_window->RowDetail()->RowId(), QString::fromStdString(selected.front()));
        QCOMPARE(m_window->ActionsDataView()->RowId(), QString::fromStdString(selected.front()));
        // Its first cell is open for typing.
        QVERIFY(Fixture::OpenEditor(List()));
        QCOMPARE(List()->currentIndex().row(), m_grid->Model()->IndexOfId(selected.front()));

        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.askAnswers.enqueue(true);
        Click(ToolWidget(m_window->MainToolBar1()->DeleteButton), true);
        Flush();
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(Quillmont::TopicItemsGet("order").size(), before);
        QVERIFY(!DataLayer::RowFind("order", selected.front()));
    }

    // A row the dialog of a command was asked for, removed meanwhile (by a
    // sync): the command says so and changes nothing.
    void rowRemovedWhileTheDialogIsOpen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Multi update") << "MultiUpdateButton";
        QTest::newRow("Split") << "SplitButton";
        QTest::newRow("Delete") << "DeleteButton";
    }
    void rowRemovedWhileTheDialogIsOpen()
    {
        QFETCH(QString, command);
        auto& dialogs = ScriptedDialogs::Instance();
        auto removeO1 = [] {
            Json::EraseStable(Quillmont::TopicItemsGet("order"), std::string("o1"));
            OperationsWindow::TopicRowsChanged(QStringLiteral("order"));
        };
        QTimer::singleShot(0, m_window, [removeO1] {
            if (SplitWindow* s = SplitWindow::Existing(); s && s->isVisible()) {
                removeO1();
                s->OkButton()->click();
            } else if (MultiUpdateWindow* m = MultiUpdateWindow::Existing(); m && m->isVisible()) {
                removeO1();
                m->AccountTextField()->setText(QStringLiteral("Multi"));
                m->OkButton()->click();
            }
        });
        if (command == "DeleteButton") {
            dialogs.askAnswers.enqueue(true);
            dialogs.whileAskShown = removeO1;
        }
        const std::string o2 = Json::WriteCompact(Fixture::Row("order", "o2"));
        Click(ToolWidget(m_window->MainToolBar1()->Item(command)), true);
        Flush();
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages.first().contains("removed while the dialog was open"),
                 qPrintable(dialogs.messages.first()));
        QCOMPARE(Quillmont::TopicItemsGet("order").size(), size_t(1));
        QCOMPARE(Json::WriteCompact(Fixture::Row("order", "o2")), o2);
    }
};

QM_TEST_MAIN(TestTypingAndCommands)
#include "test_typing_and_commands.moc"
