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
#include "sync/SyncEngine.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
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

// An edit of one cell on d, as the grid makes it.
void CellOn(Device& d, const char* topic, const char* id, const char* field, const Json::value& value)
{
    DataLayer::PersistenceReplace(d.doc);
    Json::object& row = *DataLayer::RowFind(topic, id);
    const bool before = DataLayer::RowChangedLocally(row);
    const std::vector<std::string> fields = DataLayer::PersistenceFieldSet(row, field, value);
    DataLayer::PersistenceMarkAsChanged(row, before, fields);
    d.doc = DataLayer::Persistence();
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

// An action added, on one computer or the other.
Json::value AddedAction(const char* description)
{
    return Fixture::Object(QStringLiteral("{\"completed\":false,\"dueon\":1.7e9,\"owner\":\"\",\"description\":\"%1\"}")
                               .arg(QLatin1String(description)));
}
void RemoveAction(Json::object& row, const char* description)
{
    Json::array& actions = row["actions"].as_array();
    actions.erase(std::find_if(actions.begin(), actions.end(), [&](const Json::value& a) {
        return Json::ReadString(a.as_object(), "description") == QLatin1String(description);
    }));
}

// What the other computer does, and what the computer that is behind does.
enum class There { Note, Amount, Tick, ActionTicked, Number, ActionAdded, ActionRemoved, AmountTyped };
enum class Here {
    Amount,
    Vat,
    Reference,
    MultipleUpdate,
    Action,
    Conversion,
    ActionAdded,
    ActionEntered,
    ActionRemoved,
    Tick,
    Account,
    Year,
    TransactionId,
    Note
};

// The other computer's change, as a function of the row.
void ChangeThere(There what, Json::object& row)
{
    switch (what) {
    case There::Note: row["note"] = "typed there"; break;
    case There::Amount: SetAmount(row, 111); break;
    case There::Tick: row["stage"] = true; break;
    case There::ActionTicked: SetAction(row, 0, "completed", true); break;
    case There::Number: row["number"] = 3; break;
    case There::ActionAdded: row["actions"].as_array().push_back(AddedAction("added there")); break;
    case There::ActionRemoved: RemoveAction(row, "call"); break;
    case There::AmountTyped:
        // A new amount typed in its cell: the total computed with it.
        row["amount"] = Json::ReadDouble(row, "amount", 0) + 100;
        DataLayer::RowCalculate(row);
        break;
    }
}
std::vector<std::string> FieldsThere(There what)
{
    switch (what) {
    case There::Note: return {"note"};
    case There::Amount:
    case There::AmountTyped: return {"amount", "total"};
    case There::Tick: return {"stage"};
    case There::ActionTicked:
    case There::ActionAdded:
    case There::ActionRemoved: return {"actions"};
    case There::Number: return {"number"};
    }
    return {};
}

// Rows whose total an earlier version stored, rounded its way (the amount
// with its VAT, times 100, rounded, divided by 100): it differs from the
// total computed now in the first five, and is the same in the last.
struct Figures {
    double amount, vat;
};
constexpr Figures kEarlierTotals[] = {{13.75, 22}, {1.75, 22}, {4.30, 5}, {1.15, 10}, {17.15, 10}, {10.00, 22}};
double EarlierTotal(const Figures& f) { return std::round(f.amount * (1 + f.vat / 100) * 100) / 100; }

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

// The row kRow (as id of topic) written on a, then held by a and b alike.
void BothHold(Env& env, Device& a, Device& b, const char* topic, const char* id)
{
    Json::object row = Fixture::Object(kRow);
    row["_lastSync"] = -1;
    row["lastedit"] = Utils::Now();
    a.doc[topic].as_object()[id] = std::move(row);
    SyncOn(env, a);
    SyncOn(env, b);
}

// A computer named name that made T1 (kRow) in "actual" and sent it.
Device MadeAndSent(Env& env, const char* name)
{
    Device d = MakeDevice(name, Fixture::kEmptyRealmDocument);
    Json::object row = Fixture::Object(kRow);
    row["_lastSync"] = -1;
    row["lastedit"] = Utils::Now();
    d.doc["actual"].as_object()["T1"] = std::move(row);
    SyncOn(env, d);
    return d;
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
    // changes; where both changed one field (or fields that go as one), A's
    // value stands and A's log holds the other version whole in one "???? "
    // line, which names the fields each side changed as the user names
    // them. Nothing else is logged as lost, and once settled no file keeps
    // a note of changes. Actions added or removed on both sides all stand.
    // A row whose total an earlier version stored (rounded otherwise than
    // now) keeps the amount typed elsewhere when a cell of another field is
    // edited here.
    void bothEditsStand_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("there");
        QTest::addColumn<int>("here");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<int>("figures"); // kEarlierTotals, or -1
        QTest::addColumn<QString>("named");
        const struct {
            There there;
            Here here;
            const char* name;
            bool conflict;
            int figures = -1;
            const char* named = "";
        } pairs[] = {{There::Note, Here::Amount, "note there, amount here", false},
                     {There::Amount, Here::Reference, "amount there, reference here", false},
                     {There::Tick, Here::Amount, "tick there, amount here", false},
                     {There::ActionTicked, Here::Action, "an action ticked there, another one changed here", false},
                     {There::Number, Here::Amount, "number there, amount here", false},
                     {There::ActionTicked, Here::Conversion, "an action ticked there, the row converted here", false},
                     {There::Amount, Here::MultipleUpdate, "amount there, multiple update here", false},
                     {There::Amount, Here::Amount, "amount on both", true, -1, "amount"},
                     {There::Amount, Here::Vat, "amount there, VAT here", true, -1, "amount, VAT"},
                     {There::ActionAdded, Here::ActionAdded, "an action added on both", false},
                     {There::ActionAdded, Here::ActionEntered, "an action added there, one entered after \"+\" here",
                      false},
                     {There::ActionRemoved, Here::ActionAdded, "an action removed there, another added here", false},
                     {There::ActionAdded, Here::ActionRemoved, "an action added there, another removed here", false},
                     {There::ActionAdded, Here::Conversion, "an action added there, the row converted here", false},
                     {There::ActionRemoved, Here::Conversion, "an action removed there, the row converted here",
                      false},
                     {There::AmountTyped, Here::Tick, "amount typed there, tick here, 13.75 @ 22 stored as 16.77",
                      false, 0},
                     {There::AmountTyped, Here::Reference,
                      "amount typed there, reference here, 1.75 @ 22 stored as 2.13", false, 1},
                     {There::AmountTyped, Here::Account, "amount typed there, account here, 4.30 @ 5 stored as 4.51",
                      false, 2},
                     {There::AmountTyped, Here::Year, "amount typed there, year here, 1.15 @ 10 stored as 1.26", false,
                      3},
                     {There::AmountTyped, Here::TransactionId,
                      "amount typed there, transaction id here, 17.15 @ 10 stored as 18.86", false, 4},
                     {There::AmountTyped, Here::Note, "amount typed there, note here, 10.00 @ 22 stored as 12.20",
                      false, 5}};
        const struct {
            Writer w;
            const char* name;
        } writers[] = {{Writer::ThisProgram, "this program"},
                       {Writer::OtherKeeps, "another program that keeps every key"},
                       {Writer::OtherDrops, "another program that drops \"_rev\""},
                       {Writer::OtherFields, "another program that keeps the row's fields only"}};
        for (const auto& w : writers)
            for (const auto& p : pairs)
                QTest::addRow("%s, %s", w.name, p.name)
                    << int(w.w) << int(p.there) << int(p.here) << p.conflict << p.figures
                    << QString::fromLatin1(p.named);
    }
    void bothEditsStand()
    {
        QFETCH(int, writer);
        QFETCH(int, there);
        QFETCH(int, here);
        QFETCH(bool, conflict);
        QFETCH(int, figures);
        QFETCH(QString, named);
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
        Json::object first = Fixture::Object(kRow);
        if (figures >= 0) {
            const Figures& f = kEarlierTotals[figures];
            first["amount"] = f.amount;
            first["vat"] = f.vat;
            first["total"] = EarlierTotal(f);
            // The rounding of now gives another total, but for the last row.
            Json::object now = first;
            DataLayer::RowCalculate(now);
            QCOMPARE(Json::ReadDouble(now, "total", 0) == EarlierTotal(f), figures == 5);
        }
        for (const auto& [id, number] : {std::pair{"SROW", 1}, {"T1", 2}, {"T2", 3}}) {
            Json::object row = first;
            row["number"] = number;
            row["_lastSync"] = -1;
            row["lastedit"] = Utils::Now();
            a.doc[topic].as_object()[id] = std::move(row);
        }
        first["number"] = 2;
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
        std::string madeId; // the row a conversion here made
        switch (changeHere) {
        case Here::Amount: EditOn(a, topic, "T1", {"amount", "total"}, [](Json::object& r) { SetAmount(r, 333); }); break;
        case Here::Vat: CellOn(a, topic, "T1", "vat", 10); break;
        case Here::Reference: CellOn(a, topic, "T1", "reference", "typed here"); break;
        case Here::Tick: CellOn(a, topic, "T1", "stage", true); break;
        case Here::Account: CellOn(a, topic, "T1", "account", "TYPED"); break;
        case Here::Year: CellOn(a, topic, "T1", "year", 2027); break;
        case Here::TransactionId: CellOn(a, topic, "T1", "transactionid", "TR-9"); break;
        case Here::Note:
            // As the row detail writes the note it holds.
            EditOn(a, topic, "T1", {"note"}, [](Json::object& r) { r["note"] = "typed here"; });
            break;
        case Here::MultipleUpdate:
            // The fields a multiple update of the Reference sets.
            EditOn(a, topic, "T1", {"year", "month", "day", "reference"}, [](Json::object& r) {
                r["reference"] = "MU";
                r["year"] = 2026;
                r["month"] = 3;
                r["day"] = 2;
            });
            break;
        case Here::Action:
            EditOn(a, topic, "T1", {"actions"},
                   [](Json::object& r) { SetAction(r, 1, "description", "mail twice"); });
            break;
        case Here::ActionAdded:
            EditOn(a, topic, "T1", {"actions"},
                   [](Json::object& r) { r["actions"].as_array().push_back(AddedAction("added here")); });
            break;
        case Here::ActionEntered: {
            // "+" adds an empty action, which is no change of the row; what
            // is typed into it then is.
            Json::object& row = *RowIn(a.doc, topic, "T1");
            Json::value blank = AddedAction("");
            row["actions"].as_array().push_back(blank);
            EditOn(a, topic, "T1", {"actions"}, [](Json::object& r) {
                r["actions"].as_array().back().as_object()["description"] = "added here";
            });
            break;
        }
        case Here::ActionRemoved:
            EditOn(a, topic, "T1", {"actions"}, [](Json::object& r) { RemoveAction(r, "mail"); });
            break;
        case Here::Conversion: madeId = Fixture::ConvertOn(a, topic, "T1"); break;
        }
        const Json::object heldHere = *RowIn(a.doc, topic, "T1");
        SyncOn(env, a);
        const QStringList lines = Warnings(a.log);
        if (conflict) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(" : Row changed here and on the service, the fields changed on both sides "
                                            "keep this computer's values (" + named + "), the service's version was"),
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
        Json::object expected = first;
        if (!conflict)
            ChangeThere(changeThere, expected);
        for (const auto& kv : heldHere)
            if (!RowVersion::IsMarkKey(kv.key()) && !Json::Find(first, kv.key()))
                expected[kv.key()] = kv.value(); // fields A added (a conversion's)
        for (const char* f : {"reference", "amount", "vat", "total", "stage", "account", "year", "transactionid", "note"})
            if (!RowVersion::SameValue(Json::Find(heldHere, f), Json::Find(first, f)))
                expected[f] = heldHere.at(f);
        if (changeHere == Here::Action)
            SetAction(expected, 1, "description", "mail twice");
        if (changeHere == Here::ActionAdded || changeHere == Here::ActionEntered)
            expected["actions"].as_array().push_back(AddedAction("added here"));
        if (changeHere == Here::ActionRemoved)
            RemoveAction(expected, "mail");
        if (changeHere == Here::Conversion)
            expected["stage"] = false;
        for (const auto& kv : expected)
            QVERIFY2(RowVersion::SameValue(Json::Find(*stored, kv.key()), &kv.value()),
                     qPrintable(Json::ToQString(kv.key()) + ": " + Text(Json::Find(*stored, kv.key())) + ", not "
                                + Text(&kv.value())));
        // The total follows the amount typed: never one computed here from
        // an amount that was not.
        if (figures >= 0 || changeThere == There::Amount || changeHere == Here::Amount) {
            Json::object computed = *stored;
            DataLayer::RowCalculate(computed);
            QCOMPARE(Json::ReadDouble(*stored, "total", -1), Json::ReadDouble(computed, "total", 0));
        }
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
            // The other computer's change reaches the row the conversion
            // made, whose own action follows the actions the converted row
            // holds.
            const Json::object* copy = StoreRow(server, "actual", madeId.c_str());
            QVERIFY(copy);
            Json::array actions = copy->at("actions").as_array();
            QVERIFY(!actions.empty());
            QCOMPARE(Json::ReadBool(actions.back().as_object(), "system", false), true);
            actions.pop_back();
            const Json::value own = actions;
            QCOMPARE(Text(&own), Text(Json::Find(*stored, "actions")));
            QCOMPARE(Json::ReadBool(*stored, "converted", false), true);
        }
    }

    // A row converted on one computer while the other adds an action to it
    // or removes one: whichever syncs first, the converted row and the row
    // the conversion made both hold that change, and the row made keeps
    // the conversion's own action (after the actions added elsewhere before
    // it, or before those added here on the converted row after it).
    // Nothing is logged as lost.
    void conversionMeetsAnActionAddedOrRemoved_data()
    {
        QTest::addColumn<bool>("convertedFirst");
        QTest::addColumn<bool>("added");
        for (const bool convertedFirst : {false, true})
            for (const bool added : {true, false})
                QTest::addRow("%s, an action %s", convertedFirst ? "converted, then" : "converted after",
                              added ? "added" : "removed")
                    << convertedFirst << added;
    }
    void conversionMeetsAnActionAddedOrRemoved()
    {
        QFETCH(bool, convertedFirst);
        QFETCH(bool, added);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"order\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"order\":{},\"_config\":{\"realm\":\"realm1\"}}");
        BothHold(env, a, b, "order", "O1");
        const auto change = [&] {
            EditOn(b, "order", "O1", {"actions"}, [&](Json::object& r) {
                if (added)
                    r["actions"].as_array().push_back(AddedAction("added B"));
                else
                    RemoveAction(r, "call");
            });
            SyncOn(env, b);
            QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        };
        if (!convertedFirst)
            change();
        const std::string made = Fixture::ConvertOn(a, "order", "O1");
        const char* c1 = made.c_str();
        SyncOn(env, a);
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
        if (convertedFirst)
            change();
        for (Device* d : {&a, &b, &a}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
        }

        QString conversion; // the conversion's own action
        for (const Json::value& action : RowIn(a.doc, "actual", c1)->at("actions").as_array())
            if (Json::ReadBool(action.as_object(), "system", false))
                conversion = Json::ReadString(action.as_object(), "description");
        QStringList onOrder = added ? QStringList{"call", "mail", "added B"} : QStringList{"mail"};
        QStringList onCopy = onOrder;
        onCopy.insert(added && convertedFirst ? 2 : onCopy.size(), conversion);
        auto descriptions = [](const Json::object* r) {
            QStringList out;
            if (const Json::array* actions = r ? Json::FindArray(*r, "actions") : nullptr)
                for (const Json::value& action : *actions)
                    out << Json::ReadString(action.as_object(), "description");
            return out;
        };
        QCOMPARE(descriptions(StoreRow(server, "order", "O1")), onOrder);
        QCOMPARE(descriptions(StoreRow(server, "actual", c1)), onCopy);
        QCOMPARE(Json::ReadString(*StoreRow(server, "order", "O1"), "childrowid"), QString::fromStdString(made));
        for (Device* d : {&a, &b}) {
            QCOMPARE(descriptions(RowIn(d->doc, "order", "O1")), onOrder);
            QCOMPARE(descriptions(RowIn(d->doc, "actual", c1)), onCopy);
            QVERIFY(RowVersion::SameContent(*RowIn(d->doc, "actual", c1), *StoreRow(server, "actual", c1)));
        }
    }

    // A types a note and syncs, then an amount and syncs; B, behind, types
    // the same note and amount (in cells that say what they changed, or in
    // edits that do not). B's change is in the service's version, made on
    // another: nothing is lost and no line says so; B takes that version.
    // Another amount typed on B is a conflict, named in its line.
    void sameValuesTypedOnBothSides_data()
    {
        QTest::addColumn<bool>("fieldsKnown");
        QTest::addColumn<int>("amountOnB");
        QTest::newRow("the same values typed in cells") << true << 50;
        QTest::newRow("the same values, edits that do not say what") << false << 50;
        QTest::newRow("another amount typed in a cell") << true << 60;
    }
    void sameValuesTypedOnBothSides()
    {
        QFETCH(bool, fieldsKnown);
        QFETCH(int, amountOnB);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MadeAndSent(env, "deviceA");
        Device b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
        SyncOn(env, b);
        auto note = [](Json::object& r) { r["note"] = "typed"; };
        EditOn(a, "actual", "T1", {"note"}, note);
        SyncOn(env, a);
        EditOn(a, "actual", "T1", {"amount"}, [](Json::object& r) { SetAmount(r, 50); });
        SyncOn(env, a);
        const std::vector<std::string> none;
        EditOn(b, "actual", "T1", fieldsKnown ? std::vector<std::string>{"note"} : none, note);
        EditOn(b, "actual", "T1", fieldsKnown ? std::vector<std::string>{"amount"} : none,
               [&](Json::object& r) { SetAmount(r, amountOnB); });
        SyncOn(env, b);
        const QStringList lines = Warnings(b.log);
        const Json::object* stored = StoreRow(server, "actual", "T1");
        QVERIFY(stored);
        if (amountOnB != 50) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(" : Row changed here and on the service, the fields changed on both sides "
                                            "keep this computer's values (amount), the service's version was"),
                     qPrintable(lines.first()));
            QCOMPARE(Json::ReadInt(*stored, "amount", 0), int64_t(amountOnB));
        } else {
            QVERIFY2(lines.isEmpty(), qPrintable(b.log.join('\n')));
            QVERIFY(b.log.filter(" : Row sent for topic : actual, id: T1").isEmpty());
        }
        QCOMPARE(Json::ReadString(*stored, "note"), QStringLiteral("typed"));
        SyncOn(env, a);
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
        for (const Device* d : {&a, &b}) {
            const Json::object held = Fixture::Held(*d, "T1");
            QVERIFY(RowVersion::SameContent(held, *stored));
            QVERIFY(!held.contains(RowVersion::kChangedKey));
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
        Device a = MadeAndSent(env, "deviceA");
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

    // The actions matched against the list the change was made on: changes
    // of different actions, an action added on one side and another
    // changed on the other, an action removed on one side while another is
    // changed on the other, and actions added or removed on both sides all
    // stand (the other version's added actions first where both added at
    // one place, one added alike counting once); only an action changed on
    // both sides to different ends, or removed on one side and changed on
    // the other, is a conflict, where this computer's stands.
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
        QTest::newRow("changed here, the same removed there") << "[1,2]" << "[1,20]" << "[1]" << "[1,20]" << true;
        QTest::newRow("added on both") << "[1]" << "[1,5]" << "[1,6]" << "[1,6,5]" << false;
        QTest::newRow("added alike on both") << "[1]" << "[1,5]" << "[1,5]" << "[1,5]" << false;
        QTest::newRow("added on both, one of them alike") << "[1]" << "[1,5,7]" << "[1,5,6]" << "[1,5,6,7]" << false;
        QTest::newRow("added in the middle here, at the end there")
            << "[1,2]" << "[1,5,2]" << "[1,2,6]" << "[1,5,2,6]" << false;
        QTest::newRow("removed on both, alike") << "[1,2,3]" << "[1,3]" << "[1,3]" << "[1,3]" << false;
        QTest::newRow("removed on both, apart") << "[1,2,3]" << "[2,3]" << "[1,2]" << "[2]" << false;
        QTest::newRow("removed here, added there") << "[1,2]" << "[1]" << "[1,2,6]" << "[1,6]" << false;
        QTest::newRow("added here, removed there") << "[1,2]" << "[1,2,5]" << "[2]" << "[2,5]" << false;
        QTest::newRow("removed and changed here, another changed there")
            << "[1,2,3]" << "[10,3]" << "[1,2,30]" << "[10,30]" << false;
        QTest::newRow("none before, added on both") << "null" << "[5]" << "[6]" << "[6,5]" << false;
        QTest::newRow("no list here") << "[1]" << "7" << "[1,6]" << "7" << true;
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
    // fields of unknown value and goes on top of the service's version.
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

        // A file of the earlier version: the number 7 noted as a tool's (no
        // value kept); the service holds another number and another note.
        Json::object old = settled;
        old["number"] = 7;
        old["_lastSync"] = -1;
        old[RowVersion::kToolKey] = Json::array{"number"};
        QVERIFY(RowVersion::FieldsKnown(old));
        Json::object listed = settled;
        listed["number"] = 3;
        listed["note"] = "there";
        RowVersion::Take(listed, RowVersion::Held(settled).rev);
        const RowVersion::OnTop top = RowVersion::PutOnTop(listed, old);
        QVERIFY(top.conflicts.empty());
        QCOMPARE(Json::ReadInt(listed, "number", 0), int64_t(7));
        QCOMPARE(Json::ReadString(listed, "note"), QStringLiteral("there"));
        listed["_lastSync"] = -1; // as the sync marks it, changed
        QCOMPARE(RowVersion::ToolFields(listed), std::vector<std::string>{"number"});
    }

    // A note of what changed here that does not account for the row (the
    // data file edited outside the program) counts for nothing: A's row,
    // changed by hand with that note beside it, goes as this computer's
    // whole over B's newer amount, which A's log holds whole in one "???? "
    // line; B then takes A's row. The note never reaches the service.
    void noteThatDoesNotAccountForTheRow_data()
    {
        QTest::addColumn<QString>("field");   // the field changed by hand
        QTest::addColumn<QString>("value");   // its value
        QTest::addColumn<QString>("changed"); // the "_changed" note, if any
        QTest::addColumn<QString>("tools");   // the "_toolSet" note, if any
        const QString unit = QStringLiteral(",\"vat\":[0],\"total\":[20]}");
        QTest::newRow("a tools' note of a field no tool changes, the note changed")
            << "note" << "\"typed here\"" << "" << "[\"amount\"]";
        QTest::newRow("a tools' note of a field no tool changes, beside a sound note")
            << "note" << "\"typed here\"" << "{\"note\":[\"first\"]}" << "[\"amount\"]";
        QTest::newRow("a value that is no list") << "amount" << "333" << "{\"amount\":\"junk\"" + unit << "";
        QTest::newRow("a list of two values") << "amount" << "333" << "{\"amount\":[100,1]" + unit << "";
        QTest::newRow("null") << "amount" << "333" << "{\"amount\":null" + unit << "";
        QTest::newRow("a value of another type") << "amount" << "333" << "{\"amount\":[\"20\"]" + unit << "";
        QTest::newRow("a note naming only the VAT") << "amount" << "333" << "{\"vat\":[0]}" << "";
        QTest::newRow("a note that leaves out the field that changed")
            << "note" << "\"typed here\"" << "{\"reference\":[\"r0\"]}" << "";
        QTest::newRow("a note that is no object") << "amount" << "333" << "[\"amount\"]" << "";
    }
    void noteThatDoesNotAccountForTheRow()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, changed);
        QFETCH(QString, tools);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
        Device b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
        BothHold(env, a, b, "actual", "T1");
        EditOn(b, "actual", "T1", {"amount", "total"}, [](Json::object& r) { SetAmount(r, 111); });
        SyncOn(env, b);

        // A's file, changed by another program.
        Json::object& edited = *RowIn(a.doc, "actual", "T1");
        const std::string key = field.toStdString();
        edited[key] = *Json::Parse(value.toStdString());
        if (field == "amount")
            edited["total"] = edited[key];
        edited["_lastSync"] = -1;
        edited["lastedit"] = Utils::Now();
        if (!changed.isEmpty())
            edited[RowVersion::kChangedKey] = *Json::Parse(changed.toStdString());
        if (!tools.isEmpty())
            edited[RowVersion::kToolKey] = *Json::Parse(tools.toStdString());
        Json::object whole = edited;
        RowVersion::ForgetChanges(whole);
        QVERIFY(!RowVersion::FieldsKnown(edited));
        QVERIFY(RowVersion::ToolFields(edited).empty());

        SyncOn(env, a);
        const QStringList lines = Warnings(a.log);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(" : Row changed here and on the service, this version is kept and sent, the "
                                        "service's version was, for topic : actual, id: T1 | "),
                 qPrintable(lines.first()));
        QVERIFY(lines.first().contains("\"amount\":111"));
        const Json::object* stored = StoreRow(server, "actual", "T1");
        QVERIFY(stored);
        QVERIFY2(RowVersion::SameContent(*stored, whole), qPrintable(Text(Json::Find(server.store, "actual"))));
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        for (Device* d : {&a, &b}) {
            QVERIFY(RowVersion::SameContent(*RowIn(d->doc, "actual", "T1"), *stored));
            QVERIFY(!Fixture::ReadFile(d->file).contains("_changed"));
            QVERIFY(!Fixture::ReadFile(d->file).contains("_toolSet"));
        }
    }

    // A change that does not say what it changed meets the service's
    // version put back elsewhere to the very content it was made on (an
    // amount typed and typed back): the change goes over it, and nothing
    // is lost, so no "???? " line says otherwise.
    void wholeChangeOverTheVersionPutBack()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
        Device b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
        BothHold(env, a, b, "actual", "T1");
        const int amount = int(Json::ReadInt(*RowIn(b.doc, "actual", "T1"), "amount", 0));
        EditOn(b, "actual", "T1", {"amount", "total"}, [](Json::object& r) { SetAmount(r, 111); });
        SyncOn(env, b);
        EditOn(b, "actual", "T1", {"amount", "total"}, [&](Json::object& r) { SetAmount(r, amount); });
        SyncOn(env, b);

        Json::object& edited = *RowIn(a.doc, "actual", "T1");
        edited["note"] = "typed here";
        edited["_lastSync"] = -1;
        edited["lastedit"] = Utils::Now();
        QVERIFY(!RowVersion::FieldsKnown(edited));
        SyncOn(env, a);
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
        QVERIFY2(a.log.filter(" : Row changed here and put back on the service to the version this change was made "
                              "on, this version is kept and sent, for topic : actual, id: T1")
                         .size() == 1,
                 qPrintable(a.log.join('\n')));
        const Json::object* stored = StoreRow(server, "actual", "T1");
        QVERIFY(stored);
        QCOMPARE(Json::ReadString(*stored, "note"), QStringLiteral("typed here"));
        QCOMPARE(Json::ReadInt(*stored, "amount", -1), int64_t(amount));
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(Json::ReadString(*RowIn(b.doc, "actual", "T1"), "note"), QStringLiteral("typed here"));
    }

    // A note naming fields this program does not know (twenty thousand of
    // them) is none it wrote: it is dropped when the file is read, with one
    // "???? " line, and the row goes as this computer's whole at the sync.
    void noteOfUnknownFieldsDroppedWhenRead()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
        Device b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
        BothHold(env, a, b, "actual", "T1");
        EditOn(b, "actual", "T1", {"note"}, [](Json::object& r) { r["note"] = "typed there"; });
        SyncOn(env, b);

        Json::object& edited = *RowIn(a.doc, "actual", "T1");
        edited["amount"] = edited["total"] = 333;
        edited["_lastSync"] = -1;
        edited["lastedit"] = Utils::Now();
        Json::object note = Fixture::Object("{\"amount\":[20],\"vat\":[0],\"total\":[20]}");
        for (int i = 0; i < 20000; ++i)
            note[QStringLiteral("k%1").arg(i).toStdString()] = Json::array{i};
        edited[RowVersion::kChangedKey] = std::move(note);
        const QString file = Fixture::WriteFile(TestEnv::Documents(), QStringLiteral("noted.json"),
                                                QByteArray::fromStdString(Json::WriteCompact(a.doc)));
        SyncEngine::ResetForTests();
        env.log.clear();
        QVERIFY(DataLayer::PersistenceOpen(file));
        const QStringList told = Warnings(env.log);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(" : The data file's notes of what changed here named fields this program does "
                                       "not know, they are dropped, each row goes as this computer's whole: "
                                       "actual/T1"),
                 qPrintable(told.first()));
        QVERIFY(!DataLayer::RowFind("actual", "T1")->contains(RowVersion::kChangedKey));
        env.log.clear();
        Fixture::Sync();
        const QStringList lines = Warnings(env.log);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(" : Row changed here and on the service, this version is kept and sent") &&
                     lines.first().contains("typed there"),
                 qPrintable(lines.first()));
        QCOMPARE(Json::ReadInt(*StoreRow(server, "actual", "T1"), "amount", 0), int64_t(333));
        QVERIFY(!Fixture::ReadFile(file).contains("_changed"));
    }
};

QM_TEST_MAIN(TestSyncFieldMerge)
#include "test_sync_field_merge.moc"
