// A tool's change (the numbers a split or a renumbering moves) on a device
// that is behind goes on top of what other devices wrote meanwhile: it
// never reverts their edits, and costs no line of a loss. A row the user
// also edited here keeps the whole-row rule. Rows two devices numbered
// apart (a split or a renumbering on each) end with numbers no two alike,
// in the order both gave them where they agree.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowNumbers.h"
#include "data/RowVersion.h"
#include "UiFixture.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"

#include <functional>
#include <map>

namespace {

using Fixture::Device;
using Fixture::EditKey;
using Fixture::Held;
using Fixture::MakeDevice;
using Fixture::StoreRow;
using Fixture::SyncOn;
using Fixture::ToolSet;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

// A and B hold SROW (#1, 100), T1 (#2, 20) and T2 (#3, 30), made on A.
void BothHoldTheSeries(Env& env, Device& a, Device& b)
{
    a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
    b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
    const struct {
        const char* id;
        int number;
        int amount;
        int day;
    } rows[] = {{"SROW", 1, 100, 1}, {"T1", 2, 20, 2}, {"T2", 3, 30, 3}};
    for (const auto& r : rows) {
        EditKey(a, r.id, "number", r.number);
        EditKey(a, r.id, "amount", r.amount);
        EditKey(a, r.id, "day", r.day);
        EditKey(a, r.id, "note", "first");
    }
    SyncOn(env, a);
    SyncOn(env, b);
}

// What another device (or another program) does to T1 and T2 meanwhile.
enum class Change { Amount, Note, Tick, Deletion, OtherDropsRev, OtherKeepsRev, Nothing };

// The tool on A: a split of SROW in two (the rows after it move one up, a
// copy takes #2), or a renumbering by date (#0, #1, #2).
enum class Tool { Split, Renumber };

int64_t NumberOf(const Json::object* row) { return row ? Json::ReadInt(*row, "number", -1) : -1; }

// The key a change sets, with its value for row id (null: none).
QString ChangedKey(Change change)
{
    switch (change) {
    case Change::Amount:
    case Change::OtherDropsRev:
    case Change::OtherKeepsRev: return QStringLiteral("amount");
    case Change::Note: return QStringLiteral("note");
    case Change::Tick: return QStringLiteral("stage");
    default: return QString();
    }
}
Json::value ChangedValue(Change change, const char* id)
{
    const bool t1 = QByteArray(id) == "T1";
    switch (change) {
    case Change::Amount:
    case Change::OtherDropsRev:
    case Change::OtherKeepsRev: return Json::value(t1 ? 222 : 333);
    case Change::Note: return Json::value(t1 ? "typed on B 1" : "typed on B 2");
    case Change::Tick: return Json::value(true);
    default: return Json::value();
    }
}

void ApplyTool(Device& a, Tool tool)
{
    if (tool == Tool::Split) {
        // Room after SROW, then the copy, as the split makes them.
        ToolSet(a, "T2", "number", 4);
        ToolSet(a, "T1", "number", 3);
        EditKey(a, "SROW2", "number", 2);
        EditKey(a, "SROW2", "amount", 100);
        EditKey(a, "SROW2", "month", 2);
    } else {
        ToolSet(a, "SROW", "number", 0);
        ToolSet(a, "T1", "number", 1);
        ToolSet(a, "T2", "number", 2);
    }
}

// A tool of the operations grid run on d's document, as the user runs it.
void OnGrid(Device& d, const std::function<void(MainDataViewContainer&)>& tool)
{
    DataLayer::PersistenceReplace(d.doc);
    OperationsWindow* w = OperationsWindow::Instance();
    w->TopicSelectByName(QStringLiteral("actual"));
    tool(*w->MainDataView());
    d.doc = DataLayer::Persistence();
    Fixture::CloseAll();
}

// What a computer does to the numbers with the grid's tools: a split of a
// row into a monthly series (the rows after it move up), or a renumbering
// of every row by its date.
enum class Numbering { SplitSrowIn2, SplitT1In2, SplitT1In3, Renumber };

void Number(Device& d, Numbering how)
{
    OnGrid(d, [how](MainDataViewContainer& grid) {
        if (how == Numbering::Renumber) {
            grid.RowReNumber();
            return;
        }
        grid.SelectListRow(grid.Model()->IndexOfId(how == Numbering::SplitSrowIn2 ? "SROW" : "T1"));
        grid.RowSplit(how == Numbering::SplitT1In3 ? 3 : 2, 4, false, false);
    });
}

// A and B hold SROW (#1), T1 (#2) and T2 (#3), made on A, dated the days
// given of January 2026; each row's note is its id, which the rows a split
// makes of it keep.
void BothHoldDatedRows(Env& env, Device& a, Device& b, const int (&days)[3])
{
    a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
    b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
    const char* ids[3] = {"SROW", "T1", "T2"};
    for (int i = 0; i < 3; ++i) {
        Json::object row = Fixture::Object("{\"account\":\"ACC\",\"amount\":20,\"vat\":0,\"total\":20,"
                                           "\"reference\":\"\",\"transactionid\":\"\",\"stage\":false,"
                                           "\"year\":2026,\"month\":1,\"_lastSync\":-1}");
        row["number"] = i + 1;
        row["day"] = days[i];
        row["date"] = Fixture::LocalSeconds(2026, 1, days[i], 12);
        row["note"] = ids[i];
        row["lastedit"] = Utils::Now();
        a.doc["actual"].as_object()[ids[i]] = std::move(row);
    }
    SyncOn(env, a);
    SyncOn(env, b);
}

// A and B hold the dated rows (days 1 to 3); A numbers them its way, makes
// a change of its own if asked, and syncs.
void NumberedOnAFirst(Env& env, Device& a, Device& b, Numbering how, const std::function<void()>& alsoOnA = {})
{
    BothHoldDatedRows(env, a, b, {1, 2, 3});
    Number(a, how);
    if (alsoOnA)
        alsoOnA();
    SyncOn(env, a);
}

// The rows of "actual" (live ones), each as "note/month", in the order of
// their numbers; empty when two of them share a number.
QStringList NumberedOrder(const Json::object& doc)
{
    std::map<int64_t, QString> byNumber;
    const Json::object* rows = Json::FindObject(doc, "actual");
    for (const auto& kv : rows ? *rows : Json::object()) {
        const Json::object& row = kv.value().as_object();
        if (row.contains("_deleted"))
            continue;
        const QString label = Json::ReadString(row, "note") + "/" + QString::number(Json::ReadInt(row, "month", 0));
        if (!byNumber.emplace(Json::ReadInt(row, "number", -1), label).second)
            return {};
    }
    QStringList out;
    for (const auto& [number, label] : byNumber)
        out << label;
    return out;
}

// Every row d holds is the service's, settled: no note of a change left.
void HoldsTheServicesRows(const FakeSyncService& server, const Device& d)
{
    const Json::object& rows = d.doc.at("actual").as_object();
    const Json::object* there = Json::FindObject(server.store, "actual");
    QVERIFY(there);
    std::size_t live = 0;
    for (const auto& kv : *there)
        live += kv.value().as_object().contains("_deleted") ? 0 : 1;
    QCOMPARE(rows.size(), live);
    for (const auto& kv : rows) {
        const Json::object* stored = Json::FindObject(*there, kv.key());
        QVERIFY2(stored && RowVersion::SameContent(kv.value().as_object(), *stored),
                 qPrintable(d.file + " " + Json::ToQString(kv.key())));
        QVERIFY(!kv.value().as_object().contains(RowVersion::kToolKey));
        QVERIFY(!kv.value().as_object().contains(RowVersion::kChangedKey));
    }
}

// Rows written "id=number/there/here" ("-": none; a trailing "*": a row
// that stays), apart by spaces.
std::vector<RowNumbers::Placed> Placed(const QString& text)
{
    std::vector<RowNumbers::Placed> rows;
    auto side = [](const QString& n) { return n == "-" ? std::nullopt : std::optional<int64_t>(n.toLongLong()); };
    for (QString row : text.split(' ', Qt::SkipEmptyParts)) {
        const bool stays = row.endsWith('*');
        row.remove('*');
        const QStringList n = row.section('=', 1).split('/');
        rows.push_back({row.section('=', 0, 0).toStdString(), n[0].toLongLong(), side(n[1]), side(n[2]), stays});
    }
    return rows;
}

// The "???? " lines of a sync.
QStringList Losses(const Device& d) { return Warnings(d.log); }

// Two rounds of syncs on the devices, in the order given, none with a line
// of a loss.
void SyncRoundsWithoutLoss(Env& env, std::initializer_list<Device*> devices)
{
    for (int round = 0; round < 2; ++round)
        for (Device* d : devices) {
            SyncOn(env, *d);
            QVERIFY2(Losses(*d).isEmpty(), qPrintable(d->log.join('\n')));
        }
}

// The service and both devices hold the rows in this order ("id/number"),
// every row settled as the service holds it.
void AllHoldInOrder(const FakeSyncService& server, const Device& a, const Device& b, const QStringList& order)
{
    QCOMPARE(NumberedOrder(server.store), order);
    for (const Device* d : {&a, &b}) {
        QCOMPARE(NumberedOrder(d->doc), order);
        HoldsTheServicesRows(server, *d);
    }
}

} // namespace

class TestSyncToolChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // The rule that numbers rows apart, on rows written by their number
    // now, on the service and here before the sync: rows that shared a
    // number on one side already keep it; a row only one side holds goes
    // after the row it followed there, the service's before this
    // computer's; where the orders of the rows both hold differ, only rows
    // that would share a number move apart, in the order of their numbers;
    // a row that stays (another's number, not changed here) and the rows
    // the service holds alone after it keep their numbers.
    void numbersMergedInTheOrderOfBoth_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("moved");
        QTest::addColumn<bool>("agree");
        QTest::newRow("a number both sides shared") << "X=5/5/5 Y=5/5/5 Z=6/6/6" << "" << true;
        QTest::newRow("a number shared here before") << "X=5/5/5 N=5/-/5" << "" << true;
        QTest::newRow("a row made here before the service's, none held by both") << "N=0/-/0 X=1/1/- Y=2/2/-"
                                                                                  << "N#3" << true;
        QTest::newRow("a new row after the row moved there") << "T1=3/3/2 N=3/-/3 T2=4/4/4" << "N#4 T2#5" << true;
        QTest::newRow("new rows on both after one row")
            << "T1=2/2/2 A=3/3/- B=3/-/3 C=4/-/4 T2=5/4/5" << "B#4 C#5 T2#6" << true;
        QTest::newRow("a row moved here below a row added there") << "S=0/1/0 N=2/2/- T=1/3/1 U=2/4/2" << "T#3 U#4"
                                                                    << true;
        QTest::newRow("orders that differ") << "X=0/0/1 Y=1/1/0 Z=1/-/1" << "Z#2" << false;
        QTest::newRow("a row numbered there, not here, stays") << "S=0/0/1* T1=1/1/2* N=2/-/2 T2=2/2/3*" << "N#3"
                                                               << true;
        QTest::newRow("rows the service holds alone after a row that stays")
            << "A=5/4/5 B=5/5/6* C=6/6/- D=6/-/6" << "A#7 D#8" << true;
    }
    void numbersMergedInTheOrderOfBoth()
    {
        QFETCH(QString, rows);
        QFETCH(QString, moved);
        QFETCH(bool, agree);
        const RowNumbers::Merged merged = RowNumbers::Merge(Placed(rows));
        QStringList got;
        for (const RowNumbers::Renumbered& m : merged.moved)
            got << QString::fromStdString(m.id) + "#" + QString::number(m.number);
        QCOMPARE(got.join(' '), moved);
        QCOMPARE(merged.ordersAgree, agree);
    }

    // A and B number the rows apart before either syncs: a split on each
    // (in both orders, and of the same row), or a split and a renumbering.
    // The computer that syncs second puts the rows in the order both gave
    // them and numbers them anew where two would share a number or stand
    // out of that order, and says so; nothing is logged as lost, and both
    // computers and the service end with the same numbers, no two alike.
    void twoComputersNumberTheRowsApart_data()
    {
        QTest::addColumn<int>("onA");
        QTest::addColumn<int>("onB");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("renumbered");
        const QStringList bothSeries{"SROW/1", "SROW/2", "T1/1", "T1/2", "T1/3", "T2/1"};
        const QStringList seriesOfT1{"SROW/1", "T1/1", "T1/2", "T1/3", "T2/1"};
        QTest::newRow("a split after SROW, then T1 split behind")
            << int(Numbering::SplitSrowIn2) << int(Numbering::SplitT1In3) << bothSeries << true;
        QTest::newRow("T1 split, then a split after SROW behind")
            << int(Numbering::SplitT1In3) << int(Numbering::SplitSrowIn2) << bothSeries << true;
        QTest::newRow("T1 split on both")
            << int(Numbering::SplitT1In2) << int(Numbering::SplitT1In3)
            << QStringList{"SROW/1", "T1/1", "T1/2", "T1/2", "T1/3", "T2/1"} << true;
        QTest::newRow("a split after SROW, then a renumbering behind")
            << int(Numbering::SplitSrowIn2) << int(Numbering::Renumber)
            << QStringList{"SROW/1", "SROW/2", "T1/1", "T2/1"} << true;
        QTest::newRow("a renumbering, then T1 split behind")
            << int(Numbering::Renumber) << int(Numbering::SplitT1In3) << seriesOfT1 << false;
        QTest::newRow("T1 split, then a renumbering behind")
            << int(Numbering::SplitT1In3) << int(Numbering::Renumber) << seriesOfT1 << true;
    }
    void twoComputersNumberTheRowsApart()
    {
        QFETCH(int, onA);
        QFETCH(int, onB);
        QFETCH(QStringList, order);
        QFETCH(bool, renumbered);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        NumberedOnAFirst(env, a, b, Numbering(onA));
        Number(b, Numbering(onB));
        SyncOn(env, b);
        QVERIFY2(Losses(b).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(b.log.filter(" : Rows of topic : actual numbered on two computers are numbered anew in the order "
                              "both gave them: ")
                     .size(),
                 renumbered ? 1 : 0);
        SyncRoundsWithoutLoss(env, {&a, &b});
        if (QTest::currentTestFailed())
            return;
        AllHoldInOrder(server, a, b, order);
    }

    // A renumbers rows that were not in the order of their dates; B,
    // behind, splits T1, which moves T2 up. The two orders of the rows
    // differ: B's number of T2 stays, A's is in B's log (the one line of a
    // loss), and no two rows share a number anywhere.
    void ordersThatDifferTellTheNumberThatWent()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldDatedRows(env, a, b, {3, 1, 2});
        Number(a, Numbering::Renumber);
        SyncOn(env, a);
        Number(b, Numbering::SplitT1In2);
        SyncOn(env, b);
        const QStringList lines = Losses(b);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(" : Row changed here and on the service, the fields changed on both sides keep "
                                   "this computer's values (number), the service's version was, for topic : actual, "
                                   "id: T2 | ")
                     && lines[0].contains("\"number\":1"),
                 qPrintable(lines[0]));
        SyncRoundsWithoutLoss(env, {&a, &b});
        if (QTest::currentTestFailed())
            return;
        const QStringList order{"T1/1", "SROW/1", "T1/2", "T2/1"};
        AllHoldInOrder(server, a, b, order);
    }

    // A renumbers the rows by date (SROW #0, T1 #1, T2 #2) and syncs; B,
    // behind, adds a row at #2. The numbers of SROW, T1 and T2 are A's,
    // which B did not change: B takes them as listed, T2 is not moved back
    // to the #3 it held, and B's own row gives way past it.
    void rowNumberedElsewhereKeepsTheListedNumber()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        ApplyTool(a, Tool::Renumber);
        SyncOn(env, a);
        EditKey(b, "N", "number", 2);
        EditKey(b, "N", "amount", 5);
        EditKey(b, "N", "note", "new on B");
        SyncOn(env, b);
        QVERIFY2(Losses(b).isEmpty(), qPrintable(b.log.join('\n')));
        const std::map<std::string, int64_t> numbers{{"SROW", 0}, {"T1", 1}, {"T2", 2}, {"N", 3}};
        SyncRoundsWithoutLoss(env, {&a, &b});
        if (QTest::currentTestFailed())
            return;
        for (const auto& [id, number] : numbers) {
            QCOMPARE(NumberOf(StoreRow(server, "actual", id.c_str())), number);
            for (const Device* d : {&a, &b})
                QCOMPARE(Json::ReadInt(Held(*d, id.c_str()), "number", -1), number);
        }
        HoldsTheServicesRows(server, a);
        HoldsTheServicesRows(server, b);
    }

    // A splits SROW, which moves T1 and T2 up, and syncs; B, behind,
    // deletes T1 and T2. The version B's deletion goes over differs only by
    // its number from the one B deleted: B loses nothing it did not see,
    // and says so without a line of a loss, unless A typed an amount into
    // T1 as well. A tells the removal of the versions it wrote as before: a
    // removal names no version, so it cannot tell what B saw of them.
    void deletionOfARowOnlyMovedElsewhere_data()
    {
        QTest::addColumn<bool>("amountOnA");
        QTest::newRow("rows only moved") << false;
        QTest::newRow("an amount typed into T1 as well") << true;
    }
    void deletionOfARowOnlyMovedElsewhere()
    {
        QFETCH(bool, amountOnA);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        NumberedOnAFirst(env, a, b, Numbering::SplitSrowIn2, [&] {
            if (amountOnA)
                Fixture::EditField(a, "T1", "amount", 50);
        });
        for (const char* id : {"T1", "T2"})
            Fixture::Delete(b, id);
        SyncOn(env, b);
        QStringList lines = Losses(b);
        QVERIFY2(lines.size() == (amountOnA ? 1 : 0), qPrintable(b.log.join('\n')));
        for (const QString& line : lines)
            QVERIFY2(line.contains(" : Row deleted here and changed on the service, the deletion is kept and sent, the "
                                   "service's version was, for topic : actual, id: T1 | ")
                         && line.contains("\"amount\":50"),
                     qPrintable(line));
        QCOMPARE(b.log.filter(" : Row deleted here, the service's version holds what was deleted").size(),
                 amountOnA ? 1 : 2);
        SyncOn(env, a);
        lines = Losses(a);
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines)
            QVERIFY2(line.contains(" : Row removed on the service, the version written on this computer was, for topic "
                                   ": actual, id: T"),
                     qPrintable(line));
        for (const char* id : {"T1", "T2"}) {
            QVERIFY(Held(a, id).empty());
            QVERIFY(Held(b, id).empty());
            const Json::object* there = StoreRow(server, "actual", id);
            QVERIFY(there && there->contains("_deleted"));
        }
    }

    // B changes T1 and T2 and syncs; A, not synced since, splits SROW (or
    // renumbers the topic) and syncs, its sending answered or not. The
    // service, A and B end with B's change and A's numbers, and neither
    // device writes a line of a loss (but for the rows A wrote and B
    // deleted, which A tells as it would without its tool's change).
    void toolChangeGoesOnTopOfOtherDevicesEdits_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("answerLost");
        const struct {
            Change change;
            const char* name;
        } changes[] = {{Change::Amount, "amounts typed"},
                       {Change::Note, "notes typed"},
                       {Change::Tick, "stage ticked"},
                       {Change::Deletion, "rows deleted"},
                       {Change::OtherDropsRev, "amounts of another program that drops \"_rev\""},
                       {Change::OtherKeepsRev, "amounts of another program that keeps \"_rev\""},
                       {Change::Nothing, "nothing"}};
        for (Tool tool : {Tool::Split, Tool::Renumber})
            for (const auto& c : changes)
                for (bool answerLost : {false, true})
                    QTest::addRow("%s, %s%s", tool == Tool::Split ? "split" : "renumbering", c.name,
                                  answerLost ? ", the tool's sending unanswered" : "")
                        << int(c.change) << int(tool) << answerLost;
    }
    void toolChangeGoesOnTopOfOtherDevicesEdits()
    {
        QFETCH(int, change);
        QFETCH(int, tool);
        QFETCH(bool, answerLost);
        const Change what = Change(change);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        if (answerLost) {
            // A's tool goes out first, and its answers never come: the
            // updates are not stored.
            ApplyTool(a, Tool(tool));
            server.handler = [](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                if (r.method != "POST")
                    return std::nullopt;
                return FakeSyncService::Dropped();
            };
            SyncOn(env, a);
            server.handler = nullptr;
            QVERIFY(DataLayer::RowAwaitsSync(Held(a, "T1")));
        }
        Fixture::OtherWriter other{what == Change::OtherKeepsRev ? Fixture::OtherForm::KeepsEveryKey
                                                                  : Fixture::OtherForm::DropsRev,
                                   {}};
        for (const char* id : {"T1", "T2"}) {
            switch (what) {
            case Change::Deletion: Fixture::Delete(b, id); break;
            case Change::OtherDropsRev:
            case Change::OtherKeepsRev:
                QVERIFY(other.Fetch(server, id));
                other.Write(server, id, "amount", ChangedValue(what, id), 5e9);
                break;
            case Change::Nothing: break;
            default: EditKey(b, id, Json::ToStd(ChangedKey(what)), ChangedValue(what, id));
            }
        }
        SyncOn(env, b);
        QVERIFY2(Losses(b).isEmpty(), qPrintable(b.log.join('\n')));
        if (!answerLost)
            ApplyTool(a, Tool(tool));
        SyncOn(env, a);
        QStringList losses = Losses(a);
        // A removal carries no revision: the version A wrote goes with the
        // row, told as it is for a row without a tool's change.
        if (what == Change::Deletion)
            QCOMPARE(losses.removeIf([](const QString& line) {
                return line.contains(" : Row removed on the service, the version written on this computer was, for "
                                     "topic : actual, id: T");
            }),
                     2);
        QVERIFY2(losses.isEmpty(), qPrintable(a.log.join('\n')));
        SyncRoundsWithoutLoss(env, {&b, &a});
        if (QTest::currentTestFailed())
            return;
        const bool split = Tool(tool) == Tool::Split;
        const QString key = ChangedKey(what);
        for (const char* id : {"T1", "T2"}) {
            const Json::object* there = StoreRow(server, "actual", id);
            if (what == Change::Deletion) {
                QVERIFY(there && there->contains("_deleted"));
                QVERIFY(Held(a, id).empty());
                QVERIFY(Held(b, id).empty());
                continue;
            }
            const int64_t number = QByteArray(id) == "T1" ? (split ? 3 : 1) : (split ? 4 : 2);
            QVERIFY(there);
            QCOMPARE(NumberOf(there), number);
            for (const Device* d : {&a, &b}) {
                const Json::object held = Held(*d, id);
                QCOMPARE(NumberOf(&held), number);
                QVERIFY2(RowVersion::SameContent(held, *there), qPrintable(d->file + " " + id));
                QVERIFY(!held.contains(RowVersion::kToolKey));
            }
            if (!key.isEmpty())
                QCOMPARE(QString::fromStdString(Json::WriteCompact(there->at(Json::ToStd(key)))),
                         QString::fromStdString(Json::WriteCompact(ChangedValue(what, id))));
            QVERIFY(!there->contains(RowVersion::kToolKey));
        }
        if (split) {
            const Json::object* copy = StoreRow(server, "actual", "SROW2");
            QVERIFY(copy);
            QCOMPARE(NumberOf(copy), int64_t(2));
        }
    }

    // A types a note into T1, acknowledged at stamp S. B, behind, renumbers
    // the topic; just as B sends T1, the service's counter is set back (rows
    // kept), or the service is restored from a copy taken before A's note,
    // so that B's version (A's note with B's number on top, A's edit time)
    // is stored under the stamp A holds for T1. Other content under the
    // stamp held is another version: A's next sync notices that the service
    // went back and takes B's number, which every device ends with, also
    // after a day's listing of every row.
    void toolChangeUnderTheStampHeldIsTaken_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("secondSync");
        for (bool restore : {false, true})
            for (bool secondSync : {false, true})
                QTest::addRow("%s%s", restore ? "restored" : "counter set back",
                              secondSync ? ", A syncs again after a day's listing" : "")
                    << restore << secondSync;
    }
    void toolChangeUnderTheStampHeldIsTaken()
    {
        QFETCH(bool, restore);
        QFETCH(bool, secondSync);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        const FakeSyncService::Copy copy = server.Snapshot();
        EditKey(a, "T1", "note", "typed on A");
        SyncOn(env, a);
        const double stamp = Json::ReadDouble(Held(a, "T1"), "_lastSync", -1);
        QCOMPARE(stamp, double(copy.stamp + 1));
        ApplyTool(b, Tool::Renumber);
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.method == "POST" && r.segments.value(3) == "T1") {
                if (restore)
                    server.Restore(copy);
                else
                    server.CounterBack(int64_t(stamp));
            }
            return std::nullopt;
        };
        SyncOn(env, b);
        server.handler = nullptr;
        const Json::object* there = StoreRow(server, "actual", "T1");
        QVERIFY(there);
        QCOMPARE(Json::ReadDouble(*there, "_lastSync", 0), stamp);
        QCOMPARE(NumberOf(there), int64_t(1));
        QCOMPARE(Json::ReadString(*there, "note"), QStringLiteral("typed on A"));
        QCOMPARE(Json::ReadDouble(*there, "lastedit", 0), Json::ReadDouble(Held(a, "T1"), "lastedit", 1));

        SyncOn(env, a);
        QCOMPARE(a.log.filter(Fixture::kWentBack).size(), 1);
        if (secondSync) {
            SyncOn(env, a);
            Fixture::WholeListingDue(a);
            SyncOn(env, a);
        }
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&b, &a})
                SyncOn(env, *d);
        for (const Device* d : {&a, &b}) {
            const Json::object held = Held(*d, "T1");
            QCOMPARE(NumberOf(&held), int64_t(1));
            QCOMPARE(Json::ReadString(held, "note"), QStringLiteral("typed on A"));
            QVERIFY(!held.contains(RowVersion::kToolKey));
        }
        QCOMPARE(NumberOf(StoreRow(server, "actual", "T1")), int64_t(1));
        QCOMPARE(NumberOf(StoreRow(server, "actual", "SROW")), int64_t(0));
    }

    // A renumbers the topic and syncs; the service stores A's updates but
    // its answers never come. The next sync finds A's versions listed under
    // stamps of the service: the rows are settled, and keep no note of the
    // tool's change.
    void toolChangeStoredWithoutAnswerIsSettled()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        ApplyTool(a, Tool::Renumber);
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.method != "POST")
                return std::nullopt;
            server.Serve(r); // stored, the answer lost
            return FakeSyncService::Dropped();
        };
        SyncOn(env, a);
        server.handler = nullptr;
        QVERIFY(Held(a, "T1").contains(RowVersion::kToolKey));
        SyncOn(env, a);
        QVERIFY2(Losses(a).isEmpty(), qPrintable(a.log.join('\n')));
        for (const char* id : {"SROW", "T1", "T2"}) {
            const Json::object held = Held(a, id);
            QVERIFY2(!held.contains(RowVersion::kToolKey), id);
            QVERIFY(!DataLayer::RowAwaitsSync(held));
            QVERIFY(RowVersion::SameContent(held, *StoreRow(server, "actual", id)));
        }
    }

    // A types an amount into T1 and syncs; the service loses T1, and B,
    // which never saw A's amount, deletes it. A's renumbering goes with the
    // row, and so does A's acknowledged amount: a line holds that version.
    void removalOfAVersionWrittenHereUnderAToolsChangeIsTold()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        EditKey(a, "T1", "amount", 222);
        SyncOn(env, a);
        QVERIFY(server.Drop(QStringLiteral("actual"), QStringLiteral("T1")));
        Fixture::Delete(b, "T1");
        SyncOn(env, b);
        ToolSet(a, "T1", "number", 7);
        SyncOn(env, a);
        QVERIFY(Held(a, "T1").empty());
        const QStringList told = a.log.filter(" : Row removed on the service, the version written on this computer "
                                              "was, for topic : actual, id: T1 | ");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("\"amount\":222") && told[0].contains("\"number\":2"), qPrintable(told[0]));
    }

    // B's tool moves T1 to #9 and B syncs. A, behind, moves T1 away and
    // back to #2 (a split undone, say) while a key nobody typed is
    // completed: no field changed here, and T1 ends with B's number
    // everywhere.
    void toolChangePutBackIsNoChange()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        ToolSet(b, "T1", "number", 9);
        SyncOn(env, b);
        ToolSet(a, "T1", "number", 5);
        // A key the program completes without a word (an empty transaction
        // id), as an earlier version's file lacks it.
        a.doc["actual"].as_object()["T1"].as_object()["transactionid"] = "";
        ToolSet(a, "T1", "number", 2);
        SyncOn(env, a);
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
        SyncOn(env, b);
        const Json::object* row = StoreRow(server, "actual", "T1");
        QVERIFY(row);
        QCOMPARE(NumberOf(row), int64_t(9));
        for (const Device* d : {&a, &b})
            QVERIFY(RowVersion::SameContent(Held(*d, "T1"), *row));
    }

    // A and B renumber the topic alike while both are behind: B sends its
    // numbers and then types an amount into T1. A finds its change in B's
    // versions and takes them, with no line of a loss.
    void sameToolChangeOnTwoDevices()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        ApplyTool(a, Tool::Renumber);
        ApplyTool(b, Tool::Renumber);
        SyncOn(env, b);
        EditKey(b, "T1", "amount", 222);
        SyncOn(env, b);
        SyncOn(env, a);
        QVERIFY2(Losses(a).isEmpty(), qPrintable(a.log.join('\n')));
        QVERIFY(a.log.filter(" : Row sent for topic : actual, id: T1").isEmpty());
        QCOMPARE(Json::ReadInt(Held(a, "T1"), "amount", 0), int64_t(222));
        QCOMPARE(NumberOf(StoreRow(server, "actual", "T1")), int64_t(1));
        for (Device* d : {&b, &a}) {
            SyncOn(env, *d);
            QVERIFY2(Losses(*d).isEmpty(), qPrintable(d->log.join('\n')));
        }
        QVERIFY(RowVersion::SameContent(Held(a, "T1"), *StoreRow(server, "actual", "T1")));
    }

    // A row the user edited here, before or after the tool moved it, is the
    // user's whole: kept and sent over B's version, which is written whole
    // to A's log.
    void rowEditedHereKeepsTheWholeRowRule_data()
    {
        QTest::addColumn<bool>("editedFirst");
        QTest::newRow("typed before the split") << true;
        QTest::newRow("typed after the split") << false;
    }
    void rowEditedHereKeepsTheWholeRowRule()
    {
        QFETCH(bool, editedFirst);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        BothHoldTheSeries(env, a, b);
        EditKey(b, "T1", "amount", 222);
        SyncOn(env, b);
        if (editedFirst)
            EditKey(a, "T1", "note", "typed on A");
        ApplyTool(a, Tool::Split);
        if (!editedFirst)
            EditKey(a, "T1", "note", "typed on A");
        QVERIFY(!Held(a, "T1").contains(RowVersion::kToolKey));
        SyncOn(env, a);
        const QStringList lines = Losses(a);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(" : Row changed here and on the service, this version is kept and sent"));
        QVERIFY(lines.first().contains("\"amount\":222"));
        const Json::object* t1 = StoreRow(server, "actual", "T1");
        QVERIFY(t1);
        QCOMPARE(Json::ReadString(*t1, "note"), QStringLiteral("typed on A"));
        QCOMPARE(NumberOf(t1), int64_t(3));
        QCOMPARE(Json::ReadInt(*t1, "amount", 0), int64_t(20));
        // T2, only moved, goes as A moved it.
        QVERIFY(Losses(a).filter("id: T2").isEmpty());
    }
};

QM_TEST_MAIN(TestSyncToolChanges)
#include "test_sync_tool_changes.moc"
