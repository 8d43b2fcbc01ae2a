// Edits of different fields of one row on two computers both stand: the
// computer that is behind puts the fields it changed on top of the version
// the service lists, and only a field changed on both sides is a conflict
// (this computer's value stays, the other version is logged whole). The
// other computer is this program or another program that keeps no
// revision, in each of the forms such programs take.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowMerge.h"
#include "data/RowVersion.h"
#include "data/Utils.h"

#include <functional>

namespace {

using Fixture::Device;
using Fixture::EditOn;
using Fixture::MakeDevice;
using Fixture::StoreRow;
using Fixture::SyncOn;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

// The row both computers start with, in its topic; SROW (#1) and T2 (#3)
// beside it, as a split after SROW moves T1 and T2.
constexpr const char* kRow = R"({"account":"ACC","number":2,"amount":20,"vat":0,"total":20,"note":"first",
"reference":"ref0","stage":false,"year":2026,"month":3,"day":2,"transactionid":"",
"actions":[{"completed":false,"dueon":1.7e9,"owner":"","description":"call"},
{"completed":false,"dueon":1.7e9,"owner":"","description":"mail"}]})";

Json::object* RowIn(Json::object& doc, const char* topic, const char* id)
{
    Json::object* rows = Json::FindObject(doc, topic);
    return rows ? Json::FindObject(*rows, id) : nullptr;
}

void ToolOn(Device& d, const char* topic, const char* id, const char* key, const Json::value& value)
{
    DataLayer::PersistenceReplace(d.doc);
    DataLayer::PersistenceToolSet(*DataLayer::RowFind(topic, id), key, value);
    d.doc = DataLayer::Persistence();
}

void SetAmount(Json::object& row, int amount)
{
    row["amount"] = amount;
    row["total"] = amount * (1 + Json::ReadDouble(row, "vat", 0) / 100);
}

void SetAction(Json::object& row, std::size_t at, const char* key, const Json::value& value)
{
    row["actions"].as_array()[at].as_object()[key] = value;
}

// What the other computer does, and what the computer that is behind does.
enum class There { Note, Amount, Tick, ActionTicked, Number };
enum class Here { Amount, Reference, MultipleUpdate, Action, Conversion };

// The other computer's change, as a function of the row.
void ChangeThere(There what, Json::object& row)
{
    switch (what) {
    case There::Note: row["note"] = "typed there"; break;
    case There::Amount: SetAmount(row, 111); break;
    case There::Tick: row["stage"] = true; break;
    case There::ActionTicked: SetAction(row, 0, "completed", true); break;
    case There::Number: row["number"] = 3; break;
    }
}
std::vector<std::string> FieldsThere(There what)
{
    switch (what) {
    case There::Note: return {"note"};
    case There::Amount: return {"amount", "total"};
    case There::Tick: return {"stage"};
    case There::ActionTicked: return {"actions"};
    case There::Number: return {"number"};
    }
    return {};
}

// Who the other computer is.
enum class Writer { ThisProgram, OtherKeeps, OtherDrops, OtherFields };

// Another program writes its change into the row as it fetched it from the
// service, and sends it, edited at `at`.
void OtherWrites(FakeSyncService& server, Writer w, const char* topic, const char* id,
                 const std::function<void(Json::object&)>& change, double at)
{
    Json::object row = *StoreRow(server, topic, id);
    if (w != Writer::OtherKeeps)
        Json::EraseStable(row, "_rev");
    if (w == Writer::OtherFields)
        for (const char* mark : {"_lastSync", "_sentStamp", "receivedon", "senton"})
            Json::EraseStable(row, mark);
    Json::EraseStable(row, "_sentStamp");
    change(row);
    row["lastedit"] = at;
    server.Put(QString::fromLatin1(topic), QString::fromLatin1(id), std::move(row));
}

QString Text(const Json::value* v) { return v ? QString::fromStdString(Json::WriteCompact(*v)) : QStringLiteral("none"); }

} // namespace

class TestSyncFieldMerge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // A and B hold the row; B (or another program) changes a field and its
    // change is acknowledged; A, not synced since, changes another field
    // (or the same one) and syncs. The service, A and B end with both
    // changes; where both changed one field, A's value stands and A's log
    // holds the other version whole in one "???? " line. Nothing else is
    // logged as lost, and once settled no file keeps a note of changes.
    void bothEditsStand_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("there");
        QTest::addColumn<int>("here");
        QTest::addColumn<bool>("conflict");
        const struct {
            There there;
            Here here;
            const char* name;
            bool conflict;
        } pairs[] = {{There::Note, Here::Amount, "note there, amount here", false},
                     {There::Amount, Here::Reference, "amount there, reference here", false},
                     {There::Tick, Here::Amount, "tick there, amount here", false},
                     {There::ActionTicked, Here::Action, "an action ticked there, another one changed here", false},
                     {There::Number, Here::Amount, "number there, amount here", false},
                     {There::ActionTicked, Here::Conversion, "an action ticked there, the row converted here", false},
                     {There::Amount, Here::MultipleUpdate, "amount there, multiple update here", false},
                     {There::Amount, Here::Amount, "amount on both", true}};
        const struct {
            Writer w;
            const char* name;
        } writers[] = {{Writer::ThisProgram, "this program"},
                       {Writer::OtherKeeps, "another program that keeps every key"},
                       {Writer::OtherDrops, "another program that drops \"_rev\""},
                       {Writer::OtherFields, "another program that keeps the row's fields only"}};
        for (const auto& w : writers)
            for (const auto& p : pairs)
                QTest::addRow("%s, %s", w.name, p.name) << int(w.w) << int(p.there) << int(p.here) << p.conflict;
    }
    void bothEditsStand()
    {
        QFETCH(int, writer);
        QFETCH(int, there);
        QFETCH(int, here);
        QFETCH(bool, conflict);
        const Writer w = Writer(writer);
        const There changeThere = There(there);
        const Here changeHere = Here(here);
        // A conversion goes from "order" to "actual".
        const char* topic = changeHere == Here::Conversion ? "order" : "actual";
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"order\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"order\":{},\"_config\":{\"realm\":\"realm1\"}}");
        for (const auto& [id, number] : {std::pair{"SROW", 1}, {"T1", 2}, {"T2", 3}}) {
            Json::object row = Fixture::Object(kRow);
            row["number"] = number;
            row["_lastSync"] = -1;
            row["lastedit"] = Utils::Now();
            a.doc[topic].as_object()[id] = std::move(row);
        }
        SyncOn(env, a);
        SyncOn(env, b);
        QVERIFY(!DataLayer::RowAwaitsSync(*RowIn(b.doc, topic, "T1")));

        // The other computer's change, acknowledged.
        if (w == Writer::ThisProgram) {
            if (changeThere == There::Number)
                ToolOn(b, topic, "T1", "number", 3); // a split after SROW on B
            else
                EditOn(b, topic, "T1", FieldsThere(changeThere), [&](Json::object& r) { ChangeThere(changeThere, r); });
            SyncOn(env, b);
            QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        } else {
            // Edited after the version it fetched (a writer without
            // revisions is weighed by its edit time).
            OtherWrites(server, w, topic, "T1", [&](Json::object& r) { ChangeThere(changeThere, r); },
                        Utils::Now() + 1);
        }

        // A's change, on the version it holds.
        QString childId;
        switch (changeHere) {
        case Here::Amount: EditOn(a, topic, "T1", {"amount", "total"}, [](Json::object& r) { SetAmount(r, 333); }); break;
        case Here::Reference:
            EditOn(a, topic, "T1", {"reference", "total"}, [](Json::object& r) { r["reference"] = "typed here"; });
            break;
        case Here::MultipleUpdate:
            // The fields a multiple update of the Reference sets.
            EditOn(a, topic, "T1", {"year", "month", "day", "total", "reference"}, [](Json::object& r) {
                r["reference"] = "MU";
                r["year"] = 2026;
                r["month"] = 3;
                r["day"] = 2;
                SetAmount(r, int(Json::ReadInt(r, "amount", 0)));
            });
            break;
        case Here::Action:
            EditOn(a, topic, "T1", {"actions"},
                   [](Json::object& r) { SetAction(r, 1, "description", "mail twice"); });
            break;
        case Here::Conversion: {
            // As the grid converts: a copy in the next topic, with an action
            // of the system, and the row marked converted.
            DataLayer::PersistenceReplace(a.doc);
            Json::object child = *DataLayer::RowFind("order", "T1");
            Json::EraseStable(child, std::unordered_set<std::string>{"_rev", "_sentStamp"});
            child["stage"] = false;
            child["number"] = 1;
            child["fatherrowid"] = "T1";
            child["fathertopic"] = "order";
            child["fatherconvertedon"] = Utils::Now();
            child["actions"].as_array().emplace_back(Fixture::Object(
                "{\"completed\":true,\"dueon\":1.8e9,\"owner\":\"System\",\"system\":true,\"description\":\"from\"}"));
            childId = QStringLiteral("C1");
            DataLayer::PersistenceMarkAsChanged(
                (Quillmont::TopicItemsGet("actual")["C1"] = std::move(child)).as_object(), false);
            a.doc = DataLayer::Persistence();
            const std::vector<std::string> conversion{"childrowid", "childtopic", "childconvertedon", "converted",
                                                      "stage"};
            EditOn(a, "order", "T1", conversion, [](Json::object& r) {
                r["childrowid"] = "C1";
                r["childtopic"] = "actual";
                r["childconvertedon"] = Utils::Now();
                r["converted"] = true;
                r["stage"] = false;
            });
            break;
        }
        }
        const Json::object heldHere = *RowIn(a.doc, topic, "T1");
        SyncOn(env, a);
        const QStringList lines = Warnings(a.log);
        if (conflict) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(" : Row changed here and on the service, the fields changed on both sides "
                                            "keep this computer's values (amount, total)"),
                     qPrintable(lines.first()));
            QVERIFY(lines.first().contains("\"amount\":111"));
        } else {
            QVERIFY2(lines.isEmpty(), qPrintable(a.log.join('\n')));
        }
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&b, &a}) {
                if (d == &b && w != Writer::ThisProgram)
                    continue;
                SyncOn(env, *d);
                QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
            }

        // Both changes on the service, and on each computer as there.
        const Json::object* stored = StoreRow(server, topic, "T1");
        QVERIFY(stored);
        const Json::object first = Fixture::Object(kRow);
        Json::object expected = first;
        if (!conflict)
            ChangeThere(changeThere, expected);
        for (const auto& kv : heldHere)
            if (!RowVersion::IsMarkKey(kv.key()) && !Json::Find(first, kv.key()))
                expected[kv.key()] = kv.value(); // fields A added (a conversion's)
        for (const char* f : {"reference", "amount", "total"})
            if (!RowVersion::SameValue(Json::Find(heldHere, f), Json::Find(first, f)))
                expected[f] = heldHere.at(f);
        if (changeHere == Here::Action)
            SetAction(expected, 1, "description", "mail twice");
        if (changeHere == Here::Conversion)
            expected["stage"] = false;
        for (const auto& kv : expected)
            QVERIFY2(RowVersion::SameValue(Json::Find(*stored, kv.key()), &kv.value()),
                     qPrintable(Json::ToQString(kv.key()) + ": " + Text(Json::Find(*stored, kv.key())) + ", not "
                                + Text(&kv.value())));
        QCOMPARE(Json::ReadDouble(*stored, "total", -1),
                 Json::ReadDouble(*stored, "amount", 0) * (1 + Json::ReadDouble(*stored, "vat", 0) / 100));
        for (Device* d : {&a, &b}) {
            if (d == &b && w != Writer::ThisProgram)
                continue;
            const Json::object* held = RowIn(d->doc, topic, "T1");
            QVERIFY(held);
            QVERIFY2(RowVersion::SameContent(*held, *stored), qPrintable(d->file));
            QVERIFY(!held->contains(RowVersion::kChangedKey));
            QVERIFY(!held->contains(RowVersion::kToolKey));
            QVERIFY(!Fixture::FileDocument(d->file).empty());
            QVERIFY(!Fixture::ReadFile(d->file).contains("_changed"));
        }
        QVERIFY(!stored->contains(RowVersion::kChangedKey));
        if (changeHere == Here::Conversion) {
            // The other computer's tick reaches the row the conversion made.
            const Json::object* copy = StoreRow(server, "actual", "C1");
            QVERIFY(copy);
            const Json::array& actions = copy->at("actions").as_array();
            QCOMPARE(actions.size(), std::size_t(3));
            QCOMPARE(Json::ReadBool(actions[0].as_object(), "completed", false), true);
            QCOMPARE(Json::ReadBool(actions[2].as_object(), "system", false), true);
            QCOMPARE(Json::ReadBool(*stored, "converted", false), true);
        }
    }

    // Another program writes an older copy of its own over the version A's
    // change was made on (its edit time before that version's): the
    // service's order takes it, A's change goes on top, and the version it
    // was made on is logged as it was stored (not A's version, which never
    // was).
    void versionMadeOnIsLoggedAsStored()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
        Json::object row = Fixture::Object(kRow);
        row["_lastSync"] = -1;
        row["lastedit"] = Utils::Now();
        a.doc["actual"].as_object()["T1"] = row;
        SyncOn(env, a);
        const Json::object stored = *RowIn(a.doc, "actual", "T1");
        OtherWrites(server, Writer::OtherDrops, "actual", "T1", [](Json::object& r) { r["note"] = "old copy"; },
                    Json::ReadDouble(stored, "lastedit", 0) - 3600);
        EditOn(a, "actual", "T1", {"amount", "total"}, [](Json::object& r) { SetAmount(r, 333); });
        SyncOn(env, a);
        const QStringList lines = Warnings(a.log);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(" : Row replaced by the service's version with the change made here on top, "
                                       "the version it was made on was, for topic : actual, id: T1 | "));
        const std::optional<Json::value> logged = Json::Parse(lines.first().section(" | ", -1).toStdString());
        QVERIFY(logged && logged->is_object());
        QVERIFY(RowVersion::SameContent(logged->as_object(), stored));
        QCOMPARE(Json::ReadDouble(logged->as_object(), "lastedit", 0), Json::ReadDouble(stored, "lastedit", -1));
        const Json::object* there = StoreRow(server, "actual", "T1");
        QCOMPARE(Json::ReadInt(*there, "amount", 0), int64_t(333));
        QCOMPARE(Json::ReadString(*there, "note"), QStringLiteral("old copy"));
    }

    // The actions matched by place against the list the change was made
    // on: changes of different actions, an action added on one side and
    // another changed on the other, and an action removed on one side
    // while another is changed on the other all stand; lists both sides
    // added to or removed from go as one field: a conflict, this
    // computer's list stays.
    void actionsMatchedByPlace_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("here");
        QTest::addColumn<QString>("there");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("different actions changed") << "[1,2,3]" << "[1,20,3]" << "[10,2,3]" << "[10,20,3]" << false;
        QTest::newRow("one action changed alike") << "[1,2]" << "[1,20]" << "[1,20]" << "[1,20]" << false;
        QTest::newRow("one action changed apart") << "[1,2]" << "[1,20]" << "[1,21]" << "[1,20]" << true;
        QTest::newRow("added here, changed there") << "[1,2]" << "[1,2,5]" << "[10,2]" << "[10,2,5]" << false;
        QTest::newRow("added first there, changed here") << "[1,2]" << "[1,20]" << "[7,1,2]" << "[7,1,20]" << false;
        QTest::newRow("changed and added here, changed there") << "[1,2]" << "[10,2,5]" << "[1,20]" << "[10,20,5]"
                                                               << false;
        QTest::newRow("changed here, added there") << "[1,2]" << "[1,20]" << "[1,2,6]" << "[1,20,6]" << false;
        QTest::newRow("removed here, changed there") << "[1,2,3]" << "[1,3]" << "[1,2,30]" << "[1,30]" << false;
        QTest::newRow("changed here, removed there") << "[1,2,3]" << "[10,2,3]" << "[1,3]" << "[10,3]" << false;
        QTest::newRow("removed here, the same changed there") << "[1,2]" << "[1]" << "[1,20]" << "[1]" << true;
        QTest::newRow("added on both") << "[1]" << "[1,5]" << "[1,6]" << "[1,5]" << true;
        QTest::newRow("added alike on both") << "[1]" << "[1,5]" << "[1,5]" << "[1,5]" << false;
        QTest::newRow("removed and changed here, changed there") << "[1,2,3]" << "[10,3]" << "[1,2,30]" << "[10,3]"
                                                                 << true;
        QTest::newRow("none before, added on both") << "null" << "[5]" << "[6]" << "[5]" << true;
    }
    void actionsMatchedByPlace()
    {
        QFETCH(QString, base);
        QFETCH(QString, here);
        QFETCH(QString, there);
        QFETCH(QString, merged);
        QFETCH(bool, conflict);
        auto read = [](const QString& text) { return *Json::Parse(text.toStdString()); };
        const Json::value b = read(base), h = read(here), t = read(there);
        bool found = false;
        const std::optional<Json::value> result =
            RowVersion::MergeField("actions", b.is_null() ? nullptr : &b, &h, &t, found);
        QVERIFY(result);
        QCOMPARE(QString::fromStdString(Json::WriteCompact(*result)), merged);
        QCOMPARE(found, conflict);
    }

    // The note of what changed here: a field typed back to its value is no
    // change; fields computed together go as one; an edit that does not
    // say what it changed makes the row this computer's whole, and a later
    // edit that does say keeps it whole; an old tools' note is read as
    // fields of unknown value and goes on top of a version with the total
    // computed with its amount.
    void noteOfTheFieldsChangedHere()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
        Json::object row = Fixture::Object(kRow);
        row["_lastSync"] = -1;
        a.doc["actual"].as_object()["T1"] = row;
        SyncOn(env, a);
        const Json::object settled = *RowIn(a.doc, "actual", "T1");

        Device d = a;
        EditOn(d, "actual", "T1", {"amount"}, [](Json::object& r) { SetAmount(r, 50); });
        QCOMPARE(RowVersion::ChangedFields(*RowIn(d.doc, "actual", "T1")),
                 (RowVersion::Fields{"amount", "total", "vat"}));
        EditOn(d, "actual", "T1", {"note"}, [](Json::object& r) { r["note"] = "n"; });
        EditOn(d, "actual", "T1", {"amount"}, [](Json::object& r) { SetAmount(r, 20); });
        QCOMPARE(RowVersion::ChangedFields(*RowIn(d.doc, "actual", "T1")), RowVersion::Fields{"note"});
        EditOn(d, "actual", "T1", {"note"}, [](Json::object& r) { r["note"] = "first"; });
        QVERIFY(!RowIn(d.doc, "actual", "T1")->contains(RowVersion::kChangedKey));

        Device whole = a;
        EditOn(whole, "actual", "T1", {}, [](Json::object& r) { r["note"] = "n"; });
        EditOn(whole, "actual", "T1", {"amount"}, [](Json::object& r) { SetAmount(r, 50); });
        QVERIFY(!RowVersion::FieldsKnown(*RowIn(whole.doc, "actual", "T1")));
        QVERIFY(RowVersion::EditedByUser(*RowIn(whole.doc, "actual", "T1")));

        // A file of the earlier version: amount 100 (its total with it)
        // noted as a tool's; the service holds another amount and total.
        Json::object old = settled;
        old["amount"] = 100;
        old["total"] = 100;
        old["_lastSync"] = -1;
        old[RowVersion::kToolKey] = Json::array{"amount"};
        Json::object listed = settled;
        listed["amount"] = 555;
        listed["total"] = 555;
        listed["note"] = "there";
        RowVersion::Take(listed, RowVersion::Held(settled).rev);
        const RowVersion::OnTop top = RowVersion::PutOnTop(listed, old);
        QVERIFY(top.conflicts.empty());
        QCOMPARE(Json::ReadInt(listed, "amount", 0), int64_t(100));
        QCOMPARE(Json::ReadInt(listed, "vat", 0), int64_t(0));
        QCOMPARE(Json::ReadDouble(listed, "total", 0), 100.0); // amount, VAT and total go together
        QCOMPARE(Json::ReadString(listed, "note"), QStringLiteral("there"));
        listed["_lastSync"] = -1; // as the sync marks it, changed
        QCOMPARE(RowVersion::ToolFields(listed), std::vector<std::string>{"amount"});
    }
};

QM_TEST_MAIN(TestSyncFieldMerge)
#include "test_sync_field_merge.moc"
