// A conversion on two computers: a row converted on both before either
// synced is converted once (the same conversion stands on every computer,
// whatever order they sync in, also on one that made neither), and what
// was changed in the row that goes reaches the row that stays; an undo of
// a conversion while another computer edits the row it made brings that
// edit back to the row the undo brings back. Never are both rows of a
// conversion live, and nothing is lost untold.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowMerge.h"
#include "data/RowVersion.h"
#include "data/Utils.h"

namespace {

using Fixture::ConvertOn;
using Fixture::Device;
using Fixture::EditOn;
using Fixture::MadeFrom;
using Fixture::MakeDevice;
using Fixture::StoreRow;
using Fixture::SyncOn;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

constexpr const char* kDocument =
    R"({"budget":{},"prospect":{},"order":{},"actual":{},"_config":{"realm":"realm1"}})";

// The row converted (#1, 900.00, two actions).
constexpr const char* kRow = R"({"account":"ACC","number":1,"amount":900,"vat":0,"total":900,"note":"first",
"reference":"R1","stage":true,"year":2026,"month":3,"day":2,"transactionid":"",
"actions":[{"completed":false,"dueon":1.7e9,"owner":"","description":"call"},
{"completed":false,"dueon":1.7e9,"owner":"","description":"mail"}]})";
// A row of the topic it is converted to (#3, 80.00).
constexpr const char* kOther = R"({"account":"ACC","number":3,"amount":80,"vat":0,"total":80,"note":"other",
"reference":"","stage":false,"year":2026,"month":3,"day":1,"transactionid":""})";

const char* TargetOf(const QString& topic)
{
    return topic == "budget" ? "prospect" : topic == "prospect" ? "order" : "actual";
}

Json::object* RowIn(Json::object& doc, const char* topic, const std::string& id)
{
    Json::object* rows = Json::FindObject(doc, topic);
    return rows ? Json::FindObject(*rows, id) : nullptr;
}

// Devices named names holding the row converted (O1 in topic) and another
// row (R1) of the topic it goes to, written by the first and synced by all.
std::vector<Device> InStep(Env& env, const char* topic, std::initializer_list<const char*> names)
{
    std::vector<Device> devices;
    for (const char* name : names)
        devices.push_back(MakeDevice(name, kDocument));
    for (const auto& [t, id, text] : {std::tuple{topic, "O1", kRow}, {TargetOf(topic), "R1", kOther}}) {
        Json::object row = Fixture::Object(text);
        row["_lastSync"] = -1;
        row["lastedit"] = Utils::Now();
        devices.front().doc[t].as_object()[id] = std::move(row);
    }
    for (Device& d : devices)
        SyncOn(env, d);
    return devices;
}

void SetAmount(Json::object& row, double amount)
{
    row["amount"] = amount;
    row["total"] = amount * (1 + Json::ReadDouble(row, "vat", 0) / 100);
}

// The sum of the totals of the rows a topic lists (converted rows leave
// the lists and sums).
double Sum(const Json::object& doc, const char* topic)
{
    double sum = 0;
    if (const Json::object* rows = Json::FindObject(doc, topic))
        for (const auto& kv : *rows)
            if (const Json::object* row = kv.value().if_object();
                row && !row->contains("_deleted") && !Json::ReadBool(*row, "converted", false))
                sum += Json::ReadDouble(*row, "total", 0);
    return sum;
}

// The numbers of the rows a topic lists, each once.
bool NumbersApart(const Json::object& doc, const char* topic)
{
    QSet<qint64> numbers;
    int listed = 0;
    if (const Json::object* rows = Json::FindObject(doc, topic))
        for (const auto& kv : *rows)
            if (const Json::object* row = kv.value().if_object();
                row && !row->contains("_deleted") && !Json::ReadBool(*row, "converted", false)) {
                numbers.insert(Json::ReadInt(*row, "number", 0));
                ++listed;
            }
    return numbers.size() == listed;
}

// The lines of a log about conversions made twice.
QStringList TwiceLines(const QStringList& log) { return log.filter(" : Row converted on two computers"); }

QString Text(const Json::object* row) { return row ? QString::fromStdString(Json::WriteCompact(*row)) : "none"; }

// What each file and the service hold at the end: one row made from O1,
// the one that stands, which O1 names; the amount counts once.
void CheckOneConversion(const FakeSyncService& server, const std::vector<Device*>& devices, const char* topic,
                        const std::string& stands, double amount)
{
    const char* target = TargetOf(topic);
    QCOMPARE(MadeFrom(server.store, target, topic, "O1"), QStringList{Json::ToQString(stands)});
    const Json::object* father = StoreRow(server, topic, "O1");
    QVERIFY(father);
    QCOMPARE(Json::ReadString(*father, "childrowid"), Json::ToQString(stands));
    QVERIFY(Json::ReadBool(*father, "converted", false));
    QVERIFY(NumbersApart(server.store, target));
    for (Device* d : devices) {
        QCOMPARE(MadeFrom(d->doc, target, topic, "O1"), QStringList{Json::ToQString(stands)});
        QCOMPARE(Json::ReadString(*RowIn(d->doc, topic, "O1"), "childrowid"), Json::ToQString(stands));
        QVERIFY2(RowVersion::SameContent(*RowIn(d->doc, target, stands), *StoreRow(server, target, stands.c_str())),
                 qPrintable(d->file + ": " + Text(RowIn(d->doc, target, stands))));
        QCOMPARE(Sum(d->doc, target), 80 + amount);
        QVERIFY(Fixture::ReadFile(d->file).contains(QByteArray::fromStdString(stands)));
    }
}

} // namespace

class TestSyncConversions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // A and B hold O1; A converts it first, B (not synced since) converts
    // it too. Either syncs first, then the other, then the first again.
    // The service and both files end with one row made from O1, A's (the
    // earlier conversion), which O1 names; the computer that finds the
    // second conversion says what it did in one line, and nothing is
    // written as lost. What B changed in its row meanwhile reaches A's; an
    // amount both changed keeps A's value, and B's row is written whole.
    void convertedOnBothSides_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("standingSyncsFirst");
        QTest::addColumn<QString>("edit");
        for (const char* topic : {"order", "prospect", "budget"})
            for (bool first : {true, false})
                for (const char* edit : {"none", "note of the row that goes", "amount of both rows"}) {
                    if (QByteArray(topic) != "order" && QByteArray(edit) != "none")
                        continue;
                    QTest::addRow("%s, %s syncs first, %s", topic,
                                  first ? "the conversion that stands" : "the other", edit)
                        << topic << first << edit;
                }
    }
    void convertedOnBothSides()
    {
        QFETCH(QString, topic);
        QFETCH(bool, standingSyncsFirst);
        QFETCH(QString, edit);
        const std::string t = Json::ToStd(topic);
        const char* target = TargetOf(topic);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::vector<Device> devices = InStep(env, t.c_str(), {"deviceA", "deviceB"});
        Device& a = devices[0];
        Device& b = devices[1];
        const std::string fromA = ConvertOn(a, t.c_str(), "O1");
        const std::string fromB = ConvertOn(b, t.c_str(), "O1");
        QVERIFY(!fromA.empty() && !fromB.empty());
        // Both numbered after the rows they found: #4.
        QCOMPARE(Json::ReadInt(*RowIn(a.doc, target, fromA), "number", 0), int64_t(4));
        QCOMPARE(Json::ReadInt(*RowIn(b.doc, target, fromB), "number", 0), int64_t(4));
        QVERIFY(RowVersion::ConversionStands(fromA, fromB));
        if (edit == "note of the row that goes") {
            EditOn(b, target, fromB.c_str(), {}, [](Json::object& r) { r["note"] = "typed on B"; });
        } else if (edit == "amount of both rows") {
            EditOn(a, target, fromA.c_str(), {}, [](Json::object& r) { SetAmount(r, 950); });
            EditOn(b, target, fromB.c_str(), {}, [](Json::object& r) { SetAmount(r, 870); });
        }
        const Json::object goes = *RowIn(b.doc, target, fromB);
        Device& first = standingSyncsFirst ? a : b;
        Device& second = standingSyncsFirst ? b : a;
        QStringList lines, twice;
        int foundIn = -1;
        int sync = 0;
        for (Device* d : {&first, &second, &first, &second}) {
            SyncOn(env, *d);
            lines << Warnings(d->log);
            if (!TwiceLines(d->log).isEmpty())
                foundIn = sync;
            twice << TwiceLines(d->log);
            ++sync;
        }
        // Found by the second to sync, in one line.
        QCOMPARE(twice.size(), 1);
        QCOMPARE(foundIn, 1);
        QVERIFY2(twice.first().contains(QString(target) + "/" + Json::ToQString(fromA)), qPrintable(twice.first()));
        QVERIFY2(twice.first().contains("(" + QString(target) + "/" + Json::ToQString(fromB) + ") is deleted"),
                 qPrintable(twice.first()));
        double amount = 900;
        if (edit == "amount of both rows") {
            // A's amount stays; B's row is written whole, with its amount,
            // by the computer that found it, and on B (whose edit went)
            // when that was A.
            amount = 950;
            QVERIFY2(twice.first().startsWith("???? ") && twice.first().contains("(amount, vat, total)"),
                     qPrintable(twice.first()));
            QCOMPARE(lines.size(), standingSyncsFirst ? 1 : 2);
            for (const QString& line : lines) {
                const std::optional<Json::value> logged = Json::Parse(line.section(" | ", -1).toStdString());
                QVERIFY2(logged && logged->is_object() && RowVersion::SameContent(logged->as_object(), goes),
                         qPrintable(line));
            }
        } else {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
            QVERIFY(twice.first().startsWith("==== "));
        }
        CheckOneConversion(server, {&a, &b}, t.c_str(), fromA, amount);
        const Json::object* stays = StoreRow(server, target, fromA.c_str());
        QCOMPARE(Json::ReadString(*stays, "note"), edit == "note of the row that goes" ? "typed on B" : "first");
        QCOMPARE(Json::ReadInt(*stays, "number", 0), int64_t(4));
        // Its actions: the row's two, and one conversion's own.
        QCOMPARE(stays->at("actions").as_array().size(), std::size_t(3));
        for (Device* d : {&a, &b}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty() && TwiceLines(d->log).isEmpty(), qPrintable(d->log.join('\n')));
            QVERIFY(!Fixture::ReadFile(d->file).contains("_changed"));
        }
    }

    // Both rows made reached the service before either computer saw the
    // other's (B's answers were lost after the service stored them). C,
    // which made neither, finds the second conversion and keeps the one
    // that stands; A and B then take what C did, each without a line of a
    // loss, and every later sync leaves it so.
    void convertedTwiceOnTheServiceAlready()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::vector<Device> devices = InStep(env, "order", {"deviceA", "deviceB", "deviceC"});
        Device& a = devices[0];
        Device& b = devices[1];
        Device& c = devices[2];
        const Json::object before = server.store;
        const std::string fromA = ConvertOn(a, "order", "O1");
        const std::string fromB = ConvertOn(b, "order", "O1");
        EditOn(b, "actual", fromB.c_str(), {}, [](Json::object& r) { r["reference"] = "paid on B"; });
        SyncOn(env, a);
        // B lists as if before A's sync, and its writes are stored without
        // an answer.
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "list" || r.segments.value(0) == "count")
                return server.ServeAsOf(before, r);
            server.Serve(r);
            return FakeSyncService::Dropped();
        };
        SyncOn(env, b);
        server.handler = nullptr;
        QCOMPARE(MadeFrom(server.store, "actual", "order", "O1"), QStringList({Json::ToQString(fromA), Json::ToQString(fromB)}));
        SyncOn(env, c);
        QCOMPARE(TwiceLines(c.log).size(), 1);
        QVERIFY2(Warnings(c.log).isEmpty(), qPrintable(c.log.join('\n')));
        for (Device* d : {&a, &b, &a, &c, &b}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty() && TwiceLines(d->log).isEmpty(), qPrintable(d->log.join('\n')));
        }
        CheckOneConversion(server, {&a, &b, &c}, "order", fromA, 900);
        // What B changed in its row reached the row that stays.
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", fromA.c_str()), "reference"), QStringLiteral("paid on B"));
    }

    // A undoes a conversion (O1 comes back, the row it made is deleted)
    // while B, not synced since, edits that row's amount or ticks one of
    // its actions. Whichever syncs first, the service and both files end
    // with O1 back, holding B's edit, and the row made gone: never both
    // live, no line of a loss.
    void undoAgainstAnEditOfTheRowMade_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("undoSyncsFirst");
        for (const char* edit : {"amount", "action"})
            for (bool first : {true, false})
                QTest::addRow("%s, %s syncs first", edit, first ? "the undo" : "the edit") << edit << first;
    }
    void undoAgainstAnEditOfTheRowMade()
    {
        QFETCH(QString, edit);
        QFETCH(bool, undoSyncsFirst);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::vector<Device> devices = InStep(env, "order", {"deviceA", "deviceB"});
        Device& a = devices[0];
        Device& b = devices[1];
        const std::string made = ConvertOn(a, "order", "O1");
        SyncOn(env, a);
        SyncOn(env, b);
        QVERIFY(RowIn(b.doc, "actual", made));
        Fixture::UndoConvertOn(a, "actual", made.c_str());
        if (edit == "amount")
            EditOn(b, "actual", made.c_str(), {"amount", "total"}, [](Json::object& r) { SetAmount(r, 880); });
        else
            EditOn(b, "actual", made.c_str(), {"actions"}, [](Json::object& r) {
                r["actions"].as_array()[1].as_object()["completed"] = true;
            });
        Device& first = undoSyncsFirst ? a : b;
        Device& second = undoSyncsFirst ? b : a;
        QStringList lines;
        for (Device* d : {&first, &second, &first, &second}) {
            SyncOn(env, *d);
            lines << Warnings(d->log);
            // Both rows are never live on the service.
            QVERIFY(!(StoreRow(server, "actual", made.c_str())
                      && !StoreRow(server, "actual", made.c_str())->contains("_deleted")
                      && !Json::ReadBool(*StoreRow(server, "order", "O1"), "converted", false)));
        }
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        const Json::object* back = StoreRow(server, "order", "O1");
        QVERIFY(back && !back->contains("converted") && !back->contains("childrowid"));
        const Json::object* gone = StoreRow(server, "actual", made.c_str());
        QVERIFY(gone && gone->contains("_deleted"));
        if (edit == "amount") {
            QCOMPARE(Json::ReadDouble(*back, "amount", 0), 880.0);
            QCOMPARE(Json::ReadDouble(*back, "total", 0), 880.0);
        } else {
            const Json::array& actions = back->at("actions").as_array();
            QCOMPARE(actions.size(), std::size_t(2)); // the conversion's own went with its row
            QVERIFY(Json::ReadBool(actions[1].as_object(), "completed", false));
        }
        for (Device* d : {&a, &b}) {
            QVERIFY(!RowIn(d->doc, "actual", made));
            QVERIFY(RowVersion::SameContent(*RowIn(d->doc, "order", "O1"), *back));
            QCOMPARE(Sum(d->doc, "order"), edit == "amount" ? 880.0 : 900.0);
            QCOMPARE(Sum(d->doc, "actual"), 80.0);
        }
    }
};

QM_TEST_MAIN(TestSyncConversions)
#include "test_sync_conversions.moc"
