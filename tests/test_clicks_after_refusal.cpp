// The clicks of the main window as the platform delivers them: a press and a
// release on the window, the program seeing them before the control does.
//
// A value that a list refuses holds back the one click that met it, and only
// that one: its message is a modal box with an event loop of its own, and a
// mouse button let go while the box is up reaches no window of the program.
// The user's next click acts once, on every kind of control, and no button
// stays drawn pressed. A click on Save while the first change of a file is
// still being typed saves it; an editor only opened is no change. Tab walks
// the whole main window, the row detail included.
#include "TestMain.h"

#include "DocFixture.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/Settings.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "shell/App.h"
#include "shell/MainToolBar.h"
#include "shell/SegmentedButton.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"
#include "tools/ConfigWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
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
    R"("actions":[{"completed":false,"dueon":4102444800.0,"owner":"ANN","description":"first"}]},)"
    R"("o2":{"number":9,"year":2090,"month":2,"day":1,"stage":false,"account":"OTHER","reference":"two",)"
    R"("transactionid":"","date":4102444800.0,"amount":20,"vat":0,"total":20,"_lastSync":21}},)"
    R"("prospect":{},"budget":{},"_config":{"realm":"realm-1"}})";

// Where a click lands: a control and a point of it.
struct Spot {
    QPointer<QWidget> widget;
    QPoint at;
};

Spot Centre(QWidget* w) { return {w, w ? w->rect().center() : QPoint()}; }

// A press or a release as the platform delivers it: to the window, at the
// point of the control. Or delivered to the control itself, as synthetic
// events are.
void Mouse(const Spot& s, bool press, bool toControl = false)
{
    if (toControl) {
        if (press)
            QTest::mousePress(s.widget, Qt::LeftButton, {}, s.at);
        else
            QTest::mouseRelease(s.widget, Qt::LeftButton, {}, s.at);
        return;
    }
    QWidget* top = s.widget->window();
    const QPoint at = s.widget->mapTo(top, s.at);
    if (press)
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, at);
    else
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, at);
}

void Click(const Spot& s, bool toControl = false)
{
    Mouse(s, true, toControl);
    Mouse(s, false, toControl);
}

// Whether the control is drawn pressed.
bool Down(const Spot& s)
{
    const auto* button = qobject_cast<const QAbstractButton*>(s.widget.data());
    return button && button->isDown();
}

// The check box drawn in a cell, where the list toggles it.
Spot CheckBoxOf(QTableView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    return {view->viewport(), box.center()};
}

QString Compact() { return QString::fromStdString(Json::WriteCompact(DataLayer::Persistence())); }

} // namespace

class TestClicksAfterRefusal : public QObject {
    Q_OBJECT

    FakeSyncService* m_server = nullptr;
    OperationsWindow* m_window = nullptr;
    MainDataViewContainer* m_grid = nullptr;
    QString m_file;
    int m_syncStarts = 0;

    QTableView* List() const { return m_grid->DataViewListBox(); }
    int RowOf(const char* id) const { return m_grid->Model()->IndexOfId(id); }
    QAction* Save() const { return m_window->MainToolBar1()->SaveButton; }
    Spot Tool(QAction* item) const { return Centre(m_window->MainToolBar1()->widgetForAction(item)); }

    // Opens a cell of the grid's row and types text into it, leaving the
    // editor open with the focus.
    QLineEdit* TypeInGrid(const char* id, int column, const QString& text)
    {
        m_grid->EditCell(RowOf(id), column);
        QLineEdit* editor = Fixture::OpenEditor(List());
        if (!editor)
            return nullptr;
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }

    // The refusal's message as the program shows it: a modal box running
    // its own event loop, during which whileUp runs (the user lets the mouse
    // button go, or not).
    static void MessagesShownModally(std::function<void()> whileUp)
    {
        ScriptedDialogs::Instance().whileMessageShown = [whileUp](const QString& text) {
            QMessageBox box;
            box.setText(text);
            box.setWindowModality(Qt::ApplicationModal);
            QTimer::singleShot(0, &box, [&box, whileUp] {
                QVERIFY(box.isVisible());
                if (whileUp)
                    whileUp();
                box.done(0);
            });
            box.exec();
        };
    }

    // The saved file's row, or an empty object.
    Json::object SavedRow(const char* topic, const char* id) const
    {
        if (!QFileInfo::exists(m_file))
            return {};
        const Json::object saved = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(m_file)));
        const Json::object* rows = Json::FindObject(saved, topic);
        const Json::object* row = rows ? Json::FindObject(*rows, id) : nullptr;
        return row ? *row : Json::object();
    }

    void ShowActions()
    {
        if (m_window->ActionsDataView()->isHidden())
            m_window->ActionsViewToggle();
        Flush();
    }

private Q_SLOTS:
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        SyncEngine::ResetForTests();
        m_server = new FakeSyncService();
        QVERIFY(m_server->Start());
        m_server->apiKey = Fixture::kSyncApiKey;
        SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(Fixture::kSyncApiKey));
        Communications::SetURL(m_server->BaseUrl());
        m_syncStarts = 0;
        SyncEngine::SetHooks({[this] { ++m_syncStarts; },
                              [](const QString& topic) { OperationsWindow::TopicRowsChanged(topic); }});
        OperationsWindow::InstallHooks();
        m_file = QDir(TestEnv::Documents()).filePath(QStringLiteral("clicks.json"));
        QFile::remove(m_file);
        Fixture::InstallDocument(Fixture::Object(kDocument));
        DataLayer::SetPersistenceFolderItem(m_file);
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->TopicSelectByName("order");
        Flush();
        ScriptedDialogs::Instance().Reset();
    }
    void cleanup()
    {
        ScriptedDialogs::Instance().Reset();
        Fixture::GiveUpOpenEditors();
        Fixture::WaitForSyncIdle();
        CloseAll();
        App::SetMainWindowActivated(false);
        delete m_server;
        m_server = nullptr;
    }

    // "abc" in an Amount cell, then a click on a control: the message, and
    // the click is held back. The message closed, the text given up (Escape)
    // or corrected, one click on the same control acts, once.
    void nextClickActsOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("releaseWhileMessageIsUp");
        QTest::addColumn<bool>("corrected");
        QTest::addColumn<bool>("toControl");
        const char* const controls[] = {"toolbar Add", "toolbar Delete", "toolbar Save", "toolbar Sync",
                                        "topic selector", "check box in a cell", "dialog button"};
        for (const char* control : controls) {
            QTest::addRow("%s, released while the message is up", control) << control << true << false << false;
            QTest::addRow("%s, released after the message", control) << control << false << false << false;
            QTest::addRow("%s, corrected", control) << control << true << true << false;
            // A click delivered to the control itself reaches it whatever
            // box is up: its release comes after the message.
            QTest::addRow("%s, on the control", control) << control << false << false << true;
        }
    }
    void nextClickActsOnce()
    {
        QFETCH(QString, control);
        QFETCH(bool, releaseWhileMessageIsUp);
        QFETCH(bool, corrected);
        QFETCH(bool, toControl);
        auto& dialogs = ScriptedDialogs::Instance();
        MainToolBar* bar = m_window->MainToolBar1();
        QSignalSpy toolbarPresses(bar, &MainToolBar::Pressed);
        QSignalSpy topicPresses(m_window->MainSegmentedButton(), &SegmentedButton::Pressed);

        // The control and how many times it has acted.
        Spot spot;
        std::function<int()> acted;
        if (control == "toolbar Add") {
            spot = Tool(bar->AddRowButton);
            acted = [] { return int(Quillmont::TopicItemsGet("order").size()) - 2; };
        } else if (control == "toolbar Delete") {
            spot = Tool(bar->DeleteButton);
            acted = [&dialogs] { return int(dialogs.questions.size()); };
        } else if (control == "toolbar Save") {
            // An earlier change waits to be saved.
            Fixture::Row("order", "o2")["reference"] = "earlier";
            DataLayer::SetPersistenceDirty(true);
            spot = Tool(bar->SaveButton);
            acted = [this] { return Json::ReadString(SavedRow("order", "o2"), "reference") == "earlier" ? 1 : 0; };
        } else if (control == "toolbar Sync") {
            spot = Tool(bar->SyncButton);
            acted = [this] { return m_syncStarts; };
        } else if (control == "topic selector") {
            spot = Centre(m_window->MainSegmentedButton()->Segment(0));
            acted = [&topicPresses] { return int(topicPresses.count()); };
        } else if (control == "check box in a cell") {
            spot = CheckBoxOf(List(), m_grid->Model()->index(RowOf("o2"), 4));
            acted = [] { return Json::ReadBool(Fixture::Row("order", "o2"), "stage", false) ? 1 : 0; };
        } else if (control == "dialog button") {
            ConfigWindow* config = ConfigWindow::Instance();
            App::ShowInFront(config);
            QVERIFY(QTest::qWaitForWindowExposed(config));
            spot = Centre(config->findChild<QPushButton*>(QStringLiteral("kSelectAttachmentFolderButton")));
            acted = [&dialogs] { return int(dialogs.folderRequests.size()); };
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window));
        }
        QVERIFY(spot.widget);
        QCOMPARE(acted(), 0);

        QLineEdit* editor = TypeInGrid("o1", 9, QStringLiteral("abc"));
        QVERIFY(editor);
        const QString before = Compact();
        MessagesShownModally(releaseWhileMessageIsUp ? std::function<void()>([spot] { Mouse(spot, false); })
                                                     : std::function<void()>());
        Mouse(spot, true, toControl);
        if (releaseWhileMessageIsUp)
            QVERIFY2(!(QGuiApplication::mouseButtons() & Qt::LeftButton), "the button was let go");
        else
            Mouse(spot, false, toControl);
        Flush();

        // The click met the refusal: its message, and nothing else.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(acted(), 0);
        QCOMPARE(toolbarPresses.count(), 0);
        QCOMPARE(Compact(), before);
        QVERIFY(!Down(spot));
        QLineEdit* open = Fixture::OpenEditor(List());
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("abc"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));

        if (corrected) {
            open->selectAll();
            QTest::keyClicks(open, QStringLiteral("333"));
        } else {
            QTest::keyClick(open, Qt::Key_Escape);
        }
        Flush();

        // One click, and the control acts once.
        Click(spot, toControl);
        Flush();
        QTRY_COMPARE(acted(), 1);
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        Flush();
        QCOMPARE(acted(), 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(toolbarPresses.count(), control.startsWith("toolbar") ? 1 : 0);
        QVERIFY(!Down(spot));
        QCOMPARE(Json::ReadDouble(Fixture::Row("order", "o1"), "amount", 0), corrected ? 333.0 : 3500.0);
        if (control == "toolbar Save")
            QCOMPARE(Json::ReadDouble(SavedRow("order", "o1"), "amount", 0), corrected ? 333.0 : 3500.0);
        if (control == "topic selector")
            QCOMPARE(m_grid->Topic(), QStringLiteral("actual"));
    }

    // A click on Save while the first change of a file is being typed: the
    // button is there to click, and the file holds what was typed.
    void saveClickedWhileTheFirstChangeIsTyped_data()
    {
        QTest::addColumn<QString>("typing");
        QTest::newRow("grid cell") << "grid cell";
        QTest::newRow("note") << "note";
        QTest::newRow("actions grid cell") << "actions grid cell";
    }
    void saveClickedWhileTheFirstChangeIsTyped()
    {
        QFETCH(QString, typing);
        m_grid->SelectListRow(RowOf("o1"));
        Flush();
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(!Save()->isEnabled());

        std::function<QString(const Json::object&)> stored;
        if (typing == "grid cell") {
            QVERIFY(TypeInGrid("o1", 9, QStringLiteral("4000")));
            stored = [](const Json::object& row) { return QString::number(Json::ReadDouble(row, "amount", 0)); };
        } else if (typing == "note") {
            QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
            note->setFocus();
            QTest::keyClicks(note, QStringLiteral("4000"));
            stored = [](const Json::object& row) { return Json::ReadString(row, "note"); };
        } else {
            ShowActions();
            QTableView* actions = m_window->ActionsDataView()->DataViewListBox();
            const QModelIndex cell = actions->model()->index(0, 3);
            actions->setCurrentIndex(cell);
            actions->edit(cell);
            QLineEdit* editor = Fixture::OpenEditor(actions);
            QVERIFY(editor);
            editor->setFocus();
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("4000"));
            stored = [](const Json::object& row) {
                const Json::array* actions = Json::FindArray(row, "actions");
                return actions && !actions->empty() ? Json::ReadString(actions->front().as_object(), "description")
                                                    : QString();
            };
        }
        QVERIFY2(!DataLayer::PersistenceDirty(), "typing alone commits nothing");
        QTRY_VERIFY2(Save()->isEnabled(), "what is typed is a change to save");

        Click(Tool(Save()));
        Flush();
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(stored(Fixture::Row("order", "o1")), QStringLiteral("4000"));
        QCOMPARE(stored(SavedRow("order", "o1")), QStringLiteral("4000"));
        QVERIFY(!DataLayer::PersistenceDirty());
        QTRY_VERIFY(!Save()->isEnabled());
        QVERIFY(!Down(Tool(Save())));
    }

    // Looking is no change: an editor opened, or typed into and brought back
    // to its text, or given up, leaves Save grey and the document as it was.
    void lookingLeavesSaveGrey_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("grid cell opened") << "grid cell opened";
        QTest::newRow("grid cell typed back to its text") << "grid cell typed back to its text";
        QTest::newRow("grid cell typed, then Escape") << "grid cell typed, then Escape";
        QTest::newRow("note entered") << "note entered";
        QTest::newRow("note typed back to its text") << "note typed back to its text";
        QTest::newRow("actions grid cell opened") << "actions grid cell opened";
    }
    void lookingLeavesSaveGrey()
    {
        QFETCH(QString, how);
        m_grid->SelectListRow(RowOf("o1"));
        Flush();
        const QString before = Compact();
        bool typed = false; // the text was changed on the way
        if (how.startsWith("grid cell")) {
            m_grid->EditCell(RowOf("o1"), 9);
            QLineEdit* editor = Fixture::OpenEditor(List());
            QVERIFY(editor);
            editor->setFocus();
            const QString shown = editor->text();
            if (how != "grid cell opened") {
                editor->selectAll();
                QTest::keyClicks(editor, QStringLiteral("4000"));
                QTRY_VERIFY(Save()->isEnabled());
                typed = true;
                if (how.endsWith("Escape")) {
                    QTest::keyClick(editor, Qt::Key_Escape);
                } else {
                    editor->selectAll();
                    Fixture::TypeText(editor, shown); // the locale's separators too
                }
            }
        } else if (how.startsWith("note")) {
            QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
            note->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(note));
            if (how != "note entered") {
                QTest::keyClicks(note, QStringLiteral("x"));
                QTRY_VERIFY(Save()->isEnabled());
                typed = true;
                QTest::keyClick(note, Qt::Key_Backspace);
                QVERIFY(note->toPlainText().isEmpty());
            }
        } else {
            ShowActions();
            QTableView* actions = m_window->ActionsDataView()->DataViewListBox();
            const QModelIndex cell = actions->model()->index(0, 3);
            actions->setCurrentIndex(cell);
            actions->edit(cell);
            QLineEdit* editor = Fixture::OpenEditor(actions);
            QVERIFY(editor);
            editor->setFocus();
        }
        Flush();
        QTest::qWait(20);
        QVERIFY2(!Save()->isEnabled(), typed ? "the text is back as it was" : "nothing was typed");
        QCOMPARE(Compact(), before);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // Tab walks the main window as it opens (the focus in the search field,
    // no row selected): the grid's filters, the grid, where the row under
    // the focus becomes the selected one, then the row detail, and round
    // again; Shift+Tab walks back. Tabbing changes nothing in the document.
    void tabWalksTheMainWindow_data()
    {
        QTest::addColumn<bool>("actionsShown");
        QTest::newRow("actions grid hidden") << false;
        QTest::newRow("actions grid shown") << true;
    }
    void tabWalksTheMainWindow()
    {
        QFETCH(bool, actionsShown);
        if (actionsShown)
            ShowActions();
        const QString before = Compact();
        m_grid->FreeTextSearchField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_grid->FreeTextSearchField()));
        QCOMPARE(m_grid->SelectedCount(), 0);
        QVERIFY(!m_window->RowDetail()->HasRow());

        // A control by its name (a segment by its selector's), those of the
        // actions grid marked so.
        QWidget* actionsGrid = m_window->ActionsDataView();
        auto name = [actionsGrid](const QWidget* w) {
            if (!w)
                return QStringLiteral("(none)");
            QString own = w->objectName();
            if (own.isEmpty() && w->parentWidget())
                own = w->parentWidget()->objectName();
            return actionsGrid->isAncestorOf(w) ? QStringLiteral("actions ") + own : own;
        };
        auto walk = [&name](int steps, bool back) {
            QStringList visited;
            for (int i = 0; i < steps; ++i) {
                if (back)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << name(QApplication::focusWidget());
            }
            return visited;
        };
        const QStringList filters{"YearSearchTextField", "MonthSearchTextField", "DaySearchTextField",
                                  "CurrentYearButton",   "CurrentMonthButton",   "CurrentDayButton",
                                  "DatePrevButton",      "DateNextButton",       "ClearFilterButton"};
        const QStringList detail{"NoteTextArea", "AttachmentsListBox"};
        QStringList actions;
        if (actionsShown)
            // Tab stops at one segment of an exclusive row of segments.
            actions << "actions CompletedFilterSegmentedButton" << "actions FreeTextSearchField"
                    << "actions ActionAddButton" << "actions ActionDeleteButton" << "actions TemplatesOpenButton"
                    << "actions DataViewListBox";

        // The first round: with no row selected the detail (and the actions
        // grid but its empty list) has nothing to show; the grid takes the
        // focus and selects the row under it.
        QStringList firstRound = filters;
        if (actionsShown)
            firstRound << "actions DataViewListBox";
        firstRound << "DataViewListBox";
        QCOMPARE(walk(int(firstRound.size()), false), firstRound);
        QCOMPARE(m_grid->SelectedCount(), 1);
        QVERIFY(m_window->RowDetail()->HasRow());
        QCOMPARE(m_window->RowDetail()->RowId(),
                 QString::fromStdString(m_grid->Model()->RowTag(List()->currentIndex().row())));

        // Round again: the filters, the detail (and the actions grid), back
        // to the grid.
        const QStringList round = QStringList{"FreeTextSearchField"} + filters + detail + actions
                                  + QStringList{"DataViewListBox"};
        QCOMPARE(walk(int(round.size()), false), round);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(List()));

        // Shift+Tab: the same round backwards.
        QStringList backwards = round;
        std::reverse(backwards.begin(), backwards.end());
        backwards.removeFirst();
        backwards << "DataViewListBox";
        QCOMPARE(walk(int(backwards.size()), true), backwards);

        QCOMPARE(Compact(), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(!Save()->isEnabled());
    }
};

QM_TEST_MAIN(TestClicksAfterRefusal)
#include "test_clicks_after_refusal.moc"
