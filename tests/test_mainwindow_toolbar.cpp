// The main window's toolbar commands: the selection guard, the split sheet,
// the closing question, Duplicate and the busy cursor.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/AppLocalization.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "shell/App.h"
#include "shell/BusyCursor.h"
#include "shell/SegmentedButton.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

// Two "actual" rows: a1 (number 1, month 1, account A) and a2 (number 2, month 2, account B), both
// with empty reference and transaction id. The order, prospect and budget topics are empty. The
// tests below select these rows by the ids a1 and a2, and the split tests check a2's number to see
// renumbering.
const char* kDocument =
    "{\"actual\":{"
    "\"a1\":{\"number\":1,\"year\":2090,\"month\":1,\"day\":1,\"stage\":false,\"account\":\"A\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":4102444800.0,\"amount\":100,\"vat\":0,\"total\":100},"
    "\"a2\":{\"number\":2,\"year\":2090,\"month\":2,\"day\":1,\"stage\":false,\"account\":\"B\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":4102444800.0,\"amount\":20,\"vat\":0,\"total\":20}},"
    "\"order\":{},\"prospect\":{},\"budget\":{}}";

// The tool sheet in front, if any.
QWidget* ShownSheet()
{
    // The split sheet is checked before the multi-update sheet. An instance counts only while it
    // is visible, so a hidden instance left from an earlier step is not reported as shown.
    if (SplitWindow* s = SplitWindow::Existing(); s && s->isVisible())
        return s;
    if (MultiUpdateWindow* m = MultiUpdateWindow::Existing(); m && m->isVisible())
        return m;
    return nullptr;
}

} // namespace

// Each test starts from a fresh kDocument: init closes every window, resets core and settings,
// installs the hooks and the document, and clears the scripted dialogs. cleanup closes the windows
// again, so no window carries over into the next test.
class TestMainwindowToolbar : public QObject {
    Q_OBJECT

    OperationsWindow* m_window = nullptr;
    // Both pointers are set in init. A test that installs another document, or closes and reopens
    // the window, must fetch them again, because the old pointers may belong to a closed window.
    MainDataViewContainer* m_grid = nullptr;

    // A throwaway QAction stands in for the toolbar item. The handler receives only the object
    // name, so any name can be tried, including the spacer names, without a real toolbar.
    void Press(const char* name)
    {
        QAction item;
        item.setObjectName(QString::fromLatin1(name));
        m_window->MainToolBar1_Pressed(&item);
    }

    void SelectRows(const QStringList& ids)
    {
        // The selection is cleared first, so an empty list leaves no row selected. Each id is
        // mapped to its view row through the model's IndexOfId, and the whole row is selected from
        // column 0.
        QTableView* view = m_grid->DataViewListBox();
        view->clearSelection();
        for (const QString& id : ids)
            view->selectionModel()->select(view->model()->index(m_grid->Model()->IndexOfId(id.toStdString()), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private Q_SLOTS:
    void init()
    {
        // Windows are closed before the core and settings are reset, so no open window is still
        // using the state being reset.
        CloseAll();
        Fixture::ResetCoreAndSettings();
        // The hooks are installed before the document, and the window is fetched afterwards, so
        // Instance() shows kDocument.
        OperationsWindow::InstallHooks();
        Fixture::InstallDocument(Fixture::Object(kDocument));
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        // The dialog record is cleared last, so any message raised during setup does not count in
        // the test.
        ScriptedDialogs::Instance().Reset();
    }
    void cleanup() { CloseAll(); }

    // Four actions with no row selected, and Split with two rows selected. Each case must get the
    // same refusal and nothing else.
    void guardRefusesWithoutARow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("Delete, nothing selected") << "DeleteButton" << QStringList();
        QTest::newRow("Split, nothing selected") << "SplitButton" << QStringList();
        QTest::newRow("Convert, nothing selected") << "ConvertButton" << QStringList();
        QTest::newRow("Multi update, nothing selected") << "MultiUpdateButton" << QStringList();
        QTest::newRow("Split, two rows") << "SplitButton" << QStringList({"a1", "a2"});
    }
    void guardRefusesWithoutARow()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, selected);
        SelectRows(selected);
        // A compact JSON snapshot of the whole document is taken, to prove afterwards that the
        // refused action changed no byte.
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        // Would answer a sheet that should not come.
        bool sheetShown = false;
        // The zero-delay timer is armed before Press, so it runs once events are processed while a
        // sheet could be shown. If a sheet does appear, it is recorded and cancelled so the test
        // does not block.
        QTimer::singleShot(0, m_window, [&sheetShown] {
            if (QWidget* sheet = ShownSheet()) {
                sheetShown = true;
                sheet->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
            }
        });
        Press(item.toLatin1().constData());
        Flush();
        auto& dialogs = ScriptedDialogs::Instance();
        // Exactly one message and no question: the guard refuses before asking anything.
        QCOMPARE(dialogs.messages, QStringList({"You must select one row"}));
        QVERIFY(dialogs.questions.isEmpty());
        QVERIFY(!sheetShown);
        // Both the content and the dirty flag are checked, because an action could leave the data
        // equal but still mark it changed.
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void splitSheetConfirmedAndCancelled()
    {
        SelectRows({"a1"});
        // Cancel changes nothing.
        QTimer::singleShot(0, m_window, [] {
            // This runs while the split sheet is up. Cancelling must leave both rows and a clean
            // document.
            QVERIFY(SplitWindow::Existing() && SplitWindow::Existing()->isVisible());
            SplitWindow::Existing()->CancelButton()->click();
        });
        Press("SplitButton");
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(2));
        QVERIFY(!DataLayer::PersistenceDirty());

        // Four rows a month apart, without the actions.
        SelectRows({"a1"});
        QTimer::singleShot(0, m_window, [] {
            SplitWindow* s = SplitWindow::Existing();
            QVERIFY(s && s->isVisible());
            // The count is set to 4 and segment 4 is pressed. The test comment says this gives
            // rows a month apart, and this test checks that the four rows with account A fall in
            // months 1 to 4.
            s->SetSplitCount(4);
            s->IncrementSegmentedButton()->Press(4);
            s->OkButton()->click();
        });
        Press("SplitButton");
        const Json::object& actual = Quillmont::TopicItemsGet("actual");
        // Five rows: a2, plus a1 turned into four rows, which adds three.
        QCOMPARE(actual.size(), size_t(5));
        QStringList months;
        for (const auto& kv : actual) {
            const Json::object& r = kv.value().as_object();
            if (Json::ReadString(r, "account") == QLatin1String("A"))
                months << QString::number(Json::ReadInt(r, "month", 0));
        }
        months.sort();
        QCOMPARE(months, QStringList({"1", "2", "3", "4"}));
        // a2 goes from number 2 to number 5, after the four rows with account A.
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a2"), "number", -1), int64_t(5));
        QVERIFY(DataLayer::PersistenceDirty());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
    }

    // A series that would reach a year past 9999 is refused at OK with the
    // year it would reach: the dialog stays open with the choices, nothing
    // is added or renumbered; a count that fits then splits.
    void splitPastTheLastYearIsRefused()
    {
        // a1 is moved to 1 January 2024 at noon, so the year arithmetic below starts from 2024.
        // Editing the row in place does not set the dirty flag, as the later check after the
        // refusal shows.
        Json::object* a1 = DataLayer::RowFind("actual", "a1");
        (*a1)["year"] = int64_t(2024);
        (*a1)["date"] = double(QDateTime(QDate(2024, 1, 1), QTime(12, 0)).toSecsSinceEpoch());
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        auto& dialogs = ScriptedDialogs::Instance();
        SelectRows({"a1"});
        bool untouched = false;
        bool stayed = false;
        QTimer::singleShot(0, m_window, [&] {
            SplitWindow* s = SplitWindow::Existing();
            QVERIFY(s && s->isVisible());
            // A count of 9000 with increment segment 0 steps by years: 2024 + 8999 = 11023. That
            // year is the one named in the refusal.
            s->SplitCountField()->setText("9000");
            s->IncrementSegmentedButton()->Press(0);
            s->OkButton()->click();
            // The sheet state is recorded inside the timer, before the second OK. After a
            // successful split the sheet may close, so the state can only be read here.
            stayed = s->isVisible() && s->SplitCountField()->text() == "9000" && s->Increment() == 0;
            untouched = Json::WriteCompact(DataLayer::Persistence()) == before && !DataLayer::PersistenceDirty();
            // The same with the last count that fits: through, and split.
            s->SplitCountField()->setText("7976");
            s->OkButton()->click();
        });
        Press("SplitButton");
        QVERIFY(stayed);
        QVERIFY(untouched);
        QCOMPARE(dialogs.messages, QStringList({"Year: \"11023\" is not a whole number between 1 and 9999."}));
        const Json::object& actual = Quillmont::TopicItemsGet("actual");
        QCOMPARE(actual.size(), size_t(2 + 7975));
        int64_t last = 0;
        for (const auto& kv : actual)
            last = std::max(last, Json::ReadInt(kv.value().as_object(), "year", 0));
        QCOMPARE(last, int64_t(9999));

        // Reached without the dialog, the grid's split refuses the same.
        Fixture::InstallDocument(Fixture::Object(kDocument));
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        a1 = DataLayer::RowFind("actual", "a1");
        (*a1)["year"] = int64_t(9999);
        (*a1)["month"] = int64_t(12);
        (*a1)["day"] = int64_t(1);
        // The snapshot is taken after the in-place edits, so it shows a1 at December 9999. The
        // refused split must leave exactly this, and clean.
        const std::string edited = Json::WriteCompact(DataLayer::Persistence());
        SelectRows({"a1"});
        dialogs.Reset();
        // The grid's split is called directly, without the sheet. Starting from 9999-12, the
        // series would reach year 10000, so it is refused with the same message.
        m_grid->RowSplit(32, 5, true, false);
        QCOMPARE(dialogs.messages, QStringList({"Year: \"10000\" is not a whole number between 1 and 9999."}));
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), edited);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void spacerDoesNothing()
    {
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        // Neither item name triggers anything: no change, no message, no question.
        Press("ToolItem7");
        Press("ToolItem1");
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QVERIFY(ScriptedDialogs::Instance().questions.isEmpty());
    }

    void closingAsksOnlyWithUnsavedChanges()
    {
        // The dirty flag is cleared first, so closing has nothing to ask about.
        DataLayer::SetPersistenceDirty(false);
        m_window->close();
        Flush();
        QVERIFY(ScriptedDialogs::Instance().questions.isEmpty());
        QVERIFY(!OperationsWindow::Existing());
        // The next window starts again on "actual".
        OperationsWindow* w = OperationsWindow::Instance();
        QCOMPARE(w->MainSegmentedButton()->SelectedSegmentIndex(), 0);
        QCOMPARE(w->MainDataView()->Topic(), QStringLiteral("actual"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled"));
    }

    // Duplicate closes the window first: its unsaved-data question says the
    // copy takes the changes and the file keeps what it was saved with,
    // which is what happens. Cancel writes nothing; after a duplicate the
    // title names the copy, which is the file Save writes to.
    void duplicateCancelledWritesNothingAndTheTitleNamesTheCopy()
    {
        const QString dir = TestEnv::Home() + "/dup";
        QDir(dir).removeRecursively();
        // The document is written into a newly emptied folder, so the folder listing below can
        // show that Cancel created no copy.
        const QString path = Fixture::WriteFile(dir, "Plan.json", kDocument);
        QVERIFY(DataLayer::PersistenceOpen(path));
        m_window = OperationsWindow::Instance();
        App::SetMainWindowActivated(true);
        // Marking a1 as changed makes the document dirty. The marked row's "_lastSync": -1 is the
        // text the checks look for on disk.
        DataLayer::PersistenceMarkAsChanged(*DataLayer::RowFind("actual", "a1"));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        // No answer is queued, so the question is answered Cancel, as the trailing comment says.
        QVERIFY(m_window->HandleMenu("FileDuplicate")); // Cancel
        Flush();
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.questions[0].message, AppLocalization::kPERSISTENCEDIRTYMESSAGE());
        QCOMPARE(dialogs.questions[0].explanation,
                 QStringLiteral("If you continue by clicking \"OK\" the copy will hold all modifications; "
                                "\"Plan.json\" keeps the content it was last saved with."));
        // After Cancel, the folder still holds only Plan.json. The document stays dirty and still
        // points at the original path.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"Plan.json"}));
        QVERIFY(DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::PersistenceFolderItem(), path);

        // OK is queued for the second question. The questions list then grows to two.
        dialogs.askAnswers.enqueue(true); // OK
        QVERIFY(m_window->HandleMenu("FileDuplicate"));
        Flush();
        QCOMPARE(dialogs.questions.size(), 2);
        // After the duplicate, the document's file is the copy. The copy holds the marked change;
        // the original does not.
        const QString copy = DataLayer::PersistenceFolderItem();
        QVERIFY(copy != path);
        // As told: the copy holds the change, the file keeps what it had.
        QVERIFY(Fixture::ReadFile(copy).contains("\"_lastSync\": -1"));
        QVERIFY(!Fixture::ReadFile(path).contains("\"_lastSync\": -1"));
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(QFileInfo(copy).fileName().startsWith("Plan_"));
        QCOMPARE(OperationsWindow::Instance()->windowTitle(), QFileInfo(copy).fileName());
        // A new change is made after the duplicate, and Save writes it to the copy. The original
        // bytes stay exactly as they were read.
        DataLayer::PersistenceMarkAsChanged(*DataLayer::RowFind("actual", "a2"));
        const QByteArray original = Fixture::ReadFile(path);
        QVERIFY(DataLayer::PersistenceSave());
        QCOMPARE(Fixture::ReadFile(path), original);
        QVERIFY(Fixture::ReadFile(copy).contains("\"_lastSync\": -1"));
    }

    // A document without a file is duplicated as Save As saves it: nothing
    // is asked about the changes (none is lost), the window stays, and the
    // file chosen holds them; Cancel in the dialog keeps them in the window.
    void duplicateWithoutAFileSavesWhereTheUserChooses()
    {
        // After reset, the document has no file, which is the case this test covers.
        QVERIFY(DataLayer::PersistenceFolderItem().isEmpty());
        App::SetMainWindowActivated(true);
        DataLayer::PersistenceMarkAsChanged(*DataLayer::RowFind("actual", "a1"));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        // No save answer is queued, so the save dialog is cancelled. One save request is made, no
        // question is asked, and the same window stays open and dirty.
        QVERIFY(m_window->HandleMenu("FileDuplicate")); // the dialog cancelled
        Flush();
        QVERIFY(dialogs.questions.isEmpty());
        QCOMPARE(dialogs.saveRequests.size(), 1);
        QCOMPARE(OperationsWindow::Existing(), m_window);
        QVERIFY(m_window->isVisible());
        QVERIFY(DataLayer::PersistenceDirty());

        const QString dir = TestEnv::Home() + "/dup-new";
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        // The answer has no extension. The document's file becomes Fresh.json, and the window
        // title changes to match.
        dialogs.saveAnswers.enqueue(dir + "/Fresh");
        QVERIFY(m_window->HandleMenu("FileDuplicate"));
        Flush();
        QVERIFY(dialogs.questions.isEmpty());
        QCOMPARE(DataLayer::PersistenceFolderItem(), dir + "/Fresh.json");
        QVERIFY(Fixture::ReadFile(dir + "/Fresh.json").contains("\"_lastSync\": -1"));
        QCOMPARE(OperationsWindow::Existing(), m_window);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Fresh.json"));
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void busyScopesShowTheWaitCursor()
    {
        BusyCursor::InstallForDataLayer();
        QVERIFY(!QApplication::overrideCursor());
        {
            // The wait cursor appears with the outer scope. A nested scope must not leave an extra
            // override once both scopes end, as the check after the block shows.
            AppState::BusyScope outer;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            AppState::BusyScope inner;
        }
        QVERIFY(!QApplication::overrideCursor());
        Qt::CursorShape during = Qt::ArrowCursor;
        const QString path = Fixture::WriteFile(TestEnv::Home(), "busy.json", kDocument);
        // The busy hooks are replaced with ones that set the wait cursor and record its shape.
        // Opening a file must call the first hook, then the second, which restores the cursor and
        // leaves no override.
        AppState::InstallBusyHooks({[&] {
                                        QApplication::setOverrideCursor(Qt::WaitCursor);
                                        during = QApplication::overrideCursor()->shape();
                                    },
                                    [] { QApplication::restoreOverrideCursor(); }});
        QVERIFY(DataLayer::PersistenceOpen(path));
        QCOMPARE(during, Qt::WaitCursor);
        QVERIFY(!QApplication::overrideCursor());
        // The hooks are cleared so no later code calls lambdas that capture this test's local
        // variable during.
        AppState::InstallBusyHooks({});
    }
};

QM_TEST_MAIN(TestMainwindowToolbar)
#include "test_mainwindow_toolbar.moc"
