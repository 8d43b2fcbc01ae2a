// Devices working at random against the test service, which goes back
// between their syncs: every device ends with the same rows as the
// service, and no edit or deletion that its writer saw acknowledged is
// rolled back. Runs start from rows made with this program or from rows
// without revision (as users' files and the service hold them after an
// upgrade); the devices put values back to what they were, change rows
// in ways the program never marks, and move rows' numbers with the tools
// (a split making room, a renumbering) while they are behind; besides
// them, other programs that keep no revision (in each of the forms such
// programs take) edit and undo rows and send their copies again.
//
// CI runs a few seeds of each table; SYNC_RUNS_FROM and SYNC_RUNS_TO run a
// long sweep by hand (SYNC_TRACE shows each step).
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

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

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

// A stamp the service gave that one of the devices holds for a row (the
// version it holds, under it), chosen at random; nullopt: none.
std::optional<int64_t> StampADeviceHolds(const std::vector<Device>& devices, const std::function<int(int)>& pick)
{
    std::vector<int64_t> stamps;
    for (const Device& d : devices)
        if (const Json::object* rows = Json::FindObject(d.doc, "actual"))
            for (const auto& r : *rows)
                if (const Json::object* row = r.value().if_object(); row && !DataLayer::RowAwaitsSync(*row))
                    if (const std::optional<double> stamp = Json::ToDouble(row->at("_lastSync")); stamp && *stamp >= 1)
                        stamps.push_back(int64_t(*stamp));
    if (stamps.empty())
        return std::nullopt;
    return stamps[size_t(pick(int(stamps.size())))];
}

// A row a device holds without revision (as files of an earlier version
// hold it) under the stamp; empty: none.
QString RowWithoutRevisionAt(const std::vector<Device>& devices, int64_t stamp)
{
    for (const Device& d : devices)
        if (const Json::object* rows = Json::FindObject(d.doc, "actual"))
            for (const auto& r : *rows)
                if (const Json::object* row = r.value().if_object();
                    row && !row->contains("_rev") && !DataLayer::RowAwaitsSync(*row)
                    && Json::ReadDouble(*row, "_lastSync", -1) == double(stamp))
                    return Json::ToQString(r.key());
    return QString();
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

// The fields the random runs change, with "done" the tick of the row's
// first action: as a row starts.
Json::object FirstFields()
{
    return Fixture::Object(
        "{\"note\":\"first\",\"reference\":\"ref0\",\"amount\":0,\"day\":1,\"stage\":false,\"done\":false}");
}

// Writes the fields into a row (the tick into its first action).
void SetFields(Json::object& row, const Json::object& fields)
{
    for (const auto& kv : fields) {
        if (kv.key() != "done") {
            row[kv.key()] = kv.value();
            continue;
        }
        Json::value& actions = row["actions"];
        if (!actions.is_array())
            actions = Json::array();
        if (actions.as_array().empty())
            actions.as_array().emplace_back(Fixture::Object("{\"owner\":\"\",\"description\":\"call\"}"));
        actions.as_array()[0].as_object()["completed"] = kv.value();
    }
}

// Whether the row holds those fields.
bool SameFields(const Json::object& row, const Json::object& fields)
{
    Json::object now = row;
    SetFields(now, fields);
    return Json::WriteCompact(now) == Json::WriteCompact(row);
}

// The rows of "actual" with the fields the runs change ("id={...}"),
// sorted.
QStringList Contents(const Json::object& doc)
{
    QStringList out;
    if (const Json::object* rows = Json::FindObject(doc, "actual"))
        for (const auto& kv : *rows) {
            const Json::object* row = kv.value().if_object();
            if (!row || row->contains("_deleted"))
                continue;
            Json::object fields;
            if (const Json::value* number = Json::Find(*row, "number"))
                fields["number"] = *number;
            for (const auto& f : FirstFields()) {
                if (f.key() == "done") {
                    const Json::array* actions = Json::FindArray(*row, "actions");
                    const Json::object* first = actions && !actions->empty() ? (*actions)[0].if_object() : nullptr;
                    const Json::value* done = first ? Json::Find(*first, "completed") : nullptr;
                    fields["done"] = done ? *done : Json::value();
                } else if (const Json::value* v = Json::Find(*row, f.key())) {
                    fields[f.key()] = *v;
                }
            }
            out << Json::ToQString(kv.key()) + "=" + QString::fromStdString(Json::WriteCompact(fields));
        }
    out.sort();
    return out;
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

// The fields the runs of single-field edits change: a row's own fields,
// the tick of its first action ("a0") and the text of its second ("a1").
const char* const kSingleFields[] = {"note", "reference", "amount", "day", "stage", "number", "a0", "a1"};

// A field of a row as the runs of single-field edits read it (null: none).
Json::value FieldValue(const Json::object& row, const std::string& field)
{
    if (field == "a0" || field == "a1") {
        const Json::array* actions = Json::FindArray(row, "actions");
        const std::size_t at = field == "a0" ? 0 : 1;
        const Json::object* a = actions && actions->size() > at ? (*actions)[at].if_object() : nullptr;
        const Json::value* v = a ? Json::Find(*a, field == "a0" ? "completed" : "description") : nullptr;
        return v ? *v : Json::value();
    }
    const Json::value* v = Json::Find(row, field);
    return v ? *v : Json::value();
}

// An edit of one field on d, as the edit sites make it (the actions are
// one field of the row; an amount computes the total). whole: an edit that
// does not say what it changed.
void EditOneField(Device& d, const QString& id, const std::string& field, const Json::value& value, bool whole)
{
    DataLayer::PersistenceReplace(d.doc);
    Json::object* row = DataLayer::RowFind("actual", Json::ToStd(id));
    if (!row)
        return;
    const bool action = field == "a0" || field == "a1";
    std::vector<std::string> fields{action ? std::string("actions") : field};
    if (field == "amount")
        fields.emplace_back("total");
    if (whole)
        fields.clear();
    const bool before = DataLayer::RowChangedLocally(*row);
    DataLayer::PersistenceWillChange(*row, fields);
    if (action)
        (*row)["actions"].as_array()[field == "a0" ? 0 : 1].as_object()[field == "a0" ? "completed" : "description"] =
            value;
    else
        (*row)[field] = value;
    if (field == "amount")
        (*row)["total"] = value;
    DataLayer::PersistenceMarkAsChanged(*row, before, fields);
    d.doc = DataLayer::Persistence();
}

} // namespace

class TestSyncRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // Three devices work as users do: they edit and delete the rows they
    // hold and make rows of their own, one with its clock a day ahead, one
    // an hour behind, change rows in ways the program never marks, move
    // rows' numbers with the tools (a split making room after a row, a
    // renumbering) on rows they hold as they last synced them, and put
    // values back to what they were: a field changed back (a text, a
    // number, a day, a tick in the grid, a tick of an action), or the whole
    // row undone to the version it was made on. Three other programs that
    // keep no revision (one sends "_rev" back as it found it, one drops it,
    // one keeps only the row's fields) edit and undo rows as they last
    // fetched them, and send their copies again unchanged. Between the syncs
    // the service loses rows, is put back to earlier copies of its store,
    // sets its counter back (onto the stamp a device holds a row at without
    // revision, it stores another program's change of that row under it at
    // once) and stores an update after its sender stopped waiting. Then each device syncs a few times, also a day later: every
    // device and the service hold the same rows; no version that its writer
    // saw acknowledged is replaced by one it was made on top of (no
    // acknowledged deletion by the version it deleted) unless a "???? " line
    // keeps it and another program's copy or undo was in play (what the
    // service's order decides); no acknowledged version leaves the service
    // at all unless a later acknowledged version was made on it, or a
    // "???? " line on some device holds it (or one made on it) whole, or
    // another program's version took its place as the service's order
    // decides; every "???? " line about a row changed here (or deleted
    // here) and on the service names a version the change was not made
    // from (as far as the revisions name the versions a version comes
    // from); and no such line is written about a row that only a tool
    // changed here.
    //
    // Values repeat, so a version is known by its edit time, which every
    // writer sets to a time of its own and no revision counts.
    void devicesRollNoAcknowledgedEditBack_data()
    {
        // Runs 5, 34, 256, 348 and 383 of a long sweep once failed; so did
        // 45, 118 and 306 without revisions, where a version put back or
        // a tool's change put on top of another was not counted as what
        // it holds, and 340, where a change kept over a deletion was; 382
        // told a deletion over a row changed and put back, 484 lost a
        // version written here under a tool's change to a removal untold,
        // 192 put a tool's change put back on top, and 358 and 571 meet
        // other programs' versions counted differently on two computers;
        // in 613 a row came back over a deletion whose record the service
        // lost. In 1914 a device holding a version another program's was
        // counted above elsewhere sent it back over a version kept over
        // that program's, counted lower (told, as stated); in 1966 an edit
        // put back to the version it was made on went as that version,
        // which another program's, edited later, took the place of. In
        // 1012 and 1152 rows numbered apart were put in an order of their
        // own where a row kept whole over the service's version counted as
        // this computer's alone (1012 told a version the change was made
        // from, 1152 lost a number a renumbering set, untold); in 342 an
        // edit with the very content of another program's old copy, sent
        // again over the version the edit was made on, went untold. In 71,
        // 257 and 626 a computer that had not changed a row's number moved
        // it back to the number it held before, over the one another
        // computer's tool set (lost untold). In 449 a whole change met a
        // version whose number another computer's tool put back (told, as
        // it should be, and once counted a false line); in 1529 one met a
        // version put back to the very content it was made on (told though
        // nothing was lost); in 1959 a version of a writer without
        // revisions, taken elsewhere over the version another was made on,
        // replaced that one untold; in 356 a change kept over the service's
        // version was counted as made on that one alone.
        SeedRows({1, 2, 3, 5, 34, 256, 340, 348, 383, 613, 1012, 1152},
                 {1, 2, 3, 4, 5, 6, 45, 71, 118, 192, 257, 306, 342, 356, 358, 382, 449, 484, 571, 626, 1529, 1914,
                  1959, 1966});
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
        // The other programs are writers 3, 4 and 5.
        constexpr size_t kOthers = 3;
        std::vector<Fixture::OtherWriter> others{{Fixture::OtherForm::KeepsEveryKey, {}},
                                                 {Fixture::OtherForm::DropsRev, {}},
                                                 {Fixture::OtherForm::FieldsOnly, {}}};
        auto isOther = [](size_t w) { return w >= kOthers; };
        // Every version (an edit "vN", a deletion "dN"): the one it was made
        // on, its writer, its row, its fields and its edit time.
        std::map<QString, QString> parent;
        std::map<QString, size_t> writer;
        std::map<QString, QString> rowOf;
        std::map<QString, Json::object> fieldsOf;
        std::map<double, QString> versionAt;
        std::set<QString> acknowledged;
        // The order in which the versions came to be acknowledged.
        std::map<QString, int> acknowledgedAs;
        auto acknowledge = [&](const QString& v) {
            if (acknowledged.insert(v).second)
                acknowledgedAs[v] = int(acknowledgedAs.size());
        };
        // Versions another program sent again, unchanged.
        std::set<QString> sentAgainByOthers;
        std::map<std::pair<size_t, QString>, QString> waitingDeletion;
        int versions = 0;
        // A new version's edit time: its writer's clock, never one given before.
        std::map<QString, double> editedAt;
        auto newTime = [&](double clock, const QString& v) {
            double t = Utils::Now() + clock;
            while (versionAt.count(t))
                t += 0.001;
            versionAt[t] = v;
            editedAt[v] = t;
            return t;
        };
        // The number each version left its row with. A tool's change put on
        // top of a version keeps that version's edit time and fields: a row
        // whose number is not its version's is that version with a tool's
        // change on top ("mN", made on it, and on the version with that
        // number its maker held; its maker is the computer that holds it
        // first, acknowledged).
        std::map<QString, QString> numberOf;
        auto numberIn = [](const Json::object& row) {
            const Json::value* n = Json::Find(row, "number");
            return n ? QString::fromStdString(Json::WriteCompact(*n)) : QStringLiteral("none");
        };
        std::map<std::pair<QString, QString>, QString> mergedAs;
        // Such a version by its revision (generation and digest): one made
        // on another names it (its edit time is still the first version's).
        std::map<std::tuple<QString, int64_t, std::string>, QString> mergeWithRev;
        std::optional<size_t> merger; // the computer whose rows are read as it syncs
        // What each row of that computer held as its sync started. A tool's
        // change it put on top of the service's version was made on that
        // version too: "mN" comes from both.
        std::map<QString, QString> heldAtSync;
        std::map<QString, QString> alsoMadeOn;
        auto versionOf = [&](const Json::object* row) {
            if (!row)
                return QString();
            const auto it = versionAt.find(Json::ReadDouble(*row, "lastedit", -1));
            if (it == versionAt.end())
                return QString();
            const QString& v = it->second;
            const QString number = numberIn(*row);
            if (!numberOf.count(v) || numberOf[v] == number)
                return v;
            QString& m = mergedAs[{v, number}];
            if (m.isEmpty()) {
                m = "m" + QString::number(++versions);
                parent[m] = v;
                const std::optional<RowVersion::Rev> rev = RowVersion::Parse(Json::ReadString(*row, "_rev").toStdString());
                if (rev && !RowVersion::Changed(*row)) {
                    if (!rev->lineage.empty())
                        if (const auto on =
                                mergeWithRev.find({rowOf[v], rev->lineage.front().generation, rev->lineage.front().digest});
                            on != mergeWithRev.end())
                            parent[m] = on->second;
                    mergeWithRev[{rowOf[v], rev->generation, rev->digest}] = m;
                }
                rowOf[m] = rowOf[v];
                fieldsOf[m] = fieldsOf[v];
                numberOf[m] = number;
                if (merger) {
                    writer[m] = *merger;
                    const auto held = heldAtSync.find(rowOf[v]);
                    if (held != heldAtSync.end() && held->second != parent[m] && numberOf.count(held->second)
                        && numberOf[held->second] == number)
                        alsoMadeOn[m] = held->second;
                }
                // Sent as made on the version it was kept over, it holds
                // v's fields all the same.
                if (parent[m] != v && !alsoMadeOn.count(m))
                    alsoMadeOn[m] = v;
            }
            return m;
        };
        auto rowIn = [](const Json::object& doc, const QString& id) -> const Json::object* {
            const Json::object* rows = Json::FindObject(doc, "actual");
            const Json::object* row = rows ? Json::FindObject(*rows, Json::ToStd(id)) : nullptr;
            return row && !row->contains("_deleted") ? row : nullptr;
        };
        if (Start(start) == Start::Upgraded) {
            // Rows of a file of an earlier version, sent by the first device
            // and fetched by the others; then no file and not the service
            // holds "_rev".
            for (int r = 0; r < 6; ++r) {
                const QString id = "S" + QString::number(r);
                const QString v = "v" + QString::number(++versions);
                parent[v] = QString();
                writer[v] = 0;
                rowOf[v] = id;
                fieldsOf[v] = FirstFields();
                acknowledge(v);
                Json::object row = Fixture::Object("{\"account\":\"ACC\",\"_lastSync\":-1}");
                SetFields(row, fieldsOf[v]);
                row["lastedit"] = newTime(0, v);
                devices[0].doc["actual"].as_object()[Json::ToStd(id)] = std::move(row);
            }
            for (Device& d : devices)
                SyncOn(env, d);
            Fixture::DropRevisions(server, {&devices[0], &devices[1], &devices[2]});
        }
        // A version and every one it was made on, a merge's both sides.
        auto madeFrom = [&](const QString& of) {
            std::set<QString> all;
            std::vector<QString> next{of};
            while (!next.empty()) {
                const QString x = next.back();
                next.pop_back();
                if (x.isEmpty() || !all.insert(x).second)
                    continue;
                next.push_back(parent[x]);
                if (const auto also = alsoMadeOn.find(x); also != alsoMadeOn.end())
                    next.push_back(also->second);
            }
            return all;
        };
        auto olderOrSame = [&](const QString& x, const QString& of) { // x is of or one it was made on
            return madeFrom(of).count(x) > 0;
        };
        // x is of or one of the few it was made from that its revision names.
        auto namedOrSame = [&](const QString& x, QString of) {
            for (std::size_t steps = 0; !of.isEmpty() && steps <= RowVersion::kLineage; of = parent[of], ++steps)
                if (of == x)
                    return true;
            return false;
        };
        // The version whose row a "???? " line writes out.
        auto loggedVersion = [&](const QString& line) {
            const std::optional<Json::value> row = Json::Parse(line.section(" | ", -1).toStdString());
            return row && row->is_object() ? versionOf(&row->as_object()) : QString();
        };
        QStringList falseLines;
        std::set<QString> told;
        // The versions a version changed here was kept over, a line telling
        // them (it goes out made on them, counted as its computer held them).
        std::map<QString, std::set<QString>> keptOver;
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
            // The generation of the version each was changed from.
            std::map<QString, int64_t> baseGeneration;
            std::set<QString> movedByToolsOnly;
            for (const QString& id : Notes(d.doc)) {
                const QString row = id.section('=', 0, 0);
                changedHere[row] = versionOf(rowIn(d.doc, row));
                if (const auto base = RowVersion::Parse(Json::ReadString(*rowIn(d.doc, row), "_rev").toStdString()))
                    baseGeneration[row] = base->generation;
                if (!RowVersion::ToolFields(*rowIn(d.doc, row)).empty())
                    movedByToolsOnly.insert(row);
            }
            heldAtSync = changedHere;
            const auto deletionsBefore = waitingDeletion;
            if (qEnvironmentVariableIsSet("SYNC_TRACE_ROW"))
                if (const Json::object* r = rowIn(d.doc, qEnvironmentVariable("SYNC_TRACE_ROW")))
                    qInfo().noquote() << "held before sync" << i << QString::fromStdString(Json::WriteCompact(*r));
            if (qEnvironmentVariableIsSet("SYNC_TRACE_ROW"))
                if (const Json::value* w = Json::Find(d.doc, "_deleted_actual"))
                    qInfo().noquote() << "deletions waiting on" << i << QString::fromStdString(Json::WriteCompact(*w))
                                      << QString::fromStdString(Json::WriteCompact(d.doc["_syncState"]));
            SyncOn(env, d);
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo().noquote() << "=== sync" << i << "\n" << d.log.filter(QRegularExpression("^(?!----)")).join("\n")
                                  << "\n_syncState: "
                                  << QString::fromStdString(Json::WriteCompact(d.doc["_syncState"]));
            for (const QString& line : Warnings(d.log)) {
                const QString id = QRegularExpression("id: (\\w+)").match(line).captured(1);
                const QString listed = loggedVersion(line);
                if (!listed.isEmpty())
                    told.insert(listed);
                if (!listed.isEmpty() && changedHere.count(id)
                    && line.contains(" : Row changed here and on the service, this version is kept"))
                    keptOver[changedHere[id]].insert(listed);
                // A tool's change goes on top of what others wrote; only a
                // number another writer changed too is a conflict.
                if (movedByToolsOnly.count(id) && line.contains(" : Row changed here and on the service")
                    && !line.contains(" : Row changed here and on the service, the fields changed on both sides"))
                    falseLines << d.file + ": " + line;
                // A version of a program without revisions names at most
                // the version it was made on: one it comes from further
                // back may be told as another version (so may one a version
                // of that program comes from).
                if ((writer.count(listed) && isOther(writer[listed])) || sentAgainByOthers.count(listed))
                    continue;
                if (line.contains(" : Row changed here and on the service, this version is kept")) {
                    const QString base = parent[changedHere[id]];
                    // A version of this program of a later generation than
                    // the one the change was made from holds a change made
                    // since, though its content be that of one before (a
                    // number put back).
                    const std::optional<Json::value> logged = Json::Parse(line.section(" | ", -1).toStdString());
                    const std::optional<RowVersion::Rev> rev =
                        logged && logged->is_object()
                            ? RowVersion::Parse(Json::ReadString(logged->as_object(), "_rev").toStdString())
                            : std::nullopt;
                    const bool madeSince = rev && rev->revised && baseGeneration.count(id)
                                           && rev->generation > baseGeneration[id];
                    if (!madeSince && namedOrSame(listed, changedHere[id])
                        && !(writer.count(base) && isOther(writer[base])))
                        falseLines << d.file + ": " + line;
                } else if (line.contains(" : Row deleted here and changed on the service")) {
                    const auto w = deletionsBefore.find({i, id});
                    const QString deleted = w != deletionsBefore.end() ? parent[w->second] : QString();
                    if (w != deletionsBefore.end() && namedOrSame(listed, deleted)
                        && !(writer.count(deleted) && isOther(writer[deleted])))
                        falseLines << d.file + ": " + line;
                }
            }
            // A device's own version once the service acknowledged it; another
            // program's once a device holds it (a version the service lost
            // before anyone fetched it is nobody's to keep).
            merger = i;
            if (const Json::object* rows = Json::FindObject(d.doc, "actual"))
                for (const auto& kv : *rows) {
                    const QString v = versionOf(&kv.value().as_object());
                    if (writer.count(v)
                        && (isOther(writer[v])
                            || (writer[v] == i && !DataLayer::RowAwaitsSync(kv.value().as_object()))))
                        acknowledge(v);
                }
            merger.reset();
            const Json::object* waiting = Json::FindObject(d.doc, "_deleted_actual");
            for (auto it = waitingDeletion.begin(); it != waitingDeletion.end();) {
                if (it->first.first == i && !(waiting && Json::Find(*waiting, Json::ToStd(it->first.second)))) {
                    acknowledge(it->second);
                    it = waitingDeletion.erase(it);
                } else {
                    ++it;
                }
            }
        };
        // The fields a writer's edit sets, made on the version it holds: a
        // field changed to a new value or back to the one before, or the
        // whole row undone to the version it was made on.
        auto nextFields = [&](const QString& held) {
            Json::object fields = held.isEmpty() ? FirstFields() : fieldsOf[held];
            const QString before = held.isEmpty() ? QString() : parent[held];
            if (pick(4) == 0 && !before.isEmpty() && fieldsOf.count(before))
                return fieldsOf[before];
            const int n = versions;
            switch (pick(6)) {
            case 0: fields["note"] = Json::FromQString("n" + QString::number(n)); break;
            case 1: fields["reference"] = pick(2) ? Json::value("ref0") : Json::FromQString("R" + QString::number(n)); break;
            case 2: fields["amount"] = pick(2) ? 0 : n; break;
            case 3: fields["day"] = 1 + pick(3); break;
            case 4: fields["stage"] = !fields["stage"].as_bool(); break;
            default: fields["done"] = !fields["done"].as_bool(); break;
            }
            return fields;
        };
        auto edit = [&](Device& d, const QString& id, const Json::object& fields, double t) {
            DataLayer::PersistenceReplace(d.doc);
            Json::object& rows = Quillmont::TopicItemsGet("actual");
            if (!rows.contains(Json::ToStd(id)))
                rows[Json::ToStd(id)] = Fixture::Object("{\"account\":\"ACC\"}");
            Json::object& row = rows[Json::ToStd(id)].as_object();
            const bool before = DataLayer::RowChangedLocally(row);
            DataLayer::PersistenceWillChange(row);
            SetFields(row, fields);
            DataLayer::PersistenceMarkAsChanged(row, before);
            row["lastedit"] = t;
            d.doc = DataLayer::Persistence();
        };
        // A tool moves a row's number: a version "tN" made on the one held,
        // with its fields (the number is none of the fields the runs
        // follow).
        auto toolMove = [&](size_t i, const QString& id, int64_t number) {
            Device& d = devices[i];
            DataLayer::PersistenceReplace(d.doc);
            if (Json::object* row = DataLayer::RowFind("actual", Json::ToStd(id))) {
                const QString was = versionOf(row);
                if (DataLayer::PersistenceToolSet(*row, "number", number)) {
                    const QString t = "t" + QString::number(++versions);
                    parent[t] = was;
                    writer[t] = i;
                    rowOf[t] = id;
                    fieldsOf[t] = fieldsOf.count(was) ? fieldsOf[was] : FirstFields();
                    numberOf[t] = QString::number(number);
                    (*DataLayer::RowFind("actual", Json::ToStd(id)))["lastedit"] = newTime(clockOffset[i], t);
                }
            }
            d.doc = DataLayer::Persistence();
        };
        // Another program edits the row as it holds it (the fields given
        // for the version it holds); the service stores it at once (its
        // edit is acknowledged).
        auto otherWrites = [&](size_t o, const QString& id, const std::function<Json::object(const QString&)>& fieldsFor) {
            Json::object& row = others[o].holds.at(id);
            const QString base = versionOf(&row);
            const QString v = "v" + QString::number(++versions);
            parent[v] = base;
            writer[v] = kOthers + o;
            rowOf[v] = id;
            fieldsOf[v] = fieldsFor(base);
            if (SameFields(row, fieldsOf[v]))
                fieldsOf[v]["note"] = Json::FromQString("n" + QString::number(versions));
            SetFields(row, fieldsOf[v]);
            row["lastedit"] = newTime(0, v);
            numberOf[v] = numberIn(row);
            others[o].SendAgain(server, id);
        };
        for (size_t o = 0; o < others.size(); ++o)
            for (const QString& id : Notes(server.store))
                others[o].Fetch(server, id.section('=', 0, 0));
        int rowsMade = 0;
        std::optional<FakeSyncService::Copy> copy;
        for (int step = 0; step < 90; ++step) {
            const size_t i = size_t(pick(3));
            Device& d = devices[i];
            QStringList held = Notes(d.doc);
            for (QString& h : held)
                h = h.section('=', 0, 0);
            const int what = pick(32);
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo() << "step" << step << "device" << i << "what" << what << "versions" << versions;
            if (what < 8 && (what >= 6 || !held.isEmpty())) {
                const QString id = what < 6 ? held[pick(int(held.size()))] : "n" + QString::number(++rowsMade);
                const QString base = what < 6 ? versionOf(rowIn(d.doc, id)) : QString();
                const QString v = "v" + QString::number(++versions);
                parent[v] = base;
                writer[v] = i;
                rowOf[v] = id;
                fieldsOf[v] = nextFields(base);
                // A value typed again over the one held is no edit.
                if (const Json::object* row = rowIn(d.doc, id); row && SameFields(*row, fieldsOf[v]))
                    fieldsOf[v]["note"] = Json::FromQString("n" + QString::number(versions));
                edit(d, id, fieldsOf[v], newTime(clockOffset[i], v));
                numberOf[v] = numberIn(*rowIn(d.doc, id));
            } else if ((what == 8 || what == 22) && !held.isEmpty()) {
                const QString id = held[pick(int(held.size()))];
                const QString token = "d" + QString::number(++versions);
                parent[token] = versionOf(rowIn(d.doc, id));
                rowOf[token] = id;
                Delete(d, qPrintable(id));
                waitingDeletion[{i, id}] = token;
            } else if (what == 16) {
                copy = server.Snapshot();
            } else if (what == 17 && copy) {
                server.Restore(*copy);
            } else if (what == 18) {
                // The counter set back, rows kept: by a few stamps, or onto
                // a stamp a device holds, which the next write is given.
                const std::optional<int64_t> held = pick(2) ? StampADeviceHolds(devices, pick) : std::nullopt;
                server.CounterBack(held ? *held : std::max<int64_t>(1, server.stamp - pick(6)));
                // A device holds a row without revision under the stamp the
                // next write is given: another program changes that row at
                // once, stored under that very stamp.
                const int64_t next = server.stamp + 1;
                if (const QString id = RowWithoutRevisionAt(devices, next); !id.isEmpty())
                    if (const size_t o = size_t(next % int64_t(kOthers)); others[o].Fetch(server, id))
                        otherWrites(o, id, [&](const QString& base) {
                            Json::object fields = base.isEmpty() ? FirstFields() : fieldsOf[base];
                            fields["note"] = Json::FromQString("n" + QString::number(versions));
                            return fields;
                        });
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
                Fixture::OtherWriter& other = others[size_t(pick(3))];
                for (const QString& id : Notes(server.store))
                    other.Fetch(server, id.section('=', 0, 0));
            } else if ((what == 26 || what == 27) && !others[size_t(what - 26)].holds.empty()) {
                // Another program edits (or undoes) a row as it holds it;
                // the service stores it at once (its edit is acknowledged).
                const size_t o = what == 26 ? size_t(pick(3)) : size_t(pick(2)) + 1;
                Fixture::OtherWriter& other = others[o];
                if (other.holds.empty())
                    continue;
                auto it = other.holds.begin();
                std::advance(it, pick(int(other.holds.size())));
                otherWrites(o, it->first, nextFields);
            } else if (what == 28) {
                // Another program sends its copy of a row again, unchanged.
                Fixture::OtherWriter& other = others[size_t(pick(3))];
                if (!other.holds.empty()) {
                    auto it = other.holds.begin();
                    std::advance(it, pick(int(other.holds.size())));
                    sentAgainByOthers.insert(versionOf(&it->second));
                    other.SendAgain(server, it->first);
                }
            } else if (what >= 30 && !held.isEmpty()) {
                // A split makes room after a row (the rows numbered above it
                // move one up), or a renumbering numbers every row by day.
                std::vector<std::pair<QString, int64_t>> numbers;
                for (const QString& id : held)
                    numbers.emplace_back(id, Json::ReadInt(*rowIn(d.doc, id), "number", 0));
                if (what == 30) {
                    const int64_t after = numbers[size_t(pick(int(numbers.size())))].second;
                    for (const auto& [id, number] : numbers)
                        if (number > after || (number == after && pick(2)))
                            toolMove(i, id, number + 1);
                } else {
                    std::vector<std::pair<int64_t, QString>> byDay;
                    for (const QString& id : held)
                        byDay.emplace_back(Json::ReadInt(*rowIn(d.doc, id), "day", 0), id);
                    std::sort(byDay.begin(), byDay.end());
                    for (size_t n = 0; n < byDay.size(); ++n)
                        toolMove(i, byDay[n].second, int64_t(n));
                }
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
        for (const Device& d : devices) {
            // The rows that differ, each side's.
            QStringList held = Contents(d.doc), there = Contents(server.store);
            const QStringList heldBefore = held;
            held.removeIf([&](const QString& x) { return there.contains(x); });
            there.removeIf([&](const QString& x) { return heldBefore.contains(x); });
            QVERIFY2(held.isEmpty() && there.isEmpty(), qPrintable(d.file + ": " + held.join(',') + " / service: " + there.join(',')));
        }
        for (const QString& v : acknowledged) {
            const QString row = rowOf[v];
            const Json::object* now = rowIn(server.store, row);
            // The versions of the row that hold what it holds now.
            std::vector<QString> asNow;
            if (now)
                for (const auto& [w, fields] : fieldsOf)
                    if (rowOf[w] == row && SameFields(*now, fields))
                        asNow.push_back(w);
            QVERIFY2(!now || !asNow.empty(), qPrintable(row + ": holds what no writer wrote"));
            auto allOlderOrSame = [&](const QString& than) {
                return std::all_of(asNow.begin(), asNow.end(), [&](const QString& w) { return olderOrSame(w, than); });
            };
            bool rolledBack;
            // A deletion that a row written again after it followed (another
            // writer's, or a change kept over the removal, made before or
            // after it): what became of the row is that row's to answer for.
            const int number = v.mid(1).toInt();
            const bool followed = std::any_of(acknowledged.begin(), acknowledged.end(), [&](const QString& w) {
                return !w.startsWith('d') && rowOf[w] == row
                       && (w.mid(1).toInt() > number || (v.startsWith('d') && acknowledgedAs[w] > acknowledgedAs[v]));
            });
            if (v.startsWith('d'))
                rolledBack = now && allOlderOrSame(parent[v]) && !followed;
            else if (!now)
                rolledBack = std::none_of(parent.begin(), parent.end(), [&](const auto& p) {
                    return p.first.startsWith('d') && rowOf[p.first] == row;
                });
            else
                rolledBack = !SameFields(*now, fieldsOf[v])
                             && std::all_of(asNow.begin(), asNow.end(),
                                            [&](const QString& w) { return w != v && olderOrSame(w, v); });
            // Where another program's version, or its copy, meets a version
            // newer by the revisions, the service's order decides: an older
            // copy then replaces the newer version, which a line keeps (or
            // a line keeps a version made on it since).
            const bool othersInPlay =
                (writer.count(v) && isOther(writer[v])) || std::any_of(asNow.begin(), asNow.end(), [&](const QString& w) {
                    return isOther(writer[w]) || sentAgainByOthers.count(w);
                });
            // The newest version that followed v a line keeps covers v.
            const bool toldSince = std::any_of(told.begin(), told.end(), [&](const QString& t) {
                return rowOf[t] == row && olderOrSame(v, t);
            });
            // What the service's order decides without a line: a version of
            // another program stored after v with a later edit time is taken
            // as made on it (whatever the clocks), and a deletion of another
            // program's version goes by the service's order as well.
            auto otherEditedLaterThan = [&](const QString& x) {
                return std::any_of(writer.begin(), writer.end(), [&](const auto& w) {
                    return isOther(w.second) && rowOf[w.first] == row && w.first.mid(1).toInt() > x.mid(1).toInt()
                           && editedAt[w.first] >= editedAt[x] && !olderOrSame(x, w.first);
                });
            };
            const bool otherEditedLater = otherEditedLaterThan(v);
            const bool otherDeleted = v.startsWith('d') && writer.count(parent[v]) && isOther(writer[parent[v]]);
            // Another program's version that came after v (taking its place
            // as the service's order decides) is counted from what each
            // computer held: a version of this program kept over it where it
            // was counted lower is not found newer by a computer that holds
            // a version it was counted above elsewhere (v, or one v was made
            // on), which keeps its own, sends it again and tells the other
            // whole (a limit the sync states).
            const bool countedLowerElsewhere = std::any_of(told.begin(), told.end(), [&](const QString& t) {
                if (rowOf[t] != row || !writer.count(t) || isOther(writer[t]) || !keptOver.count(t))
                    return false;
                const std::set<QString>& over = keptOver.at(t);
                return std::any_of(over.begin(), over.end(), [&](const QString& o) {
                    return writer.count(o) && isOther(writer[o]) && told.count(o) && !olderOrSame(o, v);
                });
            });
            if (rolledBack && (othersInPlay || countedLowerElsewhere) && (toldSince || otherEditedLater || otherDeleted))
                continue;
            QVERIFY2(!rolledBack,
                     qPrintable(row + ": acknowledged " + v + ", held " + (now ? versionOf(now) : QStringLiteral("nothing"))));
            // An edit that the service no longer holds: a later acknowledged
            // version was made on it, or a line holds it (or one made on
            // it), or another program's version took its place as the
            // service's order decides.
            if (v.startsWith('d') || !now || SameFields(*now, fieldsOf[v]))
                continue;
            // Two writers can make one version: the same fields set on the
            // same content (to the program, one revision). And an edit never
            // sent, put back to the content it was made on, is that version.
            auto sameFields = [&](const QString& a, const QString& b) {
                return fieldsOf.count(a) && fieldsOf.count(b)
                       && Json::WriteCompact(fieldsOf[a]) == Json::WriteCompact(fieldsOf[b]);
            };
            QString asSent = v;
            for (QString up = parent[v]; !up.isEmpty(); up = parent[up])
                if (acknowledged.count(up) || !writer.count(up) || writer[up] != writer[v]) {
                    if (up != parent[v] && sameFields(up, v))
                        asSent = up;
                    break;
                }
            // A version that holds what v holds: the same fields and number,
            // whoever wrote it and whatever it was made on (an undo holds
            // what the version it puts back held).
            auto sameVersion = [&](const QString& u) {
                if (u == v || u == asSent)
                    return true;
                return rowOf[u] == row && !u.startsWith('d') && sameFields(u, v)
                       && (!numberOf.count(u) || !numberOf.count(v) || numberOf[u] == numberOf[v]);
            };
            // A line holds it, or one made on it (on either side of a merge).
            const bool toldAsAnother = std::any_of(told.begin(), told.end(), [&](const QString& t) {
                const std::set<QString> from = madeFrom(t);
                return std::any_of(from.begin(), from.end(), sameVersion);
            });
            // (A deletion made on it is one.)
            const bool carriedOn = std::any_of(acknowledged.begin(), acknowledged.end(), [&](const QString& w) {
                if (w == v || rowOf[w] != row)
                    return false;
                const std::set<QString> from = madeFrom(w);
                return std::any_of(from.begin(), from.end(), [&](const QString& of) { return of != w && sameVersion(of); });
            });
            // An edit never sent, put back to the version it was made on, is
            // sent as that version: what the service's order decides for
            // that one decides for it.
            const bool otherEditedLaterThanSent = asSent != v && otherEditedLaterThan(asSent);
            if (!(carriedOn || toldSince || toldAsAnother || otherEditedLater || otherEditedLaterThanSent)
                && qEnvironmentVariableIsSet("SYNC_TRACE")) {
                for (const auto& [w, p] : parent)
                    if (rowOf[w] == row)
                        qInfo().noquote() << w << "<" << p << "writer" << (writer.count(w) ? int(writer[w]) : -1)
                                          << "acked" << acknowledged.count(w) << "told" << told.count(w)
                                          << "number" << (numberOf.count(w) ? numberOf[w] : QStringLiteral("?"))
                                          << "also" << (alsoMadeOn.count(w) ? alsoMadeOn.at(w) : QString())
                                          << QString::fromStdString(Json::WriteCompact(fieldsOf[w]));
            }
            QVERIFY2(carriedOn || toldSince || toldAsAnother || otherEditedLater || otherEditedLaterThanSent,
                     qPrintable(row + ": acknowledged " + v + " left the service untold, it holds " + versionOf(now)));
        }
        QVERIFY2(falseLines.isEmpty(), qPrintable(falseLines.join('\n')));
        for (size_t i = 0; i < devices.size(); ++i) {
            sync(i);
            QVERIFY2(Losses(devices[i].log).isEmpty(), qPrintable(devices[i].log.join('\n')));
        }
    }

    // Three devices edit (undoing their last edit of a row, at times),
    // delete and sync in a random order while the service is put back to
    // earlier copies of its store or sets its counter back. Then, the same
    // day, each syncs a few times: every device and the service hold the
    // same rows (a change hidden under a stamp given again, a deletion
    // among them, comes with the next day's listing), and the last thing
    // done to each row is there, or a "???? " line on some device names
    // what could not be kept, or it is a version that another device made
    // too (the same note on the same version) and a later edit was made on.
    void devicesKeepEveryEditTheSameDay_data()
    {
        // Runs 81 and 136 once lost a row written under stamps given again
        // below the rows asked for; run 481 too, when a deletion record the
        // service had counted before was listed again and taken for the
        // row its count grew by. In run 962 a change stored under a stamp
        // given again at the one a device asks from waits for the day's
        // listing. In run 1772 a deletion stored so waits for it too, and
        // in 1805 two devices put the same note back on the same version,
        // one version that a later edit was made on.
        SeedRows({1, 2, 5, 8, 21, 81, 136, 481, 962, 1805}, {1, 2, 3, 1772, 1805});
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
        // The versions the edits of each row go out as, with their devices,
        // the last one last.
        std::map<std::string, std::vector<std::pair<RowVersion::Rev, const Device*>>> made;
        // What each device's last edit of a row replaced.
        std::map<std::pair<const Device*, std::string>, QString> noteBefore;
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
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo() << "step" << step << d.file << "what" << what << "row" << id.c_str();
            if (what < 7) {
                // A new note, or the device's edit of the row undone once it
                // was sent: the note it held before put back (when it does
                // not hold that note now: a value typed again is no edit).
                const Json::object held = Fixture::Held(d, id.c_str());
                const auto before = noteBefore.find({&d, id});
                const bool back = what < 2 && before != noteBefore.end() && !held.empty()
                                  && !DataLayer::RowAwaitsSync(held) && Json::ReadString(held, "note") != before->second;
                const QString note = back ? before->second : "v" + QString::number(++version);
                if (!held.empty())
                    noteBefore[{&d, id}] = Json::ReadString(held, "note");
                Edit(d, id.c_str(), qPrintable(note));
                last[id] = note;
                made[id].emplace_back(RowVersion::Current(Fixture::Held(d, id.c_str())).rev, &d);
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
            } else if (what == 18) {
                server.CounterBack(std::max<int64_t>(1, server.stamp - pick(6)));
            } else if (what == 19) {
                // The next write lands on a stamp a device holds.
                const std::optional<int64_t> held = StampADeviceHolds(devices, pick);
                server.CounterBack(held ? *held : std::max<int64_t>(1, server.stamp - pick(6)));
            }
        }
        // A removal taken for an older one listed again costs a round more.
        for (int round = 0; round < 4; ++round)
            for (Device& d : devices)
                sync(d);
        // Every device holds the service's rows the same day. A change to a
        // row it holds may stay hidden until the day's listing of every
        // row, when the service stored it under a stamp given again at or
        // below the one the device asks from: the next day's syncs bring it.
        // A deletion is such a change (its record stored under that stamp):
        // the device keeps the row until then, and loses none.
        auto ids = [](QStringList notes) {
            for (QString& n : notes)
                n = n.section('=', 0, 0);
            return QSet<QString>(notes.begin(), notes.end());
        };
        bool changeHidden = false;
        for (const Device& d : devices) {
            QVERIFY2(ids(Notes(d.doc)).contains(ids(Notes(server.store))),
                     qPrintable(Notes(d.doc).join(',') + " / " + Notes(server.store).join(',')));
            changeHidden = changeHidden || Notes(d.doc) != Notes(server.store);
        }
        if (changeHidden)
            for (int round = 0; round < 2; ++round)
                for (Device& d : devices) {
                    if (round == 0)
                        Fixture::WholeListingDue(d);
                    sync(d);
                }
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
            // Two devices that put the same note on the same version make
            // one version (one revision): a later edit made on the one sent
            // first is made on the other too, which it replaces untold.
            if (!note.isEmpty() && !there && !told) {
                const auto& edits = made[id];
                const Json::object* stored = Fixture::StoreRow(server, "actual", id.c_str());
                const std::optional<RowVersion::Rev> holds =
                    stored ? RowVersion::Parse(Json::ReadString(*stored, "_rev").toStdString()) : std::nullopt;
                const bool madeTwice = !edits.empty() && std::any_of(edits.begin(), edits.end() - 1, [&](const auto& e) {
                    return e.first == edits.back().first && e.second != edits.back().second;
                });
                if (madeTwice && holds && holds->MadeFrom(edits.back().first))
                    continue;
            }
            QVERIFY2(there || told, qPrintable(row + ": " + (note.isEmpty() ? QStringLiteral("deleted") : note)
                                               + ", held: " + held.join(',') + "\n" + warnings.join('\n')));
        }
        for (Device& d : devices) {
            SyncOn(env, d);
            QVERIFY2(Losses(d.log).isEmpty(), qPrintable(d.log.join('\n')));
        }
    }

    // Three devices edit single fields of the rows they hold as they last
    // synced them (a text, a number, a tick, an action, a number moved by
    // a tool; at times an edit that does not say what it changed), delete
    // rows, convert orders into rows of "actual" and undo such conversions,
    // and sync in a random order. Then each syncs a few times: every
    // device and the service hold the same rows, no acknowledged value of
    // a field leaves the service unless a later acknowledged edit changed
    // that field or a "???? " line holds a version with that value whole,
    // once settled no row keeps a note of what changed, and each order
    // converted has one row made from it, the one it names (an order not
    // converted has none).
    void devicesKeepEveryFieldEdit_data()
    {
        // With conversions: in run 27 an order converted on two devices
        // kept the conversion whose row was deleted where it was made; in
        // 53 a row the service removed counted as one made from its order;
        // in 134 and 196 an undo met a conversion made anew elsewhere (the
        // conversion's marks go as one); in 818 a line wrote the row that
        // stays under the place of the row that went.
        SeedRows({1, 2, 3, 4, 5, 6, 7, 8, 27, 53, 134, 196, 818}, {1, 2, 3, 196, 818});
    }
    void devicesKeepEveryFieldEdit()
    {
        QFETCH(int, seed);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::mt19937 rng{unsigned(seed)};
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        std::vector<Device> devices = ThreeDevices();
        for (Device& d : devices)
            d.doc["order"] = Json::object();
        for (int r = 0; r < 5; ++r) {
            Json::object row = Fixture::Object(
                "{\"account\":\"ACC\",\"note\":\"first\",\"reference\":\"ref0\",\"amount\":0,\"vat\":0,"
                "\"total\":0,\"day\":1,\"stage\":false,\"_lastSync\":-1,\"actions\":[{\"completed\":false,"
                "\"owner\":\"\",\"description\":\"call\"},{\"completed\":false,\"owner\":\"\",\"description\":\"mail\"}]}");
            row["number"] = r;
            row["lastedit"] = Utils::Now();
            devices[0].doc["actual"].as_object()["r" + std::to_string(r)] = row;
            if (r < 3) {
                row["number"] = 10 + r;
                devices[0].doc["order"].as_object()["o" + std::to_string(r)] = std::move(row);
            }
        }
        for (Device& d : devices)
            SyncOn(env, d);
        if (Start(start) == Start::Upgraded)
            Fixture::DropRevisions(server, {&devices[0], &devices[1], &devices[2]});
        // The values each device typed since its row was last acknowledged,
        // and the last value of each field the service acknowledged.
        std::map<std::pair<size_t, std::pair<QString, std::string>>, Json::value> typed;
        std::map<std::pair<QString, std::string>, Json::value> lastAcknowledged;
        QStringList lines;
        // The rows a device changed by an edit that did not say what it
        // changed, until acknowledged: only those are kept whole over the
        // service's version.
        std::set<std::pair<size_t, QString>> editedWhole;
        QStringList wholeWithoutCause;
        // Deletions waiting to be acknowledged: an acknowledged deletion
        // is a later version of every field of its row (a device that
        // changed the row meanwhile brings it back as it holds it).
        std::set<std::pair<size_t, QString>> deleting;
        auto sync = [&](size_t i) {
            Device& d = devices[i];
            SyncOn(env, d);
            lines << Warnings(d.log);
            for (const QString& line : Warnings(d.log))
                if (line.contains(" : Row changed here and on the service, this version is kept")
                    && !editedWhole.count({i, QRegularExpression("id: ([\\w-]+)").match(line).captured(1)}))
                    wholeWithoutCause << d.file + ": " + line;
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo().noquote() << "=== sync" << i << "\n" << d.log.filter(QRegularExpression("^(?!----)")).join("\n");
            const Json::object* waiting = Json::FindObject(d.doc, "_deleted_actual");
            for (auto it = deleting.begin(); it != deleting.end();) {
                if (it->first == i && !(waiting && Json::Find(*waiting, Json::ToStd(it->second)))) {
                    for (auto a = lastAcknowledged.begin(); a != lastAcknowledged.end();)
                        a = a->first.first == it->second ? lastAcknowledged.erase(a) : std::next(a);
                    it = deleting.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto it = typed.begin(); it != typed.end();) {
                if (it->first.first != i) {
                    ++it;
                    continue;
                }
                const auto& [id, field] = it->first.second;
                const Json::object* row = Json::FindObject(*Json::FindObject(d.doc, "actual"), Json::ToStd(id));
                if (!row) {
                    editedWhole.erase({i, id});
                    it = typed.erase(it); // removed on the service
                } else if (!DataLayer::RowAwaitsSync(*row)) {
                    editedWhole.erase({i, id});
                    lastAcknowledged[it->first.second] = FieldValue(*row, field);
                    it = typed.erase(it);
                } else {
                    ++it;
                }
            }
        };
        int n = 0;
        int conversions = 0, undos = 0;
        // The rows a device deleted in the grid (a row made by a conversion
        // among them: its order stays converted).
        std::set<QString> deletedInGrid;
        // The rows of topic on d that fit.
        auto rowsOf = [](const Device& d, const char* topic, const std::function<bool(const Json::object&)>& fits) {
            QStringList ids;
            if (const Json::object* rows = Json::FindObject(d.doc, topic))
                for (const auto& kv : *rows)
                    if (const Json::object* row = kv.value().if_object(); row && fits(*row))
                        ids << Json::ToQString(kv.key());
            return ids;
        };
        for (int step = 0; step < 80; ++step) {
            const size_t i = size_t(pick(3));
            Device& d = devices[i];
            QStringList held = Notes(d.doc);
            for (QString& h : held)
                h = h.section('=', 0, 0);
            const int what = pick(18);
            if (what < 9 && !held.isEmpty()) {
                const QString id = held[pick(int(held.size()))];
                const std::string field = kSingleFields[pick(8)];
                ++n;
                Json::value value;
                if (field == "note" || field == "reference" || field == "a1")
                    value = Json::FromQString("v" + QString::number(n));
                else if (field == "stage" || field == "a0")
                    value = !FieldValue(Fixture::Held(d, qPrintable(id)), field).as_bool();
                else if (field == "day")
                    value = 1 + n % 28;
                else
                    value = n;
                if (field == "number") {
                    DataLayer::PersistenceReplace(d.doc);
                    DataLayer::PersistenceToolSet(*DataLayer::RowFind("actual", Json::ToStd(id)), "number", value);
                    d.doc = DataLayer::Persistence();
                } else {
                    EditOneField(d, id, field, value, what == 8);
                    if (what == 8)
                        editedWhole.insert({i, id});
                }
                typed[{i, {id, field}}] = value;
            } else if (what == 9 && !held.isEmpty()) {
                const QString id = held[pick(int(held.size()))];
                Fixture::Delete(d, qPrintable(id));
                deleting.insert({i, id});
                deletedInGrid.insert(id);
            } else if (what == 16) {
                // An order converted, as the device holds it.
                const QStringList orders =
                    rowsOf(d, "order", [](const Json::object& row) { return !row.contains("converted"); });
                if (!orders.isEmpty()) {
                    ++conversions;
                    Fixture::ConvertOn(d, "order", qPrintable(orders[pick(int(orders.size()))]));
                }
            } else if (what == 17) {
                // A conversion undone, as the device holds its rows.
                const QStringList made = rowsOf(d, "actual", [&](const Json::object& row) {
                    return DataLayer::IsTopicKey(Json::ReadStringView(row, "fathertopic"))
                           && Json::Find(*Json::FindObject(d.doc, "order"), Json::ReadStringView(row, "fatherrowid"));
                });
                if (!made.isEmpty()) {
                    ++undos;
                    Fixture::UndoConvertOn(d, "actual", qPrintable(made[pick(int(made.size()))]));
                }
            } else {
                sync(i);
            }
        }
        if (qEnvironmentVariableIsSet("SYNC_RUNS_FROM"))
            qInfo().noquote() << "edits" << n << "conversions" << conversions << "undos" << undos;
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < devices.size(); ++i)
                sync(i);
        QVERIFY2(wholeWithoutCause.isEmpty(), qPrintable(wholeWithoutCause.join('\n')));
        // Each order converted has one row made from it, which it names,
        // unless a device deleted that row in the grid; an order not
        // converted has none.
        auto conversionsOf = [](const Json::object& doc) {
            QStringList out;
            if (const Json::object* orders = Json::FindObject(doc, "order"))
                for (const auto& kv : *orders) {
                    const Json::object* row = kv.value().if_object();
                    if (!row || row->contains("_deleted"))
                        continue;
                    const QString id = Json::ToQString(kv.key());
                    out << id + ": " + (Json::ReadBool(*row, "converted", false) ? Json::ReadString(*row, "childrowid")
                                                                                 : QStringLiteral("not converted"))
                               + " / made: "
                               + Fixture::MadeFrom(doc, "actual", "order", qPrintable(id)).join(',');
                }
            out.sort();
            return out;
        };
        for (const QString& order : conversionsOf(server.store)) {
            const QString named = order.section(": ", 1).section(" / ", 0, 0);
            const QString made = order.section(" / made: ", 1);
            QVERIFY2(named == "not converted" ? made.isEmpty()
                                              : made == named || (made.isEmpty() && deletedInGrid.count(named)),
                     qPrintable(order));
        }
        for (const Device& d : devices) {
            QCOMPARE(Contents(d.doc), Contents(server.store));
            QCOMPARE(conversionsOf(d.doc), conversionsOf(server.store));
            QVERIFY2(!QString::fromStdString(Json::WriteCompact(d.doc)).contains("\"_changed\""), qPrintable(d.file));
        }
        for (const auto& [place, value] : lastAcknowledged) {
            const auto& [id, field] = place;
            const Json::object* now = Fixture::StoreRow(server, "actual", qPrintable(id));
            if (!now || now->contains("_deleted"))
                continue;
            const Json::value held = FieldValue(*now, field);
            if (RowVersion::SameValue(&held, &value))
                continue;
            const bool told = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                if (!line.contains("id: " + id + " "))
                    return false;
                const std::optional<Json::value> row = Json::Parse(line.section(" | ", -1).toStdString());
                if (!row || !row->is_object())
                    return false;
                const Json::value logged = FieldValue(row->as_object(), field);
                return RowVersion::SameValue(&logged, &value);
            });
            QVERIFY2(told, qPrintable(id + " " + QString::fromStdString(field) + ": acknowledged "
                                      + QString::fromStdString(Json::WriteCompact(value)) + " left the service untold, it holds "
                                      + QString::fromStdString(Json::WriteCompact(held)) + "\n" + lines.join('\n')));
        }
        for (size_t i = 0; i < devices.size(); ++i) {
            sync(i);
            QVERIFY2(Losses(devices[i].log).isEmpty(), qPrintable(devices[i].log.join('\n')));
        }
    }
};

QM_TEST_MAIN(TestSyncRuns)
#include "test_sync_runs.moc"
