// The actions overview: its query over a fixture document (filters, next
// actions, owners' sums, tags), the line colours and sums, and the window
// (opening, owner selection, "Show all", deferred query, completing an
// action, jump to the row, CSV export).
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "grid/MainDataViewContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "actions/ActionsOverviewModels.h"
#include "actions/ActionsOverviewQuery.h"
#include "shell/SegmentedButton.h"
#include "actions/ActionsWindow.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/Utils.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace ActionsOverview;

namespace {

constexpr double kNow = 2500000000.0; // between the fixture's past and future times

void LoadFixture()
{
    Fixture::ResetCore();
    Fixture::InstallDocument(Fixture::Load("actions_overview.json"));
}

QStringList Keys(const std::vector<Line>& lines)
{
    QStringList out;
    for (const Line& l : lines)
        out << QString::fromStdString(l.topic + "/" + l.rowid + "/") + QString::number(l.action);
    return out;
}

QString OwnerSums(const std::vector<OwnerLine>& owners)
{
    QStringList out;
    for (const OwnerLine& o : owners)
        out << o.owner + "=" + QString::number(o.amount, 'f', 2);
    return out.join(',');
}

const Json::object& Action(std::string_view topic, std::string_view row, std::size_t i)
{
    return Quillmont::RowGetFromTopicWithId(topic, row)->at("actions").as_array().at(i).as_object();
}

void CloseOverview()
{
    if (ActionsWindow* w = ActionsWindow::Existing())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestActionsOverview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { LoadFixture(); }
    void cleanup()
    {
        CloseOverview();
        ActionsWindow::SetShowRowHandler(nullptr);
    }

    void queryFilters_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("due");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<QStringList>("expected");

        const QStringList all = {"actual/r1/0", "actual/r1/1", "actual/r1/2", "actual/r3/3", "order/o1/0", "order/o1/1"};
        // Converted rows, rows without actions and system actions never show.
        QTest::newRow("no filter") << 0 << 2 << 2 << 2 << QString() << QStringList() << all;
        QTest::newRow("topic order") << 2 << 2 << 2 << 2 << QString() << QStringList()
                                     << QStringList{"order/o1/0", "order/o1/1"};
        QTest::newRow("topic budget") << 4 << 2 << 2 << 2 << QString() << QStringList() << QStringList();
        QTest::newRow("completed yes") << 0 << 0 << 2 << 2 << QString() << QStringList() << QStringList{"actual/r1/1"};
        QTest::newRow("completed no") << 0 << 1 << 2 << 2 << QString() << QStringList()
                                      << QStringList{"actual/r1/0", "actual/r1/2", "actual/r3/3", "order/o1/0", "order/o1/1"};
        QTest::newRow("due yes") << 0 << 2 << 0 << 2 << QString() << QStringList()
                                 << QStringList{"actual/r1/1", "actual/r1/2", "actual/r3/3"};
        QTest::newRow("due no") << 0 << 2 << 1 << 2 << QString() << QStringList()
                                << QStringList{"actual/r1/0", "order/o1/0", "order/o1/1"};
        // 0.40 counts as Out; "900" stored as text reads as 900.
        QTest::newRow("in") << 0 << 2 << 2 << 0 << QString() << QStringList()
                            << QStringList{"actual/r1/0", "actual/r1/1", "actual/r1/2", "order/o1/0", "order/o1/1"};
        QTest::newRow("out") << 0 << 2 << 2 << 1 << QString() << QStringList() << QStringList{"actual/r3/3"};
        // "lab" hits the account Laboratory and the description "Lab test".
        QTest::newRow("search lab") << 0 << 2 << 2 << 2 << QStringLiteral("lab") << QStringList()
                                    << QStringList{"actual/r1/0", "actual/r1/1", "actual/r1/2", "order/o1/0"};
        QTest::newRow("search owner") << 0 << 2 << 2 << 2 << QStringLiteral("DAR") << QStringList()
                                      << QStringList{"actual/r3/3"};
        QTest::newRow("search blank") << 0 << 2 << 2 << 2 << QStringLiteral(" ") << QStringList()
                                      << QStringList{"order/o1/0"};
        QTest::newRow("owner bruno") << 0 << 2 << 2 << 2 << QString() << QStringList{"BRUNO"}
                                     << QStringList{"actual/r1/2", "order/o1/0"};
        QTest::newRow("owners anna+dario") << 0 << 1 << 2 << 2 << QString() << QStringList{"ANNA", "DARIO"}
                                           << QStringList{"actual/r1/0", "actual/r3/3", "order/o1/1"};
    }
    void queryFilters()
    {
        QFETCH(int, topic);
        QFETCH(int, completed);
        QFETCH(int, due);
        QFETCH(int, direction);
        QFETCH(QString, search);
        QFETCH(QStringList, owners);
        QFETCH(QStringList, expected);
        Filters f;
        f.topic = topic;
        f.completed = completed;
        f.due = due;
        f.direction = direction;
        f.search = search;
        f.selectedOwners = owners;
        const Result r = Run(DataLayer::Persistence(), f, kNow);
        QCOMPARE(Keys(r.lines), expected);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void queryLinesAndOwners()
    {
        const Result r = Run(DataLayer::Persistence(), Filters(), kNow);
        QCOMPARE(r.lines.size(), std::size_t(6));
        const Line& first = r.lines.front();
        QCOMPARE(first.cells[ColTopic], QStringLiteral("Actual"));
        QCOMPARE(first.cells[ColOwner], QStringLiteral("ANNA"));
        QCOMPARE(first.cells[ColYMD], QStringLiteral("2023-04-07"));
        QCOMPARE(first.cells[ColAccount], QStringLiteral("Laboratory"));
        QCOMPARE(first.cells[ColAmount], Fixture::Num("1,000.00"));
        QCOMPARE(first.cells[ColDueOn], Utils::DateFormatShort(4000000000.0));
        QCOMPARE(r.lines[4].cells[ColTopic], QStringLiteral("Orders"));
        QCOMPARE(r.lines[4].amount, 900.0);
        // The tag's action index counts the actions the filters skipped.
        QCOMPARE(r.lines[3].action, 3);
        // The owner stays in lower case in the data.
        QCOMPARE(Json::ReadString(Action("actual", "r1", 0), "owner"), QStringLiteral("anna"));
        // A row counts once per owner; a row with two owners counts for both.
        QCOMPARE(OwnerSums(r.owners), QStringLiteral("ANNA=1900.00,BRUNO=1900.00,DARIO=0.40"));

        // An empty document lists nothing.
        Json::object empty;
        const Result none = Run(empty, Filters(), kNow);
        QVERIFY(none.lines.empty() && none.owners.empty());
    }

    // Each row's next action is its open action due first; finding it writes
    // nothing into the document (marks stored by earlier versions stay).
    void queryNextActions()
    {
        const int64_t changed = DataLayer::DataChangedLocallyCount();
        Quillmont::RowGetFromTopicWithId("order", "o1")->at("actions").as_array()[1].as_object()["nextaction"] = true;
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        Filters f;
        f.nextOnly = true;
        Result r = Run(DataLayer::Persistence(), f, kNow);
        // r1: the earliest open action; r3: the system action is its next one
        // and is then dropped; o1: of two due at the same second, the first
        // (whatever an old stored mark says).
        QCOMPARE(Keys(r.lines), QStringList({"actual/r1/2", "order/o1/0"}));
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changed);
        QVERIFY(!DataLayer::PersistenceDirty());

        // Next actions together with "completed" lists nothing.
        f.completed = 0;
        QVERIFY(Run(DataLayer::Persistence(), f, kNow).lines.empty());

        // Completing the next action makes the following one next.
        Quillmont::RowGetFromTopicWithId("actual", "r1")->at("actions").as_array()[2].as_object()["completed"] = true;
        f.completed = 2;
        r = Run(DataLayer::Persistence(), f, kNow);
        QVERIFY(!Keys(r.lines).contains(QStringLiteral("actual/r1/2")));
        f.nextOnly = false;
        QVERIFY(Run(DataLayer::Persistence(), f, kNow).lines.size() > r.lines.size());
    }

    void dueBoundaryAndDirection_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("in");
        QTest::newRow("0") << 0.0 << false;
        QTest::newRow("-0.40") << -0.4 << false;
        QTest::newRow("0.40") << 0.4 << false;
        QTest::newRow("1.00") << 1.0 << true;
        QTest::newRow("huge") << 1e300 << true;
    }
    void dueBoundaryAndDirection()
    {
        QFETCH(double, amount);
        QFETCH(bool, in);
        Json::object doc = Fixture::Object(
            "{\"actual\":{\"x\":{\"amount\":0,\"date\":0,\"actions\":[{\"completed\":false,\"dueon\":100,\"owner\":\"a\","
            "\"description\":\"\"}]}}}");
        doc["actual"].as_object()["x"].as_object()["amount"] = amount;
        Filters f;
        f.direction = 0;
        QCOMPARE(Run(doc, f, 100).lines.size(), std::size_t(in ? 1 : 0));
        f.direction = 1;
        QCOMPARE(Run(doc, f, 100).lines.size(), std::size_t(in ? 0 : 1));
        // Due exactly now: due "Yes" keeps it, "No" drops it.
        f.direction = 2;
        f.due = 0;
        QCOMPARE(Run(doc, f, 100).lines.size(), std::size_t(1));
        f.due = 1;
        QCOMPARE(Run(doc, f, 100).lines.size(), std::size_t(0));
    }

    void damagedRowsAreSkipped()
    {
        Json::object doc = Fixture::Object(
            "{\"actual\":{\"a\":{\"actions\":[1,\"x\",{\"completed\":\"yes\"}]},\"b\":{\"actions\":{}},\"c\":7},"
            "\"order\":[],\"_x\":{\"r\":{\"actions\":[{}]}}}");
        Filters f;
        f.nextOnly = true;
        const Result r = Run(doc, f, kNow);
        QCOMPARE(Keys(r.lines), QStringList({"actual/a/2"}));
    }

    void colours_data()
    {
        QTest::addColumn<double>("dueon");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<double>("date");
        QTest::addColumn<QString>("colour");
        QTest::newRow("overdue, past row") << 1.0 << false << 1.0 << "#ff0000";
        QTest::newRow("completed, past row") << 1.0 << true << 1.0 << "#ff8000";
        QTest::newRow("not due, past row") << 9e9 << false << 1.0 << "#ff8000";
        QTest::newRow("future") << 9e9 << false << 9e9 << "";
        QTest::newRow("overdue, future row") << 1.0 << false << 9e9 << "#ff0000";
    }
    void colours()
    {
        QFETCH(double, dueon);
        QFETCH(bool, completed);
        QFETCH(double, date);
        QFETCH(QString, colour);
        Line l;
        l.dueon = dueon;
        l.completed = completed;
        l.date = date;
        const QColor c = LineTextColour(l, kNow);
        QCOMPARE(c.isValid() ? c.name() : QString(), colour);
    }

    void sumsAndSorting()
    {
        const Result r = Run(DataLayer::Persistence(), Filters(), kNow);
        // Lines 0-2 are of r1 (1000), 3 of r3 (0.4), 4-5 of o1 (900).
        QCOMPARE(AmountSum(r.lines, {}).Value(), 1900.4);
        QCOMPARE(AmountSum(r.lines, {4}).Value(), 1900.4);
        QCOMPARE(AmountSum(r.lines, {0, 2}).Value(), 1000.0);
        QCOMPARE(AmountSum(r.lines, {0, 5}).Value(), 1900.0);

        Line a, b, c;
        a.amount = -50;
        a.cells[ColAmount] = Utils::AmountText(-50);
        b.amount = 900;
        b.cells[ColAmount] = Utils::AmountText(900);
        c.amount = 1000;
        c.cells[ColAmount] = Utils::AmountText(1000);
        QCOMPARE(c.cells[ColAmount], Fixture::Num("1,000.00"));
        QCOMPARE(a.cells[ColAmount], Fixture::Num("-50.00"));
        QVERIFY(CompareLines(a, b, ColAmount) < 0 && CompareLines(b, c, ColAmount) < 0);
        // As texts "1,000.00" would come before "900.00".
        QVERIFY(CompareLines(c, b, ColReference) == 0);
        QCOMPARE(Utils::AmountText(-1234567.891), Fixture::Num("-1,234,567.89"));
        QCOMPARE(Utils::AmountText(0), Fixture::Num("0.00"));
    }

    // ------------------------------------------------------------ window

    void windowOpensWithDefaults()
    {
        DataLayer::PersistenceReplace(Json::object());
        ActionsWindow* w = ActionsWindow::Instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Operations"));
        QCOMPARE(w->LinesModel()->rowCount(), 0);
        QCOMPARE(w->OwnerLinesModel()->rowCount(), 0);
        QCOMPARE(w->AmountSum()->text(), Fixture::Num("0.00"));
        QVERIFY(w->OperationsListBox()->isVisible() && w->OwnersListBox()->isVisible());
        QVERIFY(!w->ShowConnectedRowButton()->isEnabled());
        QCOMPARE(w->TopicFilterSegmentedButton()->SelectedSegmentIndex(), 0);
        QCOMPARE(w->CompletedYesNoAllFilterSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->DirectionInOutAllFilterSegmentedButton()->Segment(0)->text(), QStringLiteral("In"));
        QStringList headers;
        for (int c = 0; c < ColumnCount; ++c)
            headers << w->LinesModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, QStringList({"Topic", "Completed", "Due on", "Owner", "Description", "YMD", "Account",
                                       "Reference", "Tr. ID", "Date", "Amount"}));
    }

    void windowListsSortedAndOwnerSelection()
    {
        ActionsWindow* w = ActionsWindow::Instance();
        OverviewLinesModel* lines = w->LinesModel();
        QCOMPARE(lines->rowCount(), 6);
        // Sorted by due on, ascending; owners by sum, descending.
        for (int i = 1; i < lines->rowCount(); ++i)
            QVERIFY(lines->LineAt(i - 1)->dueon <= lines->LineAt(i)->dueon);
        QCOMPARE(w->OwnerLinesModel()->Owners().back().owner, QStringLiteral("DARIO"));
        QCOMPARE(w->AmountSum()->text(), Fixture::Num("1,900.40"));

        // Selecting the owner BRUNO lists only BRUNO's actions at once.
        int bruno = -1;
        for (int i = 0; i < w->OwnerLinesModel()->rowCount(); ++i)
            if (w->OwnerLinesModel()->Owners()[std::size_t(i)].owner == QLatin1String("BRUNO"))
                bruno = i;
        QVERIFY(bruno >= 0);
        w->OwnersListBox()->selectRow(bruno);
        QCOMPARE(w->SelectedOwners(), QStringList({"BRUNO"}));
        QCOMPARE(lines->rowCount(), 2);
        // A filter change keeps the owners list and its selection.
        w->CompletedYesNoAllFilterSegmentedButton()->Press(0);
        w->OperationsQuery();
        QCOMPARE(lines->rowCount(), 0);
        QCOMPARE(w->OwnerLinesModel()->rowCount(), 3);
        QVERIFY(w->OwnersListBox()->selectionModel()->isRowSelected(bruno, QModelIndex()));

        // "Show all" clears the selection with one query and rebuilds the owners.
        const int runs = w->QueryRunCount();
        w->ShowAllOwnersRowsButton()->click();
        QCOMPARE(w->QueryRunCount(), runs + 1);
        QVERIFY(w->SelectedOwners().isEmpty());
        QVERIFY(!w->OwnersListBox()->selectionModel()->hasSelection());
        QCOMPARE(lines->rowCount(), 1); // completed "Yes" still applies
        // "Show all" without a selection runs the query once as well.
        w->ShowAllOwnersRowsButton()->click();
        QCOMPARE(w->QueryRunCount(), runs + 2);
    }

    void windowDeferredQuery()
    {
        ActionsWindow* w = ActionsWindow::Instance();
        const int runs = w->QueryRunCount();
        for (const char* t : {"d", "da", "dar", "dari", "dario"})
            w->FreeTextSearchField()->setText(QString::fromLatin1(t));
        w->NextActionsOnlyCheckBox()->setChecked(false);
        QVERIFY(w->QueryPending());
        QCOMPARE(w->QueryRunCount(), runs);
        QTRY_VERIFY(!w->QueryPending());
        QCOMPARE(w->QueryRunCount(), runs + 1);
        QCOMPARE(w->LinesModel()->rowCount(), 1);
    }

    void windowCompletesAnAction()
    {
        ActionsWindow* w = ActionsWindow::Instance();
        w->CompletedYesNoAllFilterSegmentedButton()->Press(1);
        w->OperationsQuery();
        OverviewLinesModel* lines = w->LinesModel();
        int row = -1;
        for (int i = 0; i < lines->rowCount(); ++i)
            if (lines->LineAt(i)->rowid == "r3")
                row = i;
        QVERIFY(row >= 0);
        const int before = lines->rowCount();
        const int64_t changed = DataLayer::DataChangedLocallyCount();
        w->OperationsListBox()->selectRow(row);
        QVERIFY(lines->setData(lines->index(row, ColCompleted), Qt::Checked, Qt::CheckStateRole));
        // The list shows the click already: no refill that would drop the selection.
        QVERIFY(!w->QueryPending());
        QCOMPARE(w->OperationsListBox()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(Json::ReadBool(Action("actual", "r3", 3), "completed", false), true);
        const Json::object& r3 = *Quillmont::RowGetFromTopicWithId("actual", "r3");
        QCOMPARE(Json::ReadDouble(r3, "_lastSync", 0), -1.0);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changed + 1);
        QVERIFY(DataLayer::PersistenceDirty());
        // The line stays, red and listed, until the next query.
        QCOMPARE(lines->rowCount(), before);
        QCOMPARE(lines->data(lines->index(row, ColCompleted), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(lines->data(lines->index(row, ColOwner), Qt::ForegroundRole).value<QColor>().name(),
                 QStringLiteral("#ff0000"));
        // Clearing the box writes false; the row counts once.
        QVERIFY(lines->setData(lines->index(row, ColCompleted), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(Json::ReadBool(Action("actual", "r3", 3), "completed", true), false);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changed + 1);

        // A line whose row is gone by now writes nothing.
        Json::EraseStable(Quillmont::TopicItemsGet("actual"), "r3");
        QVERIFY(lines->setData(lines->index(row, ColCompleted), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changed + 1);
    }

    // The check box acts on the action its line shows, found again by what
    // it is; an action that is gone or cannot be told apart is left alone.
    void windowActsOnTheActionByIdentity()
    {
        ActionsWindow* w = ActionsWindow::Instance();
        w->OperationsQuery();
        OverviewLinesModel* lines = w->LinesModel();
        auto lineOf = [lines](const char* row, const char* description) {
            for (int i = 0; i < lines->rowCount(); ++i)
                if (lines->LineAt(i)->rowid == row && lines->LineAt(i)->cells[ColDescription] == description)
                    return i;
            return -1;
        };
        const int visit = lineOf("r1", "visit"); // r1's action at index 2
        QVERIFY(visit >= 0);
        // The list is a snapshot: r1's first action goes meanwhile, so
        // index 2 no longer exists and "visit" stands at 1.
        Json::array& r1 = Quillmont::RowGetFromTopicWithId("actual", "r1")->at("actions").as_array();
        r1.erase(r1.begin());
        QVERIFY(lines->setData(lines->index(visit, ColCompleted), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(Json::ReadBool(Action("actual", "r1", 1), "completed", false), true);
        QCOMPARE(Json::ReadString(Action("actual", "r1", 1), "description"), QStringLiteral("visit"));
        QCOMPARE(Json::ReadBool(Action("actual", "r1", 0), "completed", false), true); // "sent", as it was

        // An action changed since the query is not the one shown: nothing.
        const int second = lineOf("o1", "second");
        QVERIFY(second >= 0);
        Json::object& o1second = Quillmont::RowGetFromTopicWithId("order", "o1")->at("actions").as_array()[1].as_object();
        o1second["description"] = "renamed";
        DataLayer::SetPersistenceDirty(false);
        QVERIFY(lines->setData(lines->index(second, ColCompleted), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(Json::ReadBool(o1second, "completed", true), false);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // Another document, or a change of this one, lists the actions again.
    void windowFollowsTheDocument()
    {
        const int listeners = DataLayer::DataChangedLocallyListenerCount();
        const int editListeners = DataLayer::DocumentEditedListenerCount();
        ActionsWindow* w = ActionsWindow::Instance();
        QCOMPARE(DataLayer::DataChangedLocallyListenerCount(), listeners + 1);
        w->OperationsQuery();
        const int runs = w->QueryRunCount();
        QVERIFY(w->LinesModel()->rowCount() > 0);
        Fixture::InstallDocument(Fixture::Object(
            "{\"actual\":{\"n1\":{\"amount\":1,\"actions\":[{\"completed\":false,\"dueon\":1.0,"
            "\"owner\":\"zoe\",\"description\":\"only\"}]}},\"order\":{},\"prospect\":{},\"budget\":{}}"));
        DataLayer::DataChangedLocallyDetect();
        QTRY_VERIFY(w->QueryRunCount() > runs);
        QCOMPARE(w->LinesModel()->rowCount(), 1);
        QCOMPARE(w->LinesModel()->LineAt(0)->rowid, std::string("n1"));
        // A row changed elsewhere (a new mark) lists again too.
        const int after = w->QueryRunCount();
        DataLayer::PersistenceMarkAsChanged(*Quillmont::RowGetFromTopicWithId("actual", "n1"));
        QTRY_VERIFY(w->QueryRunCount() > after);
        // So does an edit of a row counted already (the count stays), and
        // a deletion.
        const int64_t changed = DataLayer::DataChangedLocallyCount();
        Json::object& n1 = *Quillmont::RowGetFromTopicWithId("actual", "n1");
        n1["account"] = "Landlord";
        DataLayer::PersistenceMarkAsChanged(n1);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changed);
        QTRY_COMPARE(w->LinesModel()->rowCount() > 0 ? w->LinesModel()->LineAt(0)->cells[ColAccount] : QString(),
                     QStringLiteral("Landlord"));
        DataLayer::PersistenceMarkAsDeleted("actual", "n1");
        Json::EraseStable(Quillmont::TopicItemsGet("actual"), "n1");
        QTRY_COMPARE(w->LinesModel()->rowCount(), 0);
        // A document replaced without a recount lists again as well.
        Fixture::InstallDocument(Fixture::Object(
            "{\"actual\":{\"n2\":{\"amount\":1,\"actions\":[{\"completed\":false,\"dueon\":1.0,"
            "\"owner\":\"zoe\",\"description\":\"again\"}]}},\"order\":{},\"prospect\":{},\"budget\":{}}"));
        QTRY_COMPARE(w->LinesModel()->rowCount(), 1);
        // Once closed, the window no longer listens.
        CloseOverview();
        QCOMPARE(DataLayer::DataChangedLocallyListenerCount(), listeners);
        QCOMPARE(DataLayer::DocumentEditedListenerCount(), editListeners);
        DataLayer::DataChangedLocallyDetect();
    }

    void windowShowRowAndExport()
    {
        QString shownTopic, shownRow;
        ActionsWindow::SetShowRowHandler([&](const QString& t, const QString& r) {
            shownTopic = t;
            shownRow = r;
        });
        ActionsWindow* w = ActionsWindow::Instance();
        QTableView* list = w->OperationsListBox();
        // Nothing selected: nothing happens.
        w->ShowConnectedRow();
        QVERIFY(shownTopic.isEmpty());
        int orderLine = -1;
        for (int i = 0; i < w->LinesModel()->rowCount(); ++i)
            if (w->LinesModel()->LineAt(i)->topic == "order")
                orderLine = i;
        list->selectRow(orderLine);
        QVERIFY(w->ShowConnectedRowButton()->isEnabled());
        QCOMPARE(w->AmountSum()->text(), Fixture::Num("1,900.40"));
        w->ShowConnectedRowButton()->click();
        QCOMPARE(shownTopic, QStringLiteral("order"));
        QCOMPARE(shownRow, QStringLiteral("o1"));

        // Two lines selected: the button is off, the sum and the export
        // take only those lines.
        list->selectionModel()->select(w->LinesModel()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(!w->ShowConnectedRowButton()->isEnabled());
        QVERIFY(w->HandleMenu(QStringLiteral("CSVExport")));
        const QStringList msgs = ScriptedDialogs::Instance().messages;
        QVERIFY(!msgs.isEmpty() && msgs.last().startsWith(QLatin1String("Data exported to file: ")));
        const QString path = msgs.last().mid(QStringLiteral("Data exported to file: ").size());
        QVERIFY(path.contains(QLatin1String("_OPERATIONS_")));
        const QStringList records = QString::fromUtf8(Fixture::ReadFile(path)).split('\r');
        QCOMPARE(records.size(), 3);
        QVERIFY(records[0].startsWith(QLatin1String("Topic;Completed;Due on;Owner")));
        QVERIFY(records[1].contains(QLatin1String(";No;")) || records[1].contains(QLatin1String(";Yes;")));
    }

    // "Show connected row" switches the main window to the line's topic:
    // that refill changes no line, and the overview keeps its selection,
    // its sum and the button. A refill keeps the selected lines still
    // listed and drops the others.
    void windowKeepsItsSelectionAcrossRefills()
    {
        OperationsWindow::InstallHooks();
        OperationsWindow* main = OperationsWindow::Instance();
        QCOMPARE(main->MainDataView()->Topic(), QStringLiteral("actual"));
        ActionsWindow* w = ActionsWindow::Instance();
        QTableView* list = w->OperationsListBox();
        int orderLine = -1;
        for (int i = 0; i < w->LinesModel()->rowCount(); ++i)
            if (w->LinesModel()->LineAt(i)->topic == "order")
                orderLine = i;
        QVERIFY(orderLine >= 0);
        const Line chosen = *w->LinesModel()->LineAt(orderLine);
        list->selectRow(orderLine);
        const QString sum = w->AmountSum()->text();
        QVERIFY(w->ShowConnectedRowButton()->isEnabled());
        const int runs = w->QueryRunCount();
        w->ShowConnectedRowButton()->click();
        QCOMPARE(main->MainDataView()->Topic(), QStringLiteral("order"));
        QTRY_VERIFY(w->QueryRunCount() > runs && !w->QueryPending());
        auto selectedLines = [&] {
            std::vector<Line> out;
            for (const QModelIndex& i : list->selectionModel()->selectedRows())
                out.push_back(*w->LinesModel()->LineAt(i.row()));
            return out;
        };
        QCOMPARE(selectedLines().size(), std::size_t(1));
        QVERIFY(SameAction(selectedLines().front(), chosen));
        QCOMPARE(w->AmountSum()->text(), sum);
        QVERIFY(w->ShowConnectedRowButton()->isEnabled());

        // Two lines selected, then one of them changes (its description):
        // the other stays selected, alone.
        int other = -1;
        for (int i = 0; i < w->LinesModel()->rowCount(); ++i)
            if (!SameAction(*w->LinesModel()->LineAt(i), chosen))
                other = i;
        const Line kept = *w->LinesModel()->LineAt(other);
        list->selectionModel()->select(w->LinesModel()->index(other, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(!w->ShowConnectedRowButton()->isEnabled());
        Json::object* action = FindAction(DataLayer::Persistence(), chosen);
        QVERIFY(action);
        (*action)["description"] = "changed";
        w->OperationsQuery();
        QCOMPARE(selectedLines().size(), std::size_t(1));
        QVERIFY(SameAction(selectedLines().front(), kept));
        QVERIFY(w->ShowConnectedRowButton()->isEnabled());
        // One selected line sums the whole list, as no selection does.
        const QString one = w->AmountSum()->text();
        list->clearSelection();
        QCOMPARE(w->AmountSum()->text(), one);
        Fixture::CloseAll();
    }

    void windowReopensWithDefaults()
    {
        ActionsWindow* w = ActionsWindow::Instance();
        w->TopicFilterSegmentedButton()->Press(2);
        w->OperationsQuery();
        QCOMPARE(w->LinesModel()->rowCount(), 2);
        CloseOverview();
        QVERIFY(!ActionsWindow::Existing());
        w = ActionsWindow::Instance();
        QCOMPARE(w->TopicFilterSegmentedButton()->SelectedSegmentIndex(), 0);
        QCOMPARE(w->LinesModel()->rowCount(), 6);
    }

    // An action followed from the row's actions before a sync to the other
    // device's version of them: a letter stands for an action (due time,
    // owner, description, not completed); a capital one is that action with
    // its owner changed, "x" an action unlike all others. The action at
    // `index` of `before` is found at `found` of `now` (-1: gone).
    void followAction_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("found");
        QTest::newRow("unchanged") << "ab" << 1 << "ab" << 1;
        QTest::newRow("its owner changed") << "ab" << 1 << "aB" << 1;
        QTest::newRow("the other's owner changed") << "ab" << 1 << "Ab" << 1;
        QTest::newRow("twins, this one changed") << "aa" << 1 << "aA" << 1;
        QTest::newRow("twins, the other changed") << "aa" << 1 << "Aa" << 1;
        QTest::newRow("twins, the first, the other changed") << "aa" << 0 << "aA" << 0;
        QTest::newRow("one added before") << "ab" << 1 << "xab" << 2;
        QTest::newRow("one added after") << "ab" << 0 << "abx" << 0;
        QTest::newRow("alike one added after") << "a" << 0 << "aa" << 0;
        QTest::newRow("one removed before") << "ab" << 1 << "b" << 0;
        QTest::newRow("removed") << "ab" << 1 << "a" << -1;
        QTest::newRow("the only one removed") << "a" << 0 << "" << -1;
        QTest::newRow("removed, another added") << "ab" << 0 << "bx" << -1;
        QTest::newRow("another one in its place") << "ab" << 1 << "aX" << -1;
        QTest::newRow("one before removed, another added") << "ab" << 1 << "bx" << 0;
        QTest::newRow("removed and others changed") << "abc" << 1 << "AC" << -1;
        QTest::newRow("changed, one removed before") << "ab" << 1 << "B" << 0;
        QTest::newRow("out of range") << "ab" << 2 << "ab" << -1;
    }
    void followAction()
    {
        QFETCH(QString, before);
        QFETCH(int, index);
        QFETCH(QString, now);
        QFETCH(int, found);
        auto actions = [](const QString& letters) {
            Json::array out;
            int unlike = 0;
            for (const QChar c : letters) {
                const QString name = c.toLower();
                Json::object a;
                a["completed"] = false;
                a["dueon"] = 4102444800.0 + 86400.0 * (name == "x" ? 100 + unlike : c.toLower().unicode());
                a["owner"] = c.isUpper() ? "ZOE" : "ANN";
                a["description"] = Json::FromQString(name == "x" ? QStringLiteral("unlike %1").arg(unlike++) : name);
                out.emplace_back(std::move(a));
            }
            return out;
        };
        QCOMPARE(ActionsOverview::FollowAction(actions(before), index, actions(now)), found);
    }
};

QM_TEST_MAIN(TestActionsOverview)
#include "test_actions_overview.moc"
