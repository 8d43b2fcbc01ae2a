// A tool's change (the numbers a split or a renumbering moves) on a device
// that is behind goes on top of what other devices wrote meanwhile: it
// never reverts their edits, and costs no line of a loss. A row the user
// also edited here keeps the whole-row rule.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"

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

// The "???? " lines of a sync.
QStringList Losses(const Device& d) { return Warnings(d.log); }

} // namespace

class TestSyncToolChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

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
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&b, &a}) {
                SyncOn(env, *d);
                QVERIFY2(Losses(*d).isEmpty(), qPrintable(d->log.join('\n')));
            }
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
