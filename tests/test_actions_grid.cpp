// The actions grid of the selected row: setting and clearing the row, the
// refill with its filters and order, edits of the four cells and their
// change marks, adding (with Return) and deleting actions, expiry, the
// typed due dates, and applying a template through the templates dialog.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "shell/SegmentedButton.h"
#include "actions/TemplatesWindow.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"
#include "data/QuillmontRows.h"
#include "data/QuillmontTemplates.h"
#include "data/Utils.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace {

const char* kDoc =
    "{\"actual\":{"
    "\"r1\":{\"number\":0,\"date\":1700000000.0,\"account\":\"Rent\",\"amount\":10,\"_lastSync\":5,\"actions\":["
    "{\"completed\":false,\"dueon\":4000000000.0,\"owner\":\"ANNA\",\"description\":\"late one\"},"
    "{\"completed\":true,\"dueon\":1000000000.0,\"owner\":\"BRUNO\",\"description\":\"done\"},"
    "{\"completed\":false,\"dueon\":1100000000.0,\"owner\":\"CARLA\",\"description\":\"call anna\",\"system\":true}]},"
    "\"r2\":{\"number\":1,\"date\":1700000000.0,\"account\":\"Fees\",\"amount\":5,\"_lastSync\":5}},"
    "\"order\":{},\"prospect\":{},\"budget\":{},\"_templates\":[]}";

Json::object& RowR1() { return *Quillmont::RowGetFromTopicWithId("actual", "r1"); }
Json::array& Actions(const char* row) { return Quillmont::RowGetFromTopicWithId("actual", row)->at("actions").as_array(); }

// The owners shown by the list, in list order.
QStringList Owners(const ActionsDataViewContainer& grid)
{
    QStringList out;
    const QAbstractItemModel* m = grid.DataViewListBox()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 2).data().toString();
    return out;
}

// Clears the change marks so the next mark can be seen.
void Unmark(const char* row)
{
    Json::object& r = *Quillmont::RowGetFromTopicWithId("actual", row);
    r["_lastSync"] = 5;
    DataLayer::SetDataChangedLocallyCount(0);
    DataLayer::SetPersistenceDirty(false);
}
bool Marked(const char* row)
{
    return Json::ReadDouble(*Quillmont::RowGetFromTopicWithId("actual", row), "_lastSync", 0) == -1.0
           && DataLayer::DataChangedLocallyCount() == 1 && DataLayer::PersistenceDirty();
}

} // namespace

class TestActionsGrid : public QObject {
    Q_OBJECT
    std::unique_ptr<ActionsDataViewContainer> grid;

private Q_SLOTS:
    void init()
    {
        Fixture::ResetCore();
        DataLayer::PersistenceReplace(Fixture::Object(kDoc));
        Unmark("r1");
        grid = std::make_unique<ActionsDataViewContainer>();
        TemplatesWindow::SetModalRunner(nullptr);
    }
    void cleanup()
    {
        grid.reset();
        TemplatesWindow::DestroyForTests();
        TemplatesWindow::SetModalRunner(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    void setAndUnsetRow()
    {
        // At creation: no row, the controls off, the four columns registered.
        QVERIFY(!grid->ActionAddButton()->isEnabled() && !grid->TemplatesOpenButton()->isEnabled());
        QCOMPARE(grid->ColumnFieldNameAt(1), QStringLiteral("dueon"));
        QCOMPARE(grid->ColumnFieldNameAt(3), QStringLiteral("description"));
        QVERIFY(grid->ColumnIsWritableAt(0) && !grid->ColumnIsWritableAt(4));

        // Listed by due time, earliest first; a system action too.
        grid->RowSet("actual", "r1");
        QCOMPARE(Owners(*grid), QStringList({"BRUNO", "CARLA", "ANNA"}));
        QVERIFY(grid->ActionDeleteButton()->isEnabled() && grid->FreeTextSearchField()->isEnabled());
        const QAbstractItemModel* m = grid->DataViewListBox()->model();
        QCOMPARE(m->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->index(0, 1).data().toString(), Utils::DateFormatShort(1000000000.0));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Due on"));

        // A row without "actions" shows none and is left as it is: looking
        // is not editing. Its first action brings the list.
        grid->RowSet("actual", "r2");
        QVERIFY(!Quillmont::RowGetFromTopicWithId("actual", "r2")->contains("actions"));
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(grid->ActionAddButton()->isEnabled());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QVERIFY(!DataLayer::PersistenceDirty());
        grid->RowInsertNew();
        QCOMPARE(Actions("r2").size(), std::size_t(1));
        QCOMPARE(m->rowCount(), 1);

        // An unknown row shows nothing (not the row before it) and allows no edit.
        grid->RowSet("actual", "r1");
        grid->RowSet("actual", "nope");
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(!grid->ActionAddButton()->isEnabled());
        grid->RowInsertNew();
        QCOMPARE(Actions("r1").size(), std::size_t(3));

        grid->RowUnset();
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(!grid->CompletedFilterSegmentedButton()->isEnabled());
    }

    void filtersAndDeferredRefill()
    {
        grid->RowSet("actual", "r1");
        grid->CompletedFilterSegmentedButton()->Press(0);
        QVERIFY(grid->SearchPending());
        QTRY_VERIFY(!grid->SearchPending());
        QCOMPARE(Owners(*grid), QStringList({"BRUNO"}));
        grid->CompletedFilterSegmentedButton()->Press(1);
        grid->DataViewListBoxRowsPresent();
        QCOMPARE(Owners(*grid), QStringList({"CARLA", "ANNA"}));
        // A text found in one owner and in another's description keeps both.
        grid->CompletedFilterSegmentedButton()->Press(2);
        grid->FreeTextSearchField()->setText(QStringLiteral("anna"));
        grid->DataViewListBoxRowsPresent();
        QCOMPARE(Owners(*grid), QStringList({"CARLA", "ANNA"}));
        // The filters stay in force for the next row.
        grid->RowUnset();
        grid->RowSet("actual", "r1");
        QCOMPARE(Owners(*grid), QStringList({"CARLA", "ANNA"}));
    }

    void editsMarkTheRow()
    {
        grid->RowSet("actual", "r1");
        QAbstractItemModel* m = grid->DataViewListBox()->model();
        const int anna = 2; // list row of the action at index 0

        // The row has no revision yet: its first edit names the version it
        // was made on.
        QVERIFY(!Json::Find(RowR1(), "_rev"));
        const std::string base = "0-" + RowVersion::Digest(RowR1());

        // Owner: trimmed, upper case; the same owner in lower case is no change.
        m->setData(m->index(anna, 2), QStringLiteral("  dario "), Qt::EditRole);
        QCOMPARE(Json::ReadString(Actions("r1")[0].as_object(), "owner"), QStringLiteral("DARIO"));
        QVERIFY(Marked("r1"));
        QCOMPARE(Json::ReadString(RowR1(), "_rev"), QString::fromStdString(base));
        Unmark("r1");
        m->setData(m->index(anna, 2), QStringLiteral("dario"), Qt::EditRole);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QVERIFY(!DataLayer::PersistenceDirty());

        // Description as typed, blanks included.
        m->setData(m->index(anna, 3), QStringLiteral(" new text "), Qt::EditRole);
        QCOMPARE(Json::ReadString(Actions("r1")[0].as_object(), "description"), QStringLiteral(" new text "));
        QVERIFY(Marked("r1"));

        // Completed through the check box; the same state again is no change.
        Unmark("r1");
        m->setData(m->index(anna, 0), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(Json::ReadBool(Actions("r1")[0].as_object(), "completed", false), true);
        QVERIFY(Marked("r1"));
        Unmark("r1");
        m->setData(m->index(anna, 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(!DataLayer::PersistenceDirty());
        // The row stays where it is until the next refill.
        QCOMPARE(m->index(anna, 2).data().toString(), QStringLiteral("DARIO"));

        // Due date: typed in the locale's short form (two-digit year: the
        // nearest century), stored and marked; the date as shown again is
        // no change, its time of day stays.
        const QString text = QLocale().toString(QDate(2031, 5, 17), QLocale::ShortFormat);
        m->setData(m->index(anna, 1), text, Qt::EditRole);
        double due = Json::ReadDouble(Actions("r1")[0].as_object(), "dueon", 0);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(due)).date(), QDate(2031, 5, 17));
        QVERIFY(Marked("r1"));
        // (Changed under the list, as a sync does: the list is filled again.)
        Actions("r1")[0].as_object()["dueon"] = due + 3600.0 * 9.5;
        due = due + 3600.0 * 9.5;
        grid->DataViewListBoxRowsPresent();
        Unmark("r1");
        QCOMPARE(m->index(anna, 1).data().toString(), Utils::DateShow(QDate(2031, 5, 17)));
        m->setData(m->index(anna, 1), Utils::DateShow(QDate(2031, 5, 17)), Qt::EditRole);
        QCOMPARE(Json::ReadDouble(Actions("r1")[0].as_object(), "dueon", 0), due);
        QVERIFY(!DataLayer::PersistenceDirty());

        // A date that does not parse: a message, the old value, no mark.
        ScriptedDialogs::Instance().messages.clear();
        m->setData(m->index(anna, 1), QStringLiteral("soon"), Qt::EditRole);
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages[0].startsWith("\"soon\" is not a valid date"));
        QCOMPARE(Json::ReadDouble(Actions("r1")[0].as_object(), "dueon", 0), due);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadDouble(RowR1(), "_lastSync", 0), 5.0);

        // A list row whose action has gone is ignored.
        Actions("r1").clear();
        Unmark("r1");
        m->setData(m->index(anna, 3), QStringLiteral("x"), Qt::EditRole);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // The row changed under the list (another version taken by a sync, an
    // action added before the others): every write finds its action by what
    // it is, never by where it stood; an action that is no longer there (or
    // no longer the same) takes nothing, and the list shows the row as it is.
    void writesFindTheirActionByIdentity_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("description") << "description";
        QTest::newRow("owner") << "owner";
        QTest::newRow("completed") << "completed";
        QTest::newRow("due date") << "due date";
        QTest::newRow("delete") << "delete";
    }
    void writesFindTheirActionByIdentity()
    {
        QFETCH(QString, write);
        grid->RowSet("actual", "r1");
        QAbstractItemModel* m = grid->DataViewListBox()->model();
        const int anna = 2; // ANNA, index 0 of the row's actions
        QCOMPARE(m->index(anna, 2).data().toString(), QStringLiteral("ANNA"));
        // Another version of the row: an action of another device first.
        Json::array actions = Actions("r1");
        actions.insert(actions.begin(), Fixture::Object(R"({"completed":false,"dueon":1200000000.0,)"
                                                        R"("owner":"EVE","description":"added elsewhere"})"));
        RowR1()["actions"] = actions;
        const QString eve = QString::fromStdString(Json::WriteCompact(Actions("r1")[0].as_object()));
        auto apply = [&] {
            if (write == "description")
                m->setData(m->index(anna, 3), QStringLiteral("edited"), Qt::EditRole);
            else if (write == "owner")
                m->setData(m->index(anna, 2), QStringLiteral("dario"), Qt::EditRole);
            else if (write == "completed")
                m->setData(m->index(anna, 0), Qt::Checked, Qt::CheckStateRole);
            else if (write == "due date")
                m->setData(m->index(anna, 1), Utils::DateShow(QDate(2031, 5, 17)), Qt::EditRole);
            else {
                grid->DataViewListBox()->selectRow(anna);
                grid->SeletectedRowsDelete();
            }
        };
        apply();
        // EVE's action is untouched; ANNA's (now at index 1) took the write.
        QCOMPARE(QString::fromStdString(Json::WriteCompact(Actions("r1")[0].as_object())), eve);
        if (write == "delete") {
            QCOMPARE(Actions("r1").size(), std::size_t(3));
            for (const Json::value& a : Actions("r1"))
                QVERIFY(Json::ReadString(a.as_object(), "owner") != QLatin1String("ANNA"));
            return;
        }
        const Json::object& annas = Actions("r1")[1].as_object();
        QCOMPARE(Json::ReadString(annas, "owner"), write == "owner" ? QStringLiteral("DARIO") : QStringLiteral("ANNA"));
        if (write == "description")
            QCOMPARE(Json::ReadString(annas, "description"), QStringLiteral("edited"));
        if (write == "completed")
            QVERIFY(Json::ReadBool(annas, "completed", false));
        QVERIFY(Marked("r1"));
        // The list row knows its action by what it holds now: a second write
        // finds it again.
        Unmark("r1");
        m->setData(m->index(anna, 3), QStringLiteral("again"), Qt::EditRole);
        QCOMPARE(Json::ReadString(Actions("r1")[1].as_object(), "description"), QStringLiteral("again"));

        // Changed elsewhere meanwhile: it is not the action the line showed.
        Unmark("r1");
        const std::string whole = Json::WriteCompact(RowR1());
        Actions("r1")[1].as_object()["description"] = "changed on another device";
        const std::string changed = Json::WriteCompact(RowR1());
        const qsizetype told = ScriptedDialogs::Instance().messages.size();
        m->setData(m->index(anna, 3), QStringLiteral("lost?"), Qt::EditRole);
        QCOMPARE(Json::WriteCompact(RowR1()), changed);
        // The text could not be stored: the user is told, not left to guess.
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), told + 1);
        QVERIFY(ScriptedDialogs::Instance().messages.last().contains("\"lost?\" was not stored"));
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(grid->SearchPending()); // the list shows the row as it is now
        QVERIFY(whole != changed);
    }

    void dueDateParsing()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Two-digit years take the nearest century, not 19yy.
        std::optional<double> d = ActionsDataViewContainer::ParseDueDate(QStringLiteral("3/15/24"));
        QVERIFY(d);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(*d * 1000)).date(), QDate(2024, 3, 15));
        d = ActionsDataViewContainer::ParseDueDate(QStringLiteral("2030-01-02"));
        QVERIFY(d);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(*d * 1000)).date(), QDate(2030, 1, 2));
        QString error;
        QVERIFY(!ActionsDataViewContainer::ParseDueDate(QStringLiteral("13/45/24"), &error));
        QVERIFY(!error.isEmpty());
    }

    void expiry_data()
    {
        QTest::addColumn<double>("dueon");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("expired");
        QTest::newRow("past, open") << 99.0 << false << true;
        QTest::newRow("now") << 100.0 << false << false;
        QTest::newRow("past, completed") << 99.0 << true << false;
        QTest::newRow("future") << 101.0 << false << false;
    }
    void expiry()
    {
        QFETCH(double, dueon);
        QFETCH(bool, completed);
        QFETCH(bool, expired);
        Json::object a;
        a["completed"] = completed;
        a["dueon"] = dueon;
        QCOMPARE(ActionsDataViewContainer::ActionIsExpired(a, 100.0), expired);
        QVERIFY(!ActionsDataViewContainer::ActionIsExpired(Json::object(), 100.0));
    }

    void expiredRowsAreRed()
    {
        grid->RowSet("actual", "r1");
        const QAbstractItemModel* m = grid->DataViewListBox()->model();
        // CARLA: past and open; BRUNO: past but completed; ANNA: future.
        QCOMPARE(m->index(1, 3).data(Qt::ForegroundRole).value<QColor>().name(), QStringLiteral("#ff0000"));
        QVERIFY(!m->index(0, 3).data(Qt::ForegroundRole).isValid());
        QVERIFY(!m->index(2, 3).data(Qt::ForegroundRole).isValid());
    }

    void addActions()
    {
        grid->RowSet("actual", "r1");
        grid->CompletedFilterSegmentedButton()->Press(0); // completed only
        grid->DataViewListBoxRowsPresent();
        QCOMPARE(Owners(*grid), QStringList({"BRUNO"}));

        // The new action is listed last despite the filter, unmarked; the
        // row notes the version it held before, so that the empty action is
        // no new version of it.
        const double before = Utils::Now();
        QVERIFY(!Json::Find(RowR1(), "_rev"));
        const std::string base = "0-" + RowVersion::Digest(RowR1());
        grid->ActionAddButton()->click();
        QCOMPARE(Json::ReadString(RowR1(), "_rev"), QString::fromStdString(base));
        QCOMPARE(Actions("r1").size(), std::size_t(4));
        const Json::object& added = Actions("r1")[3].as_object();
        QCOMPARE(Json::ReadBool(added, "completed", true), false);
        QVERIFY(Json::ReadDouble(added, "dueon", 0) >= before);
        QCOMPARE(Json::ReadString(added, "owner", "x"), QString());
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 2);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadDouble(RowR1(), "_lastSync", 0), 5.0);
        // The next refill lists every action; the ones after it (a sync's)
        // keep the new action listed while it is being entered; the
        // filters' own refill filters it.
        grid->DataViewListBoxRowsPresent();
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 4);
        grid->DataViewListBoxRowsPresent();
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 2);
        grid->DataViewListBoxRowsPresent();
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 2);
        grid->CompletedFilterSegmentedButton()->Press(0);
        QTRY_COMPARE(grid->DataViewListBox()->model()->rowCount(), 1);

        // Return in the due date of the last row adds one; in the
        // description moves back to the due date and adds none; Tab never
        // adds and never reaches the check box.
        grid->CompletedFilterSegmentedButton()->Press(2);
        grid->DataViewListBoxRowsPresent();
        const int last = grid->DataViewListBox()->model()->rowCount() - 1;
        QVERIFY(grid->DataViewListBox_CellKeyDown(last, 3, 13));
        QCOMPARE(Actions("r1").size(), std::size_t(4));
        QVERIFY(grid->DataViewListBox_CellKeyDown(last, 3, 9));
        QVERIFY(grid->DataViewListBox_CellKeyDown(0, 1, 13));
        QCOMPARE(Actions("r1").size(), std::size_t(4));
        QVERIFY(grid->DataViewListBox_CellKeyDown(last, 2, 13));
        QCOMPARE(Actions("r1").size(), std::size_t(5));
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 5);
        QVERIFY(!grid->DataViewListBox_CellKeyDown(0, 1, 3));
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void typingInACellEditor()
    {
        grid->resize(900, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->RowSet("actual", "r1");
        QTableView* list = grid->DataViewListBox();
        QAbstractItemModel* m = list->model();
        // The last row's owner: typed text is committed by Return, which
        // adds an action and moves the edit down. The keypad's Enter is
        // not Return: it adds nothing, moves nothing and the edit goes on.
        const int last = m->rowCount() - 1;
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        list->setCurrentIndex(m->index(last, 2));
        list->edit(m->index(last, 2));
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("eva"));
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        QCOMPARE(Fixture::OpenEditor(list), editor);
        QCOMPARE(editor->text(), QStringLiteral("eva"));
        QCOMPARE(list->currentIndex(), m->index(last, 2));
        QCOMPARE(m->rowCount(), last + 1);
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(Json::ReadString(Actions("r1")[0].as_object(), "owner"), QStringLiteral("EVA"));
        QCOMPARE(Actions("r1").size(), std::size_t(4));
        QTRY_COMPARE(list->currentIndex(), m->index(last + 1, 2));
        QTRY_VERIFY(list->viewport()->findChild<QLineEdit*>() && list->viewport()->findChild<QLineEdit*>()->isVisible());
        // Tab in the description goes back to the due date of the same row.
        QLineEdit* next = list->viewport()->findChild<QLineEdit*>();
        QTest::keyClick(next, Qt::Key_Tab);
        QTRY_COMPARE(list->currentIndex(), m->index(last + 1, 3));
    }

    // Entering and leaving each cell through its editor (Tab, Return,
    // Escape, a click elsewhere) without typing writes and marks nothing.
    void lookingAtCellsWritesNothing()
    {
        grid->resize(900, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        Actions("r1")[0].as_object()["description"] = " trailing blank ";
        Actions("r1")[0].as_object()["dueon"] = 4000000000.25;
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        grid->RowSet("actual", "r1");
        QTableView* list = grid->DataViewListBox();
        QAbstractItemModel* m = list->model();
        for (int column = 1; column <= 3; ++column) {
            for (int key : {int(Qt::Key_Escape), int(Qt::Key_Tab), int(Qt::Key_Return)}) {
                // Not in the last row: Return there would add an action.
                list->setCurrentIndex(m->index(0, column));
                list->edit(m->index(0, column));
                QLineEdit* editor = Fixture::OpenEditor(list);
                QVERIFY(editor);
                QTest::keyClick(editor, Qt::Key(key));
                QCoreApplication::processEvents();
                list->setFocus();
            }
        }
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
    }

    void deleteActions()
    {
        grid->RowSet("actual", "r1");
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        // Nothing selected: a message, no question.
        grid->ActionDeleteButton()->click();
        QCOMPARE(dialogs.messages.last(), QStringLiteral("You must select one or more rows"));
        QVERIFY(dialogs.questions.isEmpty());

        grid->DataViewListBox()->selectRow(2); // ANNA, index 0
        dialogs.askAnswers.enqueue(false);
        grid->ActionDeleteButton()->click();
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.questions[0].actionCaption, QStringLiteral("Delete"));
        QCOMPARE(dialogs.questions[0].message, QStringLiteral("Do you want to delete selected row(s) ?"));
        QCOMPARE(Actions("r1").size(), std::size_t(3));

        dialogs.askAnswers.enqueue(true);
        grid->ActionDeleteButton()->click();
        QCOMPARE(Actions("r1").size(), std::size_t(2));
        QCOMPARE(Owners(*grid), QStringList({"BRUNO", "CARLA"}));
        // The deletion marks the row: it reaches the file and the next sync.
        QVERIFY(Marked("r1"));
        QVERIFY(DataLayer::PersistenceDirty());
        Unmark("r1");

        // Deleting the only action leaves an empty array.
        Actions("r1").erase(Actions("r1").begin());
        grid->DataViewListBoxRowsPresent();
        grid->DataViewListBox()->selectRow(0);
        dialogs.askAnswers.enqueue(true);
        grid->ActionDeleteButton()->click();
        QVERIFY(Actions("r1").empty());
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 0);
    }

    void applyTemplate()
    {
        Json::object t = Fixture::Object(
            "{\"id\":\"t1\",\"name\":\"Rent\",\"elements\":[{\"day\":2,\"owner\":\"EVA\",\"description\":\"pay\"},"
            "{\"day\":1.0,\"owner\":\"FRED\",\"description\":\"check\"}]}");
        Quillmont::TemplatesGet().emplace_back(std::move(t));
        grid->RowSet("actual", "r1");

        // Closed without a choice: nothing changes.
        int shown = 0;
        TemplatesWindow::SetModalRunner([&](TemplatesWindow* w) {
            ++shown;
            w->Button1()->click();
        });
        grid->TemplatesOpenButton()->click();
        QCOMPARE(shown, 1);
        QCOMPARE(Actions("r1").size(), std::size_t(3));

        // Use: the template's actions follow the existing ones.
        TemplatesWindow::SetModalRunner([&](TemplatesWindow* w) {
            ++shown;
            QCOMPARE(w->TemplateContainer1()->TemplateIdAt(0), QStringLiteral("t1"));
            w->TemplateContainer1()->TemplateUseThisButton()->click();
            QVERIFY(w->isHidden());
        });
        grid->TemplatesOpenButton()->click();
        QCOMPARE(shown, 2);
        QCOMPARE(Actions("r1").size(), std::size_t(5));
        QCOMPARE(Json::ReadString(Actions("r1")[3].as_object(), "owner"), QStringLiteral("EVA"));
        QCOMPARE(grid->DataViewListBox()->model()->rowCount(), 5);

        // A later opening closed with Close applies nothing, even though a
        // template was chosen before.
        TemplatesWindow::SetModalRunner([&](TemplatesWindow* w) { w->Button1()->click(); });
        grid->TemplatesOpenButton()->click();
        QCOMPARE(Actions("r1").size(), std::size_t(5));
    }
};

QM_TEST_MAIN(TestActionsGrid)
#include "test_actions_grid.moc"
