// Devices working at random against the test service, which goes back
// between their syncs: every device ends with the same rows as the
// service, and no edit or deletion that its writer saw acknowledged is
// rolled back. Runs start from rows made with this program or from rows
// without revision (as users' files and the service hold them after an
// upgrade); besides the devices, another program that keeps no revision
// (it sends "_rev" back as it found it) edits rows, and the devices change
// rows in ways the program never marks.
//
// CI runs a few seeds of each table; SYNC_RUNS_FROM and SYNC_RUNS_TO run a
// long sweep by hand (SYNC_TRACE shows each step).
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"
#include "data/Utils.h"
#include "sync/SyncEngine.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

using Fixture::Delete;
using Fixture::Device;
using Fixture::Edit;
using Fixture::MakeDevice;
using Fixture::Notes;
using Fixture::Start;
using Fixture::SyncOn;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

// The rows of a random run's table: the seeds given for each start, or the
// range SYNC_RUNS_FROM .. SYNC_RUNS_TO for each when set (a long sweep run
// by hand).
void SeedRows(std::vector<int> revised, std::vector<int> upgraded)
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("start");
    if (qEnvironmentVariableIsSet("SYNC_RUNS_FROM")) {
        revised.clear();
        for (int s = qEnvironmentVariableIntValue("SYNC_RUNS_FROM"); s <= qEnvironmentVariableIntValue("SYNC_RUNS_TO"); ++s)
            revised.push_back(s);
        upgraded = revised;
    }
    for (int seed : revised)
        QTest::addRow("run %d, %s", seed, Fixture::StartName(Start::Revised)) << seed << int(Start::Revised);
    for (int seed : upgraded)
        QTest::addRow("run %d, %s", seed, Fixture::StartName(Start::Upgraded)) << seed << int(Start::Upgraded);
}

// The "???? " lines of a sync, but the one that says the record of the
// service waits for the next save: the devices' documents are put in place
// without the stamp of their files, which the program takes when it reads
// one, so a sync that changed only that record cannot write it.
QStringList Losses(const QStringList& log)
{
    QStringList lines = Warnings(log);
    lines.removeIf([](const QString& l) { return l.contains(" : The sync's record of the service is not written yet"); });
    return lines;
}

std::vector<Device> ThreeDevices()
{
    std::vector<Device> devices;
    for (const char* name : {"deviceA", "deviceB", "deviceC"})
        devices.push_back(MakeDevice(name, Fixture::kEmptyRealmDocument));
    return devices;
}

// Rows every device and the service hold without revision, as after an
// upgrade: made by the first device as rows of a file of an earlier
// version, fetched by the others. Returns their ids.
QStringList UpgradedRows(Env& env, FakeSyncService& server, std::vector<Device>& devices, int count,
                         const std::function<QString(const QString& id)>& note)
{
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        const QString id = "S" + QString::number(i);
        Fixture::PutUnrevised(devices[0], qPrintable(id), qPrintable(note(id)));
        ids << id;
    }
    for (Device& d : devices)
        SyncOn(env, d);
    Fixture::DropRevisions(server, {&devices[0], &devices[1], &devices[2]});
    return ids;
}

// A change the program never marks: an empty action added and left ("+",
// then Escape), or a key completed when the file was read. Like every
// change of a row held here, it notes the version it is made on first.
void UnmarkedChange(Device& d, const QString& id)
{
    Json::object* rows = Json::FindObject(d.doc, "actual");
    Json::object* row = rows ? Json::FindObject(*rows, Json::ToStd(id)) : nullptr;
    if (!row)
        return;
    DataLayer::PersistenceWillChange(*row);
    if (!row->contains("transactionid")) {
        (*row)["transactionid"] = "";
        return;
    }
    Json::value& actions = (*row)["actions"];
    if (!actions.is_array())
        actions = Json::array();
    actions.as_array().emplace_back(Fixture::Object("{\"completed\":false,\"owner\":\"\",\"description\":\"\"}"));
}

} // namespace

class TestSyncRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // Three devices work as users do: they edit and delete the rows they
    // hold and make rows of their own, one with its clock a day ahead, one
    // an hour behind, and change rows in ways the program never marks.
    // Another program edits rows as it last fetched them and sends them with
    // "_rev" as it found it. Between the syncs the service loses rows, is
    // put back to earlier copies of its store, sets its counter back and
    // stores an update after its sender stopped waiting. Then each device
    // syncs a few times, also a day later: every device and the service hold
    // the same rows, no version that its writer saw acknowledged is replaced
    // by one it was made on top of (no acknowledged deletion by the version
    // it deleted), and every "???? " line about a row changed here (or
    // deleted here) and on the service names a version the change was not
    // made from (as far as the revisions name the versions a version comes
    // from).
    void devicesRollNoAcknowledgedEditBack_data()
    {
        // Runs 5, 34, 256, 348 and 383 of a long sweep once failed.
        SeedRows({1, 2, 3, 5, 34, 256, 348, 383}, {1, 2, 3, 4, 5, 6});
    }
    void devicesRollNoAcknowledgedEditBack()
    {
        QFETCH(int, seed);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::mt19937 rng{unsigned(seed)};
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        std::vector<Device> devices = ThreeDevices();
        const double clockOffset[3] = {25 * 3600.0, -3600.0, 0.0};
        // The other program is writer 3.
        constexpr size_t kOther = 3;
        // Every version (a note "vN", a deletion "dN") and the one it was made on.
        std::map<QString, QString> parent;
        std::map<QString, size_t> writer;
        std::map<QString, QString> rowOf;
        std::set<QString> acknowledged;
        std::map<std::pair<size_t, QString>, QString> waitingDeletion;
        int versions = 0;
        if (Start(start) == Start::Upgraded)
            UpgradedRows(env, server, devices, 6, [&](const QString& id) {
                const QString v = "v" + QString::number(++versions);
                parent[v] = QString();
                writer[v] = 0;
                rowOf[v] = id;
                acknowledged.insert(v);
                return v;
            });
        auto olderOrSame = [&](const QString& x, QString of) { // x is of or one it was made on
            for (; !of.isEmpty(); of = parent[of])
                if (of == x)
                    return true;
            return false;
        };
        // x is of or one of the few it was made from that its revision names.
        auto namedOrSame = [&](const QString& x, QString of) {
            for (std::size_t steps = 0; !of.isEmpty() && steps <= RowVersion::kLineage; of = parent[of], ++steps)
                if (of == x)
                    return true;
            return false;
        };
        auto noteOf = [](const Json::object& doc, const QString& id) {
            const Json::object* rows = Json::FindObject(doc, "actual");
            const Json::object* row = rows ? Json::FindObject(*rows, Json::ToStd(id)) : nullptr;
            return row && !row->contains("_deleted") ? Json::ReadString(*row, "note") : QString();
        };
        auto loggedNote = [](const QString& line) {
            const QRegularExpressionMatch m = QRegularExpression("\"note\":\"(v\\d+)\"").match(line.section(" | ", -1));
            return m.captured(1);
        };
        // The rows as the other program last fetched them, "_rev" and all.
        std::map<QString, Json::object> otherHolds;
        auto otherFetches = [&] {
            if (const Json::object* rows = Json::FindObject(server.store, "actual"))
                for (const auto& kv : *rows)
                    if (!kv.value().as_object().contains("_deleted"))
                        otherHolds[Json::ToQString(kv.key())] = kv.value().as_object();
        };
        QStringList falseLines;
        std::vector<FakeSyncService::Request> late;
        bool lateNext = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (!lateNext || r.method != "POST")
                return std::nullopt;
            lateNext = false;
            late.push_back(r); // stored later: its sender stops waiting now
            return FakeSyncService::Dropped();
        };
        auto sync = [&](size_t i) {
            Device& d = devices[i];
            // What the lines of this sync are about, as it starts.
            std::map<QString, QString> changedHere;
            for (const QString& id : Notes(d.doc)) {
                const QString row = id.section('=', 0, 0);
                changedHere[row] = noteOf(d.doc, row);
            }
            const auto deletionsBefore = waitingDeletion;
            SyncOn(env, d);
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo().noquote() << "=== sync" << i << "\n" << d.log.filter(QRegularExpression("^(?!----)")).join("\n")
                                  << "\n_syncState: "
                                  << QString::fromStdString(Json::WriteCompact(d.doc["_syncState"]));
            for (const QString& line : Warnings(d.log)) {
                const QString id = QRegularExpression("id: (\\w+)").match(line).captured(1);
                const QString listed = loggedNote(line);
                // A version of the program without revisions names at most
                // the version it was made on: one it comes from further
                // back may be told as another version (so may one a version
                // of that program comes from).
                if (writer.count(listed) && writer[listed] == kOther)
                    continue;
                if (line.contains(" : Row changed here and on the service, this version is kept")) {
                    const QString base = parent[changedHere[id]];
                    if (namedOrSame(listed, changedHere[id]) && !(writer.count(base) && writer[base] == kOther))
                        falseLines << d.file + ": " + line;
                } else if (line.contains(" : Row deleted here and changed on the service")) {
                    const auto w = deletionsBefore.find({i, id});
                    const QString deleted = w != deletionsBefore.end() ? parent[w->second] : QString();
                    if (w != deletionsBefore.end() && namedOrSame(listed, deleted)
                        && !(writer.count(deleted) && writer[deleted] == kOther))
                        falseLines << d.file + ": " + line;
                }
            }
            // A device's own version once the service acknowledged it; the
            // other program's once a device holds it (a version the service
            // lost before anyone fetched it is nobody's to keep).
            if (const Json::object* rows = Json::FindObject(d.doc, "actual"))
                for (const auto& kv : *rows) {
                    const QString note = Json::ReadString(kv.value().as_object(), "note");
                    if (writer.count(note)
                        && (writer[note] == kOther
                            || (writer[note] == i && !DataLayer::RowAwaitsSync(kv.value().as_object()))))
                        acknowledged.insert(note);
                }
            const Json::object* waiting = Json::FindObject(d.doc, "_deleted_actual");
            for (auto it = waitingDeletion.begin(); it != waitingDeletion.end();) {
                if (it->first.first == i && !(waiting && Json::Find(*waiting, Json::ToStd(it->first.second)))) {
                    acknowledged.insert(it->second);
                    it = waitingDeletion.erase(it);
                } else {
                    ++it;
                }
            }
        };
        otherFetches();
        int rowsMade = 0;
        std::optional<FakeSyncService::Copy> copy;
        for (int step = 0; step < 90; ++step) {
            const size_t i = size_t(pick(3));
            Device& d = devices[i];
            QStringList held = Notes(d.doc);
            for (QString& h : held)
                h = h.section('=', 0, 0);
            const int what = pick(28);
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo() << "step" << step << "device" << i << "what" << what << "versions" << versions;
            if (what < 8 && (what >= 6 || !held.isEmpty())) {
                const QString id = what < 6 ? held[pick(int(held.size()))] : "n" + QString::number(++rowsMade);
                const QString v = "v" + QString::number(++versions);
                parent[v] = what < 6 ? noteOf(d.doc, id) : QString();
                writer[v] = i;
                rowOf[v] = id;
                Edit(d, qPrintable(id), qPrintable(v));
                (*Json::FindObject(d.doc, "actual"))[Json::ToStd(id)].as_object()["lastedit"] =
                    Utils::Now() + clockOffset[i];
            } else if ((what == 8 || what == 22) && !held.isEmpty()) {
                const QString id = held[pick(int(held.size()))];
                const QString token = "d" + QString::number(++versions);
                parent[token] = noteOf(d.doc, id);
                rowOf[token] = id;
                Delete(d, qPrintable(id));
                waitingDeletion[{i, id}] = token;
            } else if (what == 16) {
                copy = server.Snapshot();
            } else if (what == 17 && copy) {
                server.Restore(*copy);
            } else if (what == 18) {
                server.CounterBack(std::max<int64_t>(1, server.stamp - pick(6)));
            } else if (what == 19) {
                if (const Json::object* rows = Json::FindObject(server.store, "actual"); rows && !rows->empty()) {
                    auto it = rows->begin();
                    std::advance(it, pick(int(rows->size())));
                    server.Drop(QStringLiteral("actual"), Json::ToQString(it->key()));
                }
            } else if (what == 20) {
                lateNext = true;
            } else if (what == 21 && !late.empty()) {
                server.Serve(late.front());
                late.erase(late.begin());
            } else if ((what == 23 || what == 24) && !held.isEmpty()) {
                UnmarkedChange(d, held[pick(int(held.size()))]);
            } else if (what == 25) {
                otherFetches();
            } else if ((what == 26 || what == 27) && !otherHolds.empty()) {
                // The other program edits a row as it holds it; the service
                // stores it at once (its edit is acknowledged).
                auto it = otherHolds.begin();
                std::advance(it, pick(int(otherHolds.size())));
                const QString v = "v" + QString::number(++versions);
                Json::object& row = it->second;
                parent[v] = Json::ReadString(row, "note");
                writer[v] = kOther;
                rowOf[v] = it->first;
                row["note"] = Json::FromQString(v);
                row["lastedit"] = Utils::Now();
                Fixture::SendAsAnotherDevice(server, it->first, row);
            } else {
                sync(i);
            }
        }
        server.handler = nullptr;
        for (const FakeSyncService::Request& r : late)
            server.Serve(r);
        // A change the service stored under a stamp it gave again, which a
        // device had listed past, stays hidden from it until the day's
        // listing of every row: the third round is the next day's, and what
        // it finds goes round once more.
        for (int round = 0; round < 4; ++round)
            for (size_t i = 0; i < devices.size(); ++i) {
                if (round == 2)
                    Fixture::WholeListingDue(devices[i]);
                sync(i);
            }
        for (const Device& d : devices)
            QVERIFY2(Notes(d.doc) == Notes(server.store),
                     qPrintable(Notes(d.doc).join(',') + " / " + Notes(server.store).join(',')));
        const QStringList final = Notes(server.store);
        for (const QString& v : acknowledged) {
            const QString row = rowOf[v];
            const QString now = final.filter(QRegularExpression("^" + row + "=")).value(0).section('=', 1);
            bool rolledBack;
            if (v.startsWith('d'))
                rolledBack = !now.isEmpty() && olderOrSame(now, parent[v]);
            else if (now.isEmpty())
                rolledBack = std::none_of(parent.begin(), parent.end(), [&](const auto& p) {
                    return p.first.startsWith('d') && rowOf[p.first] == row;
                });
            else
                rolledBack = now != v && olderOrSame(now, v);
            QVERIFY2(!rolledBack, qPrintable(row + ": acknowledged " + v + ", held " + (now.isEmpty() ? "nothing" : now)));
        }
        QVERIFY2(falseLines.isEmpty(), qPrintable(falseLines.join('\n')));
        for (size_t i = 0; i < devices.size(); ++i) {
            sync(i);
            QVERIFY2(Losses(devices[i].log).isEmpty(), qPrintable(devices[i].log.join('\n')));
        }
    }

    // Three devices edit, delete and sync in a random order while the
    // service is put back to earlier copies of its store or sets its counter
    // back. Then, the same day, each syncs a few times: every device and the
    // service hold the same rows, and the last thing done to each row is
    // there, or a "???? " line on some device names what could not be kept.
    void devicesKeepEveryEditTheSameDay_data()
    {
        // Runs 81 and 136 once lost a row written under stamps given again
        // below the rows asked for.
        SeedRows({1, 2, 5, 8, 21, 81, 136}, {1, 2, 3});
    }
    void devicesKeepEveryEditTheSameDay()
    {
        QFETCH(int, seed);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::mt19937 rng{unsigned(seed)};
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        std::vector<Device> devices = ThreeDevices();
        std::optional<FakeSyncService::Copy> copy;
        QStringList warnings;
        // The last thing done to each row: its note, or "" when deleted.
        std::map<std::string, QString> last;
        int version = 0;
        if (Start(start) == Start::Upgraded)
            for (const QString& id : UpgradedRows(env, server, devices, 10, [&](const QString&) {
                     return "v" + QString::number(++version);
                 }))
                last[Json::ToStd(id)] = Json::ReadString(*Fixture::StoreRow(server, "actual", qPrintable(id)), "note");
        auto sync = [&](Device& d) {
            SyncOn(env, d);
            warnings << Warnings(d.log);
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo().noquote() << "=== sync" << d.file << "\n" << d.log.filter(QRegularExpression("^(?!----)")).join("\n");
        };
        // Rows r0 .. r9, or the rows the devices start with.
        const char* prefix = Start(start) == Start::Upgraded ? "S" : "r";
        for (int step = 0; step < 70; ++step) {
            Device& d = devices[size_t(pick(3))];
            const int what = pick(20);
            const std::string id = prefix + std::to_string(pick(10));
            if (what < 7) {
                const QString note = "v" + QString::number(++version);
                Edit(d, id.c_str(), qPrintable(note));
                last[id] = note;
            } else if (what < 9) {
                DataLayer::PersistenceReplace(d.doc);
                if (DataLayer::RowFind("actual", id)) {
                    DataLayer::PersistenceMarkAsDeleted(QStringLiteral("actual"), QString::fromStdString(id));
                    Json::EraseStable(Quillmont::TopicItemsGet("actual"), id);
                    last[id] = QString();
                }
                d.doc = DataLayer::Persistence();
            } else if (what < 16) {
                sync(d);
            } else if (what == 16) {
                copy = server.Snapshot();
            } else if (what == 17 && copy) {
                server.Restore(*copy);
            } else if (what >= 18) {
                server.CounterBack(std::max<int64_t>(1, server.stamp - pick(6)));
            }
        }
        // A removal taken for an older one listed again costs a round more.
        for (int round = 0; round < 4; ++round)
            for (Device& d : devices)
                sync(d);
        for (const Device& d : devices)
            QVERIFY2(Notes(d.doc) == Notes(server.store),
                     qPrintable(Notes(d.doc).join(',') + " / " + Notes(server.store).join(',')));
        const QStringList final = Notes(server.store);
        for (const auto& [id, note] : last) {
            const QString row = QString::fromStdString(id);
            const QStringList held = final.filter(QRegularExpression("^" + row + "="));
            const bool there = note.isEmpty() ? held.isEmpty() : held == QStringList{row + "=" + note};
            const bool told = note.isEmpty() ? !warnings.filter("id: " + row + " ").isEmpty()
                                                   || !warnings.filter(QRegularExpression("id: " + row + "$")).isEmpty()
                                             : !warnings.filter("\"note\":\"" + note + "\"").isEmpty();
            QVERIFY2(there || told, qPrintable(row + ": " + (note.isEmpty() ? QStringLiteral("deleted") : note)
                                               + ", held: " + held.join(',') + "\n" + warnings.join('\n')));
        }
        for (Device& d : devices) {
            SyncOn(env, d);
            QVERIFY2(Losses(d.log).isEmpty(), qPrintable(d.log.join('\n')));
        }
    }
};

QM_TEST_MAIN(TestSyncRuns)
#include "test_sync_runs.moc"
