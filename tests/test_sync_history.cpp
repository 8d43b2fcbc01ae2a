// The sync after the service went back, against the test service: every
// device notices a restore in its next sync whatever order other devices
// sent their rows again in, the service's order outranks the clocks, a copy
// sent again rolls no newer edit back and brings no deleted row back (rows
// without revision included, as users' files hold them), a change the
// program never marked is no version of its own, another program's edits go
// by the service's order, the day's listing of every row runs once a day
// across starts, and the document's record of the service holds only what
// can be true and stays small. Devices working at random are in
// test_sync_runs.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"
#include "data/Utils.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

using Fixture::Delete;
using Fixture::Device;
using Fixture::DropRevisions;
using Fixture::Edit;
using Fixture::FileDocument;
using Fixture::Held;
using Fixture::kWentBack;
using Fixture::LastLine;
using Fixture::MakeDevice;
using Fixture::NewVersion;
using Fixture::Notes;
using Fixture::PutUnrevised;
using Fixture::SendAsAnotherDevice;
using Fixture::Start;
using Fixture::StartName;
using Fixture::StoreRow;
using Fixture::SyncOn;
using Fixture::SyncStatePart;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

const char* const kEmpty = Fixture::kEmptyRealmDocument;

// Device A makes rows S0 .. S<count - 1> and syncs, then B syncs: both
// hold the rows under the service's stamps (from stampBefore + 1 on, or
// from where the service's counter stands when stampBefore is below 0).
void BothHoldRows(Env& env, FakeSyncService& server, Device& a, Device& b, int count, int stampBefore = -1,
                  Start start = Start::Revised)
{
    if (stampBefore >= 0)
        server.stamp = stampBefore;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "S" + QByteArray::number(i);
        if (start == Start::Revised)
            Edit(a, id.constData(), "first");
        else
            PutUnrevised(a, id.constData(), "first");
    }
    SyncOn(env, a);
    SyncOn(env, b);
    if (start == Start::Upgraded)
        DropRevisions(server, {&a, &b});
}

// The "???? " lines of a log that may tell of a version lost. A version
// written here without revision, changed since in a way the program never
// marks (or replaced by a program without revisions), cannot be told from
// one replaced without being made on: the line about it tells what it held.
// A row without revision that comes back under a version made on it may be
// another program's undo as well as an old copy: the line about it tells
// what the service held.
QStringList LossLines(const QStringList& log, Start start)
{
    QStringList lines = Warnings(log);
    static const QRegularExpression replacedUnrevised(" : Row replaced by the service's version, the version written "
                                                      "on this computer was, for topic : actual, id: S\\d+ \\| (?!.*_rev)");
    static const QRegularExpression keptOverUnrevised(" : Row held here is newer than the version the service kept, it "
                                                      "is kept and sent again, the service's version was, for topic : "
                                                      "actual, id: S\\d+ \\| (?!.*_rev)");
    if (start == Start::Upgraded)
        lines.removeIf([](const QString& line) {
            return replacedUnrevised.match(line).hasMatch() || keptOverUnrevised.match(line).hasMatch();
        });
    return lines;
}

// The table column of where the rows start.
void StartColumn() { QTest::addColumn<int>("start"); }

// The lines of a sync that asked for every row beyond its first listing.
QStringList WholeListingsAsked(const QStringList& log)
{
    return log.filter(QRegularExpression(" : Asking for every row, (?!as once a day)"));
}

// The rows of the day's listing a sync asked for.
int WholeListings(const QStringList& log)
{
    return int(log.filter(" : Asking for every row, as once a day, to see what the service may have lost").size());
}

} // namespace

class TestSyncHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // Devices A and B hold rows the service stamped; a copy of the store is
    // taken; the writer edits rows (E1 on S0, E1b on S2: the newest rows
    // held) and the other device fetches them. The store is put back to
    // the copy, and another device sends its edit E2 of S1 first and then
    // the writer's rows unchanged, in an order that gives the newest row
    // held here its very stamp again (or, with more rows, gives every row
    // asked for again its very stamp). B's next sync notices, fetches every
    // row again and ends with E2, whichever of the two wrote the edits.
    void restoreIsSeenWhateverOrderRowsAreSentAgainIn_data()
    {
        QTest::addColumn<bool>("bWrote");
        QTest::addColumn<bool>("belowNewest");
        QTest::newRow("E2, S2|E1b at the stamp held, S0|E1; B fetched the edits") << false << false;
        QTest::newRow("E2, S2|E1b at the stamp held, S0|E1; B wrote the edits") << true << false;
        QTest::newRow("E2 below the newest rows, each given its stamp again; B fetched") << false << true;
        QTest::newRow("E2 below the newest rows, each given its stamp again; B wrote") << true << true;
    }
    void restoreIsSeenWhateverOrderRowsAreSentAgainIn()
    {
        QFETCH(bool, bWrote);
        QFETCH(bool, belowNewest);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        const int rows = belowNewest ? 10 : 6;
        BothHoldRows(env, server, a, b, rows, belowNewest ? 90 : 100);
        const FakeSyncService::Copy copy = server.Snapshot();
        Device& writer = bWrote ? b : a;
        Device& other = bWrote ? a : b;
        QStringList edited;
        if (belowNewest) {
            for (int i = 0; i < 6; ++i) {
                const QString id = "S" + QString::number(i);
                Edit(writer, qPrintable(id), qPrintable("E1 of " + id));
                edited << id;
            }
            SyncOn(env, writer); // 101 .. 106
        } else {
            Edit(writer, "S0", "E1");
            SyncOn(env, writer); // 107
            Edit(writer, "S2", "E1b");
            SyncOn(env, writer); // 108
            edited << "S0" << "S2";
        }
        SyncOn(env, other);
        QCOMPARE(Notes(other.doc), Notes(writer.doc));
        // The edited rows as the writer holds them, in the order of their stamps.
        std::sort(edited.begin(), edited.end(), [&](const QString& x, const QString& y) {
            return Json::ReadDouble(Held(writer, qPrintable(x)), "_lastSync", 0)
                   < Json::ReadDouble(Held(writer, qPrintable(y)), "_lastSync", 0);
        });
        const double newestHeld = Json::ReadDouble(Held(b, qPrintable(edited.last())), "_lastSync", 0);

        server.Restore(copy);
        const char* e2Row = belowNewest ? "S9" : "S1";
        SendAsAnotherDevice(server, QString::fromLatin1(e2Row), NewVersion("E2", Utils::Now()));
        if (belowNewest) {
            // The rows edited after the lowest one land at their very stamps;
            // the lowest one comes last, above them.
            for (qsizetype i = 1; i < edited.size(); ++i) {
                SendAsAnotherDevice(server, edited[i], Held(writer, qPrintable(edited[i])));
                QCOMPARE(double(server.stamp), Json::ReadDouble(Held(b, qPrintable(edited[i])), "_lastSync", 0));
            }
            SendAsAnotherDevice(server, edited[0], Held(writer, qPrintable(edited[0])));
        } else {
            SendAsAnotherDevice(server, "S2", Held(writer, "S2"));
            QCOMPARE(double(server.stamp), newestHeld); // the very stamp B holds it at
            SendAsAnotherDevice(server, "S0", Held(writer, "S0"));
        }

        SyncOn(env, b);
        QCOMPARE(b.log.filter(kWentBack).size(), 1);
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        QVERIFY2(Notes(b.doc).contains(QString::fromLatin1(e2Row) + "=E2"), qPrintable(Notes(b.doc).join(',')));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(Notes(server.store).filter("=E1").size(), edited.size());
        SyncOn(env, a);
        QCOMPARE(Notes(a.doc), Notes(server.store));
        for (Device* d : {&b, &a}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
        }
    }

    // Device B's clock is an hour behind. Its edit F1 of S0 is acknowledged
    // (stamp 107) and fetched by A; the store is then put back to a copy
    // holding S0 as written at 101, with a later edit time than F1's. Both
    // stamps were given before the restore: the service's order says F1 is
    // newer, and F1 is kept and sent again, whichever device syncs first.
    void serviceOrderOutranksASlowClock_data()
    {
        QTest::addColumn<bool>("slowFirst");
        StartColumn();
        for (Start start : {Start::Revised, Start::Published, Start::Upgraded}) {
            QTest::addRow("the slow device syncs first, %s", StartName(start)) << true << int(start);
            QTest::addRow("the other device syncs first, %s", StartName(start)) << false << int(start);
        }
    }
    void serviceOrderOutranksASlowClock()
    {
        QFETCH(bool, slowFirst);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100, Start(start)); // 101 .. 106
        const FakeSyncService::Copy copy = server.Snapshot();
        Edit(b, "S0", "F1");
        // Made on a clock one hour behind.
        Json::object& f1 = (*Json::FindObject(b.doc, "actual"))["S0"].as_object();
        f1["lastedit"] = Utils::Now() - 3600;
        SyncOn(env, b);
        QCOMPARE(Json::ReadDouble(Held(b, "S0"), "_lastSync", 0), 107.0);
        SyncOn(env, a);
        QCOMPARE(Json::ReadString(Held(a, "S0"), "note"), QStringLiteral("F1"));

        server.Restore(copy);
        QVERIFY(Json::ReadDouble(*StoreRow(server, "actual", "S0"), "lastedit", 0)
                > Json::ReadDouble(Held(b, "S0"), "lastedit", 0));
        Device& first = slowFirst ? b : a;
        Device& second = slowFirst ? a : b;
        SyncOn(env, first);
        QCOMPARE(first.log.filter(kWentBack).size(), 1);
        // The version the service kept is the one F1 was made on; without
        // revision, it might be another program's undo as well, and its row
        // is told.
        QCOMPARE(first.log.filter(Start(start) == Start::Upgraded
                                      ? " : Row held here is newer than the version the service kept, it is kept and "
                                        "sent again, the service's version was, for topic : actual, id: S0 | "
                                      : " : Row held here is newer than the version the service kept, the one it was "
                                        "made on, it is sent again, for topic : actual, id: S0")
                     .size(),
                 1);
        QCOMPARE(LastLine(first), QStringLiteral("Sync done"));
        SyncOn(env, second);
        QCOMPARE(LastLine(second), QStringLiteral("Sync done"));
        for (const Device* d : {&first, &second}) {
            QVERIFY2(Notes(d->doc).contains("S0=F1"), qPrintable(Notes(d->doc).join(',')));
            QCOMPARE(Notes(d->doc), Notes(server.store));
        }
    }

    // The service's counter is set back below the rows device B asks for
    // again at every sync. Another device writes a new row N and a new
    // version of S1 under the stamps given again, below those rows, and then
    // sends those rows: unchanged, each landing at its very stamp (or changed
    // afterwards as well, so that they reach B in versions it did not hold).
    // Nothing B lists shows that the service went back, but the service
    // counts a row more than B knows of: B's next sync lists every row,
    // notices, and ends with N and the new S1.
    void rowUnderStampsGivenAgainIsSeen_data()
    {
        QTest::addColumn<bool>("changedAbove");
        QTest::newRow("rows asked for again, each at its very stamp") << false;
        QTest::newRow("rows asked for again, then in versions not held") << true;
    }
    void rowUnderStampsGivenAgainIsSeen()
    {
        QFETCH(bool, changedAbove);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100); // 101 .. 106
        SyncOn(env, b);
        QVERIFY(WholeListingsAsked(b.log).isEmpty());

        server.CounterBack(101);
        SendAsAnotherDevice(server, "N", NewVersion("new", Utils::Now()));      // 101
        SendAsAnotherDevice(server, "S1", NewVersion("S1 again", Utils::Now())); // 102
        for (const char* id : {"S2", "S3", "S4", "S5"}) {
            SendAsAnotherDevice(server, id, Held(b, id));
            QCOMPARE(double(server.stamp), Json::ReadDouble(Held(b, id), "_lastSync", 0));
        }
        if (changedAbove)
            for (const char* id : {"S2", "S3", "S4", "S5"})
                SendAsAnotherDevice(server, id, NewVersion(id, Utils::Now()));

        SyncOn(env, b);
        QVERIFY(Notes(b.doc).contains("N=new"));
        QVERIFY(Notes(b.doc).contains("S1=S1 again"));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(WholeListingsAsked(b.log).size(), 1);
        QVERIFY2(WholeListingsAsked(b.log)[0].contains("the service counts 7 rows of topic : actual from the start, 1 more"),
                 qPrintable(WholeListingsAsked(b.log)[0]));
        QCOMPARE(b.log.filter(kWentBack).size(), 1);
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QVERIFY(WholeListingsAsked(b.log).isEmpty());
    }

    // S5 is deleted (by B, or by A and B takes the removal). The service's
    // counter is then set back below S5's deletion record and another
    // device writes S1 anew under its stamp, given again: B notices, lists
    // every row, and asks from no higher than the stamps given since, so
    // that S5's deletion record, above them, is listed to it again at every
    // sync. Another device writes a new row N under the very stamp B asks
    // from, below the rows it asks for again: the service counts a row more than B knows of, and the deletion
    // record B lists again, counted by the service before, accounts for
    // none of it. B's next sync lists every row and ends with N.
    void rowUnderStampsGivenAgainBesideADeletionIsSeen_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::newRow("a deletion made here") << false;
        QTest::newRow("a removal taken") << true;
    }
    void rowUnderStampsGivenAgainBesideADeletionIsSeen()
    {
        QFETCH(bool, removal);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100); // 101 .. 106
        Device& deleter = removal ? a : b;
        Delete(deleter, "S5");
        SyncOn(env, deleter); // 107
        SyncOn(env, b);
        QVERIFY(!Json::Find(b.doc.at("actual").as_object(), "S5"));

        server.CounterBack(102);
        SendAsAnotherDevice(server, "S1", NewVersion("S1 again", Utils::Now())); // 102
        SyncOn(env, b);
        QCOMPARE(b.log.filter(kWentBack).size(), 1);
        QVERIFY(Notes(b.doc).contains("S1=S1 again"));
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        // The stamp B asks from, below its newest rows asked for again.
        const QStringList asks = b.log.filter(" : Topic requested : actual, ");
        QCOMPARE(asks.size(), 1);
        const int64_t asked = QRegularExpression("lastSync: (\\d+)$").match(asks[0]).captured(1).toLongLong();
        QVERIFY2(asked > 100 && asked < 107, qPrintable(asks[0]));

        server.CounterBack(asked);
        SendAsAnotherDevice(server, "N", NewVersion("new", Utils::Now()));
        QCOMPARE(server.stamp, asked);
        SyncOn(env, b);
        QVERIFY2(Notes(b.doc).contains("N=new"), qPrintable(b.log.join('\n')));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QVERIFY2(WholeListingsAsked(b.log).size() == 1, qPrintable(b.log.join('\n')));
        QVERIFY2(WholeListingsAsked(b.log)[0].contains("1 more than its count at the last sync"),
                 qPrintable(WholeListingsAsked(b.log)[0]));
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
    }

    // Another device writes a new row while B's sync asks for its rows, and
    // the service answers one of the two requests as it was before the row
    // landed: the listing (the count from the start holds the row) or the
    // count (the listing holds it). Nothing went back: no line says so, B
    // ends with the row, and one sync at the most lists every row: the
    // first when the listing missed the row, the second when the count did
    // (it finds the count grown by a row it did not list). The one after
    // lists nothing whole.
    void writeBetweenCountAndListing_data()
    {
        QTest::addColumn<QString>("asOfBefore"); // the request answered as before the row
        QTest::addColumn<int>("rows");
        QTest::newRow("listed before the row") << "list" << 3;
        QTest::newRow("counted before the row") << "count" << 6;
    }
    void writeBetweenCountAndListing()
    {
        QFETCH(QString, asOfBefore);
        QFETCH(int, rows);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, rows);
        const Json::object before = server.store;
        SendAsAnotherDevice(server, "N", NewVersion("new", Utils::Now()));
        bool served = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (served || r.segments.value(0) != asOfBefore || r.segments.value(2) != "actual")
                return std::nullopt;
            served = true;
            return server.ServeAsOf(before, r); // made before the row landed
        };
        SyncOn(env, b);
        server.handler = nullptr;
        QVERIFY(served);
        QCOMPARE(WholeListingsAsked(b.log).size(), asOfBefore == "list" ? 1 : 0);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        if (asOfBefore == "list")
            QVERIFY(WholeListingsAsked(b.log).isEmpty());
        SyncOn(env, b);
        QVERIFY(WholeListingsAsked(b.log).isEmpty());
    }

    // What devices do every day changes the service's count of rows and the
    // rows a device knows of (deletion records, rows made here, sent or not,
    // rows changed here): none of it makes a sync list every row.
    void ordinaryWorkListsNothingWhole_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("a row deleted on the other device") << "other deletes";
        QTest::newRow("a row made and deleted on the other device between two syncs") << "other makes and deletes";
        QTest::newRow("a row made here and deleted before it was sent") << "makes and deletes";
        QTest::newRow("a row made here without an account") << "no account";
        QTest::newRow("rows deleted here") << "deletes";
        QTest::newRow("rows made here and on the other device") << "both make";
        QTest::newRow("rows of a file of an earlier version changed here") << "changes";
        QTest::newRow("a row sent by a sync whose last count failed") << "errors";
    }
    void ordinaryWorkListsNothingWhole()
    {
        QFETCH(QString, work);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6);
        QStringList whole;
        auto sync = [&](Device& d) {
            SyncOn(env, d);
            whole << WholeListingsAsked(d.log);
        };
        if (work == "other deletes") {
            Delete(a, "S0");
            sync(a);
        } else if (work == "other makes and deletes") {
            Edit(a, "X", "brief");
            sync(a);
            Delete(a, "X");
            sync(a);
        } else if (work == "makes and deletes") {
            Edit(b, "X", "brief");
            Delete(b, "X");
        } else if (work == "no account") {
            DataLayer::PersistenceReplace(b.doc);
            Json::object& rows = Quillmont::TopicItemsGet("actual");
            rows["L"] = Fixture::Object("{\"note\":\"no account yet\"}");
            DataLayer::PersistenceMarkAsChanged(rows["L"].as_object(), false);
            b.doc = DataLayer::Persistence();
        } else if (work == "deletes") {
            Delete(b, "S1");
            Delete(b, "S5");
        } else if (work == "both make") {
            Edit(a, "A1", "made on A");
            Edit(b, "B1", "made on B");
            sync(a);
            Edit(a, "A2", "made on A");
        } else if (work == "changes") {
            // Rows as files of earlier versions hold them: the service's
            // stamp, no times of receiving or sending.
            for (auto& r : *Json::FindObject(b.doc, "actual"))
                Json::EraseStable(r.value().as_object(),
                                  std::unordered_set<std::string>{"receivedon", "senton", "_sentStamp"});
            Edit(b, "S2", "changed");
            Edit(b, "S4", "changed");
        } else if (work == "errors") {
            // B sends a row made here; its count from the start after sending fails.
            Edit(b, "X", "made on B");
            bool sent = false;
            server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                sent = sent || r.segments.value(0) == "update";
                if (sent && r.segments.value(0) == "count")
                    return FakeSyncService::Reply{500, "{\"ok\":false}"};
                return std::nullopt;
            };
            SyncOn(env, b);
            server.handler = nullptr;
            QCOMPARE(b.log.filter(" : Row sent OK for topic : actual, id: X").size(), 1);
            QCOMPARE(b.log.filter(" : Sync ended with errors").size(), 1);
        }
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&b, &a})
                sync(*d);
        QVERIFY2(whole.isEmpty(), qPrintable(whole.join('\n')));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc).filter(QRegularExpression("^(?!L=)")), Notes(server.store));
    }

    // The service is put back to a copy that lacks row R; device B notices
    // and sends R again. While the service's counter still lies below the
    // stamps B held, B changes R again (or deletes it), and at the same
    // moment another device sends the older copy of R it holds, which the
    // service stores just after B's write. B keeps its newer version (or
    // the deletion), writes the copy whole to the log (stored after the
    // service went back, it could be the undo of a program that keeps
    // "_rev" as it found it) and sends its own again in the same sync; A
    // ends with it too.
    void copySentAgainRollsNothingBack_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("at the same moment as a newer edit") << false;
        QTest::newRow("at the same moment as a deletion") << true;
    }
    void copySentAgainRollsNothingBack()
    {
        QFETCH(bool, deleted);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100);
        const FakeSyncService::Copy copy = server.Snapshot();
        Edit(a, "R", "v1");
        SyncOn(env, a);
        SyncOn(env, b);
        const Json::object olderCopy = Held(a, "R"); // what a device that stopped here holds
        Edit(b, "R", "v2");
        SyncOn(env, b);
        Edit(b, "R", "v2b");
        SyncOn(env, b);
        SyncOn(env, a);
        QCOMPARE(Json::ReadString(Held(a, "R"), "note"), QStringLiteral("v2b"));

        // B notices and sends R again; the service's counter is still below
        // the stamps B held.
        server.Restore(copy);
        SyncOn(env, b);
        QCOMPARE(b.log.filter(kWentBack).size(), 1);
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "R"), "note"), QStringLiteral("v2b"));
        if (deleted) {
            DataLayer::PersistenceReplace(b.doc);
            DataLayer::PersistenceMarkAsDeleted(QStringLiteral("actual"), QStringLiteral("R"));
            Json::EraseStable(Quillmont::TopicItemsGet("actual"), "R");
            b.doc = DataLayer::Persistence();
        } else {
            Edit(b, "R", "v3");
        }
        bool sentAgain = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (sentAgain || r.method != "POST" || r.segments.value(3) != "R")
                return std::nullopt;
            sentAgain = true;
            const FakeSyncService::Reply reply = server.Serve(r);
            SendAsAnotherDevice(server, QStringLiteral("R"), olderCopy); // lands just after
            return reply;
        };
        SyncOn(env, b);
        server.handler = nullptr;
        QVERIFY(sentAgain);
        // v3 was made from v1 a few versions back, but a version the
        // service stored after it went back is written whole.
        if (deleted) {
            const QStringList logged = b.log.filter(" : Row deleted is listed again in a version older than the "
                                                    "deletion, the deletion is sent again, the service's version was, "
                                                    "for topic : actual, id: R | ");
            QCOMPARE(logged.size(), 1);
            QVERIFY(logged[0].contains("\"note\":\"v1\""));
        } else {
            const QStringList logged = b.log.filter(" : Row held here is newer than the version the service kept, it "
                                                    "is kept and sent again, the service's version was, for topic : "
                                                    "actual, id: R | ");
            QCOMPARE(logged.size(), 1);
            QVERIFY2(logged[0].contains("\"note\":\"v1\""), qPrintable(logged[0]));
        }
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        const Json::object* r = StoreRow(server, "actual", "R");
        QVERIFY(r);
        if (deleted)
            QVERIFY(Json::Find(*r, "_deleted"));
        else
            QCOMPARE(Json::ReadString(*r, "note"), QStringLiteral("v3"));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        SyncOn(env, a);
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(a.doc).filter(QRegularExpression("^R=")), deleted ? QStringList() : QStringList{"R=v3"});
    }

    // A writes Cq1 on R; another program that keeps every key it lists
    // changes it to Cp2, and A takes it. The service goes back: restored
    // from a copy taken after Cp2 (the edits of S1 and S2 written after it
    // lost), or its counter set back below those edits with every row kept,
    // or (no edit after Cp2) set back onto the stamp of S3, below Cp2's.
    // Before any device syncs, that program writes Cq1 back (its undo: the
    // very bytes A sent): under a stamp above Cp2's, or under the one A
    // holds S3 at. The sync that notices keeps Cp2 over it, and writes Cq1
    // whole to the log; the rows the restore took back to the version their
    // own were made on are no loss and cost no line. With an edit of A's
    // made on Cp2 and not sent yet, the undo is replaced the same way.
    void undoStoredBeforeTheSyncThatNoticesIsTold_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("editedHere");
        const char* const names[] = {"restored", "counter set back, rows kept",
                                     "counter set back onto a stamp held here, below the row's"};
        for (int how = 0; how < 3; ++how)
            for (bool editedHere : {false, true})
                QTest::addRow("%s%s", names[how], editedHere ? ", A's edit unsent" : "") << how << editedHere;
    }
    void undoStoredBeforeTheSyncThatNoticesIsTold()
    {
        QFETCH(int, how);
        QFETCH(bool, editedHere);
        enum { Restore, SetBack, OntoHeldStamp };
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 4, 100); // 101 .. 104
        Edit(a, "R", "Cq1");
        SyncOn(env, a); // 105
        Fixture::OtherWriter other{Fixture::OtherForm::KeepsEveryKey, {}};
        QVERIFY(other.Fetch(server, QStringLiteral("R")));
        const Json::object undo = other.holds.at(QStringLiteral("R"));
        other.Write(server, QStringLiteral("R"), "note", Json::value("Cp2"), Utils::Now()); // 106
        SyncOn(env, a);
        QCOMPARE(Json::ReadString(Held(a, "R"), "note"), QStringLiteral("Cp2"));
        QCOMPARE(Json::ReadDouble(Held(a, "R"), "_lastSync", 0), 106.0);
        const FakeSyncService::Copy copy = server.Snapshot();
        if (how != OntoHeldStamp) {
            Edit(b, "S1", "later");
            Edit(b, "S2", "later");
            SyncOn(env, b); // 107, 108
            SyncOn(env, a);
        }
        if (how == Restore)
            server.Restore(copy);
        else
            server.CounterBack(how == SetBack ? 107 : 104);
        SendAsAnotherDevice(server, QStringLiteral("R"), undo); // the other program's undo
        QCOMPARE(Json::ReadDouble(*StoreRow(server, "actual", "R"), "_lastSync", 0), how == OntoHeldStamp ? 104.0 : 107.0);
        if (editedHere)
            Edit(a, "R", "Cp3");

        SyncOn(env, a);
        QCOMPARE(a.log.filter(kWentBack).size(), 1);
        const QString held = editedHere ? "Cp3" : "Cp2";
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "R"), "note"), held);
        const QStringList told = Warnings(a.log).filter(QRegularExpression("id: R \\| .*\"note\":\"Cq1\""));
        QVERIFY2(told.size() == 1, qPrintable(a.log.join('\n')));
        QVERIFY(told[0].contains(editedHere ? " : Row changed here is newer than the version the service lists, which it may "
                                              "have stored since it went back, this version is sent over it, "
                                            : " : Row held here is newer than the version the service kept, it is "
                                              "kept and sent again, the service's version was, for topic : actual, "));
        // The undo, and nothing else: the rows the restore put back are the
        // versions A's were made on.
        QCOMPARE(Warnings(a.log).size(), 2);
        QCOMPARE(LastLine(a), QStringLiteral("Sync done"));
        for (Device* d : {&b, &a}) {
            SyncOn(env, *d);
            QCOMPARE(Notes(d->doc), Notes(server.store));
        }
        QVERIFY(Notes(server.store).contains("R=" + held));
        QVERIFY(Notes(server.store).contains(how == OntoHeldStamp ? "S1=first" : "S1=later"));
    }

    // The rows start without revision (as after an upgrade). A types 555
    // into the amount of S3, acknowledged at 105; the service's counter is
    // set back by one, rows kept. Another program lists S3, sets its amount
    // to 777 and sends every other key as it listed it, its edit time
    // included: stored at 105 as well. Other content under the stamp A
    // holds is another version: A's next sync notices that the service
    // went back and takes 777 (the version it replaced, A's own, goes to
    // the log where nothing holds it); A's later edit is made on 777.
    void otherVersionUnderTheStampHeldIsTaken_data()
    {
        QTest::addColumn<int>("form");
        for (Fixture::OtherForm form : {Fixture::OtherForm::KeepsEveryKey, Fixture::OtherForm::DropsRev})
            QTest::addRow("%s", Fixture::OtherFormName(form)) << int(form);
    }
    void otherVersionUnderTheStampHeldIsTaken()
    {
        QFETCH(int, form);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 4, 100, Start::Upgraded); // 101 .. 104
        Fixture::EditKey(a, "S3", "amount", 555);
        SyncOn(env, a);
        QCOMPARE(Json::ReadDouble(Held(a, "S3"), "_lastSync", 0), 105.0);
        server.CounterBack(105);
        Fixture::OtherWriter other{Fixture::OtherForm(form), {}};
        QVERIFY(other.Fetch(server, QStringLiteral("S3")));
        const Json::value listedEdit = other.holds.at(QStringLiteral("S3")).at("lastedit");
        other.Write(server, QStringLiteral("S3"), "amount", Json::value(777), *Json::ToDouble(listedEdit));
        const Json::object* there = StoreRow(server, "actual", "S3");
        QCOMPARE(Json::ReadDouble(*there, "_lastSync", 0), 105.0);
        QCOMPARE(Json::ReadDouble(*there, "lastedit", 0), Json::ReadDouble(Held(a, "S3"), "lastedit", 1));

        SyncOn(env, a);
        QCOMPARE(a.log.filter(kWentBack).size(), 1);
        QCOMPARE(Json::ReadInt(Held(a, "S3"), "amount", 0), int64_t(777));
        SyncOn(env, a);
        Fixture::WholeListingDue(a);
        SyncOn(env, a);
        QCOMPARE(Json::ReadInt(Held(a, "S3"), "amount", 0), int64_t(777));
        Edit(a, "S3", "typed on A");
        SyncOn(env, a);
        there = StoreRow(server, "actual", "S3");
        QCOMPARE(Json::ReadInt(*there, "amount", 0), int64_t(777));
        QCOMPARE(Json::ReadString(*there, "note"), QStringLiteral("typed on A"));
        SyncOn(env, b);
        QCOMPARE(Json::ReadInt(Held(b, "S3"), "amount", 0), int64_t(777));
        QCOMPARE(Notes(b.doc), Notes(server.store));
    }

    // The rows start without revision, as files and services from before
    // revisions leave them: A wrote S0 .. S5 (101 .. 106) and B fetched
    // them. The service's counter is set back onto the stamp B holds X at,
    // rows kept: X is the newest row (asked for again at every sync) or the
    // oldest (below those). Another program lists X, sets its amount to 777
    // and sends every other key as it listed it, its edit time included:
    // stored under the stamp B holds X at. Other content under that stamp
    // is another version: B takes 777 in its next sync, or, when nothing it
    // asks for shows it, in the day's listing of every row; B's later edit
    // of X's note goes on top of it, and A takes both.
    void changeUnderTheStampOfARowWithoutRevisionIsTaken_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("newest");
        for (Fixture::OtherForm form :
             {Fixture::OtherForm::KeepsEveryKey, Fixture::OtherForm::DropsRev, Fixture::OtherForm::FieldsOnly})
            for (bool newest : {true, false})
                QTest::addRow("%s, %s", Fixture::OtherFormName(form),
                              newest ? "the newest row" : "a row below those asked for again")
                    << int(form) << newest;
    }
    void changeUnderTheStampOfARowWithoutRevisionIsTaken()
    {
        QFETCH(int, form);
        QFETCH(bool, newest);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100, Start::Upgraded); // 101 .. 106
        const char* x = newest ? "S5" : "S0";
        const QString xId = QString::fromLatin1(x);
        QVERIFY(!Held(b, x).contains("_rev"));
        const double stamp = Json::ReadDouble(Held(b, x), "_lastSync", 0);
        QCOMPARE(stamp, newest ? 106.0 : 101.0);
        server.CounterBack(int64_t(stamp));
        Fixture::OtherWriter other{Fixture::OtherForm(form), {}};
        QVERIFY(other.Fetch(server, xId));
        const double listedEdit = Json::ReadDouble(other.holds.at(xId), "lastedit", 0);
        other.Write(server, xId, "amount", Json::value(777), listedEdit);
        QCOMPARE(Json::ReadDouble(*StoreRow(server, "actual", x), "_lastSync", 0), stamp);
        QCOMPARE(Json::ReadDouble(*StoreRow(server, "actual", x), "lastedit", 0), Json::ReadDouble(Held(b, x), "lastedit", 1));

        SyncOn(env, b);
        QStringList lines = b.log;
        if (!newest) {
            Fixture::WholeListingDue(b);
            SyncOn(env, b);
            lines << b.log;
        }
        QVERIFY2(Json::ReadInt(Held(b, x), "amount", 0) == 777, qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(kWentBack).size(), 1);
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        SyncOn(env, b);
        Fixture::WholeListingDue(b);
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(Json::ReadInt(Held(b, x), "amount", 0), int64_t(777));
        Edit(b, x, "typed on B");
        SyncOn(env, b);
        const Json::object* there = StoreRow(server, "actual", x);
        QCOMPARE(Json::ReadInt(*there, "amount", 0), int64_t(777));
        QCOMPARE(Json::ReadString(*there, "note"), QStringLiteral("typed on B"));
        SyncOn(env, a);
        QCOMPARE(Json::ReadInt(Held(a, x), "amount", 0), int64_t(777));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));
    }

    // B holds rows without revision that an earlier version of this
    // program completed when it opened the file (an empty "transactionid",
    // which the service's rows lack), under the stamps the service gave
    // them. Listed unchanged (the newest rows asked for again, the day's
    // listing of every row), each is the version held: no line, nothing
    // sent. The key set to a value elsewhere under the stamp held, the edit
    // time kept, is another version: B notices that the service went back
    // and takes it.
    void keysCompletedAtOpenAreNoContent_data()
    {
        QTest::addColumn<bool>("setElsewhere");
        QTest::newRow("listed unchanged") << false;
        QTest::newRow("the key set elsewhere under the stamp held") << true;
    }
    void keysCompletedAtOpenAreNoContent()
    {
        QFETCH(bool, setElsewhere);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device b = MakeDevice("deviceB", kEmpty);
        server.stamp = 100;
        for (int i = 0; i < 6; ++i) {
            Json::object row = Fixture::Object("{\"account\":\"ACC\",\"amount\":5}");
            row["note"] = "first";
            row["lastedit"] = Utils::Now();
            server.Put(QStringLiteral("actual"), "S" + QString::number(i), std::move(row)); // 101 .. 106
        }
        SyncOn(env, b);
        // As the earlier version left the file: the key completed, no
        // revision noted.
        for (auto& r : b.doc.at("actual").as_object()) {
            Json::object& row = r.value().as_object();
            QVERIFY(!row.contains("transactionid"));
            Json::EraseStable(row, "_rev");
            row["transactionid"] = "";
        }
        if (setElsewhere) {
            server.CounterBack(106);
            Json::object row = *StoreRow(server, "actual", "S5");
            row["transactionid"] = "T-5";
            SendAsAnotherDevice(server, QStringLiteral("S5"), std::move(row)); // 106 again
        }
        Fixture::WholeListingDue(b);
        const qsizetype requestsBefore = server.requests.size();
        SyncOn(env, b);
        QCOMPARE(LastLine(b), QStringLiteral("Sync done"));
        if (setElsewhere) {
            QCOMPARE(b.log.filter(kWentBack).size(), 1);
            QCOMPARE(Json::ReadString(Held(b, "S5"), "transactionid"), QStringLiteral("T-5"));
        } else {
            QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
            for (qsizetype i = requestsBefore; i < server.requests.size(); ++i)
                QVERIFY2(server.requests[i].segments.value(0) != "update", qPrintable(server.requests[i].rawPath));
        }
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "S5"), "transactionid", "none"),
                 setElsewhere ? QStringLiteral("T-5") : QStringLiteral("none"));
    }

    // A publishes S0-S5 and B and C fetch them; a copy of the store is
    // taken. C adds X (X0) and Z0-Z3, then writes G1 on X; A and B fetch it
    // all. The store is put back to the copy; B writes F1 on top of G1 and
    // syncs first: it notices, sends F1 and the rows the service lost, which
    // land at the very stamps A holds them at. F1 was made on top of G1: A
    // takes it, whatever the stamps say, and so does every device.
    void versionMadeOnTopWinsWhateverTheStamps()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        Device c = MakeDevice("deviceC", kEmpty);
        server.stamp = 99;
        for (int i = 0; i < 6; ++i)
            Edit(a, qPrintable("S" + QString::number(i)), "first"); // 100 .. 105
        SyncOn(env, a);
        SyncOn(env, b);
        SyncOn(env, c);
        const FakeSyncService::Copy copy = server.Snapshot();
        Edit(c, "X", "X0");
        for (const char* id : {"Z0", "Z1", "Z2", "Z3"})
            Edit(c, id, "z");
        SyncOn(env, c); // 106 .. 110
        Edit(c, "X", "X0|G1");
        SyncOn(env, c); // 111
        SyncOn(env, a);
        SyncOn(env, b);
        QCOMPARE(Json::ReadString(Held(a, "X"), "note"), QStringLiteral("X0|G1"));

        server.Restore(copy);
        Edit(b, "X", "X0|G1|F1");
        SyncOn(env, b);
        QCOMPARE(b.log.filter(kWentBack).size(), 1);
        // The rows the service lost came back at the stamps A holds them at.
        for (const char* id : {"Z0", "Z1", "Z2", "Z3"})
            QCOMPARE(Json::ReadDouble(*StoreRow(server, "actual", id), "_lastSync", 0),
                     Json::ReadDouble(Held(a, id), "_lastSync", -1));
        SyncOn(env, a);
        QCOMPARE(LastLine(a), QStringLiteral("Sync done"));
        QVERIFY2(Warnings(a.log).filter("X0|G1").isEmpty(), qPrintable(Warnings(a.log).join('\n')));
        for (Device* d : {&c, &b, &a}) {
            SyncOn(env, *d);
            QCOMPARE(Json::ReadString(Held(*d, "X"), "note"), QStringLiteral("X0|G1|F1"));
            QCOMPARE(Notes(d->doc), Notes(server.store));
        }
    }

    // A and B hold R; the service loses it (a dropped row, a restore to a
    // copy without it) or sets its counter back. A notices in its next sync
    // and sends its copy of R1 again; at that very moment B writes R2 on top
    // of R1, which the service stores and acknowledges just before A's copy.
    // R2 is newer whatever was stored last: every device ends with it.
    void copySentAgainInTheSameSecondRollsNothingBack_data()
    {
        QTest::addColumn<QString>("fault");
        StartColumn();
        for (Start start : {Start::Revised, Start::Published, Start::Upgraded}) {
            QTest::addRow("a row dropped, %s", StartName(start)) << "drop" << int(start);
            QTest::addRow("a restore, %s", StartName(start)) << "restore" << int(start);
            QTest::addRow("a counter set back, %s", StartName(start)) << "counter" << int(start);
        }
    }
    void copySentAgainInTheSameSecondRollsNothingBack()
    {
        QFETCH(QString, fault);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100, Start(start)); // 101 .. 106
        const FakeSyncService::Copy withoutR = server.Snapshot();
        if (Start(start) == Start::Revised)
            Edit(a, "R", "R1");
        else
            PutUnrevised(a, "R", "R1");
        SyncOn(env, a); // 107
        SyncOn(env, b);
        if (Start(start) == Start::Upgraded)
            DropRevisions(server, {&a, &b});
        if (fault == "drop") {
            QVERIFY(server.Drop("actual", "R"));
        } else if (fault == "restore") {
            server.Restore(withoutR);
        } else {
            // A's own next write lands below R: A sees that the counter went
            // back and sends its newest rows again, R among them (B's write
            // lands above the rows B listed: B sees nothing).
            server.CounterBack(104);
            Edit(a, "S0", "again");
        }
        Edit(b, "R", "R1|R2");
        Json::object r2 = Held(b, "R");
        RowVersion::Settle(r2);
        double acknowledged = -1;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (acknowledged >= 0 || r.segments.value(0) != "update" || r.segments.value(3) != "R")
                return std::nullopt;
            SendAsAnotherDevice(server, QStringLiteral("R"), r2); // B's write, acknowledged to B
            acknowledged = double(server.stamp);
            return std::nullopt;
        };
        SyncOn(env, a);
        server.handler = nullptr;
        QVERIFY2(acknowledged >= 0, qPrintable(a.log.join('\n')));
        QVERIFY(!a.log.filter(QRegularExpression(" : Row sent for topic : actual, id: R \\|.*\"note\":\"R1\"")).isEmpty());
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "R"), "note"), QStringLiteral("R1"));
        // B as its sync left it.
        r2["_lastSync"] = acknowledged;
        r2["_sentStamp"] = acknowledged;
        (*Json::FindObject(b.doc, "actual"))["R"] = r2;
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&b, &a}) {
                SyncOn(env, *d);
                QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
            }
        for (const Device* d : {&a, &b}) {
            QCOMPARE(Json::ReadString(Held(*d, "R"), "note"), QStringLiteral("R1|R2"));
            QCOMPARE(Notes(d->doc), Notes(server.store));
        }
    }

    // A holds rows S0 .. S7 and changes each in a way the program never
    // marks: an empty action added and left ("+", then Escape), or a key
    // completed when the file was read. B edits every row and syncs. A's
    // next sync takes B's versions, whatever their digests, and tells each
    // completed key it replaced with its "???? " line, once (an empty
    // action holds nothing to lose: no line); so it does after the
    // service was put back to a copy from before B's edits: A's rows go
    // out, if at all, as the versions they name, never as newer ones, and
    // B's edits stay everywhere.
    void unmarkedChangeIsNoNewVersion_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("restore");
        StartColumn();
        for (Start start : {Start::Revised, Start::Upgraded})
            for (const char* change : {"empty action", "key completed"}) {
                QTest::addRow("%s, %s", change, StartName(start)) << change << false << int(start);
                QTest::addRow("%s, then a restore, %s", change, StartName(start)) << change << true << int(start);
            }
    }
    void unmarkedChangeIsNoNewVersion()
    {
        QFETCH(QString, change);
        QFETCH(bool, restore);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        constexpr int kRows = 8;
        BothHoldRows(env, server, a, b, kRows, 100, Start(start));
        const FakeSyncService::Copy copy = server.Snapshot();
        for (auto& r : *Json::FindObject(a.doc, "actual")) {
            Json::object& row = r.value().as_object();
            // Like every change of a row held here, it notes the version it
            // is made on first.
            DataLayer::PersistenceWillChange(row);
            if (change == "empty action")
                row["actions"] = Json::array{Fixture::Object("{\"completed\":false,\"owner\":\"\",\"description\":\"\"}")};
            else
                row["transactionid"] = "";
        }
        for (int i = 0; i < kRows; ++i)
            Edit(b, qPrintable("S" + QString::number(i)), qPrintable("B's " + QString::number(i)));
        SyncOn(env, b);
        if (restore)
            server.Restore(copy);
        const QString unsentReplaced = QStringLiteral(" : Row replaced by the service's version, a change held here "
                                                      "that no sync sent was, for topic : actual, id: ");
        QStringList told;
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &b}) {
                SyncOn(env, *d);
                QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
                // Nothing else is lost: no line but the one about the
                // restore and those that tell A's changes.
                const QStringList warnings = LossLines(d->log, Start(start));
                if (d == &a)
                    told << warnings.filter(unsentReplaced);
                QVERIFY2(warnings.size() == warnings.filter(kWentBack).size() + (d == &a ? warnings.filter(unsentReplaced).size() : 0),
                         qPrintable(d->log.join('\n')));
            }
        const int toldPerRow = change == "empty action" ? 0 : 1;
        QCOMPARE(told.size(), kRows * toldPerRow);
        for (int i = 0; i < kRows; ++i)
            QCOMPARE(told.filter(unsentReplaced + "S" + QString::number(i) + " | ").size(), toldPerRow);
        for (int i = 0; i < kRows; ++i)
            QVERIFY2(Notes(server.store).contains("S" + QString::number(i) + "=B's " + QString::number(i)),
                     qPrintable(Notes(server.store).join(',')));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));
    }

    // Another program (an earlier version of this one) edits rows it
    // fetched and sends them back with "_rev" as it found it, twice in a
    // row. Its versions are ordered by the service: every device takes each
    // edit, ends with the second, and writes no "???? " line. A version
    // this program makes on top of one of them is newer than it, and that
    // program's edit of that version again goes on everywhere, and so does
    // an edit by a program that drops "_rev".
    void anotherProgramsEditsGoByTheServiceOrder_data()
    {
        StartColumn();
        for (Start start : {Start::Revised, Start::Upgraded})
            QTest::addRow("%s", StartName(start)) << int(start);
    }
    void anotherProgramsEditsGoByTheServiceOrder()
    {
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        constexpr int kRows = 8;
        BothHoldRows(env, server, a, b, kRows, 100, Start(start));
        // The other program edits the row as it holds it, "_rev" untouched.
        std::map<QString, Json::object> other;
        for (int i = 0; i < kRows; ++i)
            other["S" + QString::number(i)] = *StoreRow(server, "actual", qPrintable("S" + QString::number(i)));
        auto otherEdits = [&](const QString& id, const QString& note) {
            Json::object& row = other[id];
            row["note"] = Json::FromQString(note);
            row["lastedit"] = Utils::Now();
            SendAsAnotherDevice(server, id, row);
        };
        for (const char* edit : {"P1", "P2"}) {
            // Notes of other lengths, so that which digest is higher varies.
            for (int i = 0; i < kRows; ++i)
                otherEdits("S" + QString::number(i),
                           QString::fromLatin1(edit) + QString(i + (edit[1] == '1' ? 0 : 3), '.') + " of "
                               + QString::number(i));
            for (Device* d : {&a, &b, &a}) {
                SyncOn(env, *d);
                QVERIFY2(LossLines(d->log, Start(start)).isEmpty(), qPrintable(d->log.join('\n')));
            }
            QCOMPARE(Notes(server.store).filter("=" + QString::fromLatin1(edit)).size(), kRows);
            QCOMPARE(Notes(a.doc), Notes(server.store));
            QCOMPARE(Notes(b.doc), Notes(server.store));
        }
        // A edits S0; the other program fetches A's version and edits it.
        Edit(a, "S0", "A on P2");
        SyncOn(env, a);
        SyncOn(env, b);
        QCOMPARE(Json::ReadString(Held(b, "S0"), "note"), QStringLiteral("A on P2"));
        other["S0"] = *StoreRow(server, "actual", "S0");
        otherEdits("S0", "P3");
        for (Device* d : {&b, &a, &b}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
        }
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "S0"), "note"), QStringLiteral("P3"));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));

        // A program that drops the keys it does not know edits B's file: S1
        // is due without "_rev". B sends it as a version that names no
        // ancestor; it is the service's latest write, and A takes it.
        {
            Json::object& row = (*Json::FindObject(b.doc, "actual"))["S1"].as_object();
            row.erase("_rev");
            row["note"] = "dropped";
            row["lastedit"] = Utils::Now();
            row["_lastSync"] = -1;
        }
        for (Device* d : {&b, &a, &b, &a}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
        }
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "S1"), "note"), QStringLiteral("dropped"));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));
    }

    // A deletes R; the service acknowledges it, and B and C take the
    // removal. The service is then put back to a copy that still holds R.
    // B (or C), which only took the removal, syncs first: R does not come
    // back, its deletion goes out again, and every device ends without R
    // whether or not A syncs again.
    void removalTakenStaysADeletionAfterARestore_data()
    {
        QTest::addColumn<bool>("bFirst");
        StartColumn();
        for (Start start : {Start::Revised, Start::Upgraded}) {
            QTest::addRow("B first, %s", StartName(start)) << true << int(start);
            QTest::addRow("C first, %s", StartName(start)) << false << int(start);
        }
    }
    void removalTakenStaysADeletionAfterARestore()
    {
        QFETCH(bool, bFirst);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        Device c = MakeDevice("deviceC", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100, Start(start));
        SyncOn(env, c);
        if (Start(start) == Start::Upgraded)
            DropRevisions(server, {&a, &b, &c});
        const FakeSyncService::Copy copy = server.Snapshot();
        Delete(a, "S2");
        SyncOn(env, a);
        for (Device* d : {&b, &c}) {
            SyncOn(env, *d);
            QVERIFY(!Notes(d->doc).join(',').contains("S2="));
        }
        server.Restore(copy);
        Device& first = bFirst ? b : c;
        Device& second = bFirst ? c : b;
        SyncOn(env, first);
        QCOMPARE(first.log.filter(kWentBack).size(), 1);
        QVERIFY2(!Notes(first.doc).join(',').contains("S2="), qPrintable(first.log.join('\n')));
        QCOMPARE(first.log.filter(" : Row deleted is listed again in a version older than the deletion, the deletion "
                                  "is sent again, the service's version was, for topic : actual, id: S2 | ")
                     .size(),
                 1);
        QVERIFY(Json::Find(*StoreRow(server, "actual", "S2"), "_deleted"));
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&second, &first}) {
                SyncOn(env, *d);
                QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
                QVERIFY(!Notes(d->doc).join(',').contains("S2="));
            }
        SyncOn(env, a);
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(Notes(c.doc), Notes(server.store));
    }

    // A deletes R (as it held it, or after an edit of its own) while
    // another writer changes R and puts it back: the service holds what A
    // saw, in another version. A's deletion goes out without a line about
    // a change (the user saw all it removes), and R stays deleted on every
    // device, the copy of the change between stored late included.
    void deletionOverTheContentPutBack_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("editedFirst");
        StartColumn();
        for (Start start : {Start::Revised, Start::Upgraded})
            for (const char* writer : {"device", "keeps every key", "drops rev"})
                for (bool editedFirst : {false, true})
                    QTest::addRow("%s, %s%s", writer, StartName(start), editedFirst ? ", edited first" : "")
                        << QString(writer) << editedFirst << int(start);
    }
    void deletionOverTheContentPutBack()
    {
        QFETCH(QString, writer);
        QFETCH(bool, editedFirst);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 2, 100, Start(start));
        if (editedFirst)
            Edit(a, "S0", "mine");
        Delete(a, "S0");
        std::optional<FakeSyncService::Request> change;
        if (writer == "device") {
            Edit(b, "S0", "changed");
            server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                if (r.method == "POST" && !change)
                    change = r;
                return std::nullopt;
            };
            SyncOn(env, b);
            server.handler = nullptr;
            Edit(b, "S0", "first");
            SyncOn(env, b);
        } else {
            Fixture::OtherWriter other{writer == "drops rev" ? Fixture::OtherForm::DropsRev
                                                             : Fixture::OtherForm::KeepsEveryKey,
                                       {}};
            QVERIFY(other.Fetch(server, "S0"));
            const double t = Json::ReadDouble(other.holds["S0"], "lastedit", 0);
            other.Write(server, "S0", "note", Json::value("changed"), t + 10);
            other.Write(server, "S0", "note", Json::value("first"), t + 20);
        }
        SyncOn(env, a);
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
        if (writer == "device")
            QCOMPARE(a.log.filter(" : Row deleted here, the service's version holds what was deleted, the deletion is "
                                  "sent, for topic : actual, id: S0").size(),
                     1);
        QVERIFY(Json::Find(*StoreRow(server, "actual", "S0"), "_deleted"));
        if (change)
            server.Serve(*change); // B's first change, stored late
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &b}) {
                SyncOn(env, *d);
                QVERIFY2(!Notes(d->doc).join(',').contains("S0="), qPrintable(d->log.join('\n')));
            }
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));
    }

    // A deletes S0 while B types a note into it: B keeps its change over
    // the removal (its log tells so) and types another. A, whose deletion
    // was made on the version B's first change was made on too, finds B's
    // second change newer than the deletion: it takes S0 back, and its log
    // says that its deletion no longer stands.
    void rowBackAfterADeletionIsTold_data()
    {
        StartColumn();
        for (Start start : {Start::Revised, Start::Upgraded})
            QTest::addRow("%s", StartName(start)) << int(start);
    }
    void rowBackAfterADeletionIsTold()
    {
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 2, 100, Start(start));
        Edit(b, "S0", "typed on B");
        Delete(a, "S0");
        SyncOn(env, a);
        SyncOn(env, b);
        QCOMPARE(Warnings(b.log).filter(" : Row removed on the service but changed here, kept and sent again, for "
                                        "topic : actual, id: S0").size(),
                 1);
        Edit(b, "S0", "typed on B again");
        SyncOn(env, b);
        SyncOn(env, a);
        QVERIFY2(Notes(a.doc).contains("S0=typed on B again"), qPrintable(a.log.join('\n')));
        QCOMPARE(a.log.filter(" : Row deleted here is listed again in a version newer than the deletion, it is taken, "
                              "for topic : actual, id: S0").size(),
                 1);
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
    }

    // B remembers a deletion of X without the revision of the version
    // deleted (an entry of an earlier version, or one made by hand), with
    // the stamp of X's deletion record. Another program writes X again
    // afterwards, with an edit time before the deletion's (its clock
    // behind, or a version made earlier and sent later): the service stores
    // it above that record. B takes it, and says that the deletion no
    // longer stands.
    void deletionWithoutRevisionGoesByItsStamp()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device b = MakeDevice("deviceB", kEmpty);
        server.stamp = 100;
        for (const char* id : {"S0", "S1", "S2"})
            SendAsAnotherDevice(server, QString::fromLatin1(id), NewVersion("first", Utils::Now())); // 101 .. 103
        server.PutDeleted(QStringLiteral("actual"), QStringLiteral("X")); // 104
        SyncOn(env, b);
        QCOMPARE(Notes(b.doc), QStringList({"S0=first", "S1=first", "S2=first"}));
        const double deletedAt = Utils::Now() - 60;
        Json::array entry;
        entry.emplace_back(deletedAt);
        entry.emplace_back(nullptr);
        entry.emplace_back(104);
        Json::object ids;
        ids["X"] = std::move(entry);
        Json::object topics;
        topics["actual"] = std::move(ids);
        b.doc["_syncState"].as_object()["deleted"] = std::move(topics);
        SendAsAnotherDevice(server, QStringLiteral("X"), NewVersion("made again", deletedAt - 3600)); // 105

        SyncOn(env, b);
        QVERIFY2(Notes(b.doc).contains("X=made again"), qPrintable(b.log.join('\n')));
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(b.log.filter(" : Row deleted here is listed again in a version newer than the deletion, it is taken, "
                              "for topic : actual, id: X").size(),
                 1);
        QVERIFY(!Json::Find(*StoreRow(server, "actual", "X"), "_deleted"));
        SyncOn(env, b);
        QVERIFY2(Warnings(b.log).isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(Notes(b.doc), Notes(server.store));
    }

    // Another program that sends back every key it listed holds S0 as A
    // wrote it. A deletes S0 (or deletes it and B takes the removal); then
    // that program writes its change of S0, made on the version deleted.
    // The deletion outranks it: the device deletes S0 again, and its log
    // says what happened, with the version it deletes whole.
    void changeElsewhereOnTheVersionDeletedIsTold_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::newRow("deleted here") << false;
        QTest::newRow("a removal taken") << true;
    }
    void changeElsewhereOnTheVersionDeletedIsTold()
    {
        QFETCH(bool, removal);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 2, 100);
        Fixture::OtherWriter other{Fixture::OtherForm::KeepsEveryKey, {}};
        QVERIFY(other.Fetch(server, QStringLiteral("S0")));
        Delete(a, "S0");
        SyncOn(env, a);
        SyncOn(env, b);
        QVERIFY(!Notes(b.doc).join(',').contains("S0="));
        other.Write(server, QStringLiteral("S0"), "note", Json::value("changed elsewhere"), Utils::Now());

        Device& d = removal ? b : a;
        SyncOn(env, d);
        const QStringList told =
            Warnings(d.log).filter(" : Row deleted was changed elsewhere after the deletion, on the version deleted, "
                                   "it is deleted again, the service's version was, for topic : actual, id: S0 | ");
        QVERIFY2(told.size() == 1 && told[0].contains("\"note\":\"changed elsewhere\""), qPrintable(d.log.join('\n')));
        QCOMPARE(Warnings(d.log).size(), 1);
        QCOMPARE(LastLine(d), QStringLiteral("Sync done"));
        QVERIFY(Json::Find(*StoreRow(server, "actual", "S0"), "_deleted"));
        for (Device* e : {&a, &b}) {
            SyncOn(env, *e);
            QCOMPARE(Notes(e->doc), Notes(server.store));
        }
    }

    // A deletes S0, the oldest of six rows (below the newest rows held,
    // which every sync asks for again), and B takes the removal. The
    // service is put back to a copy that still holds S0 under its old
    // stamp, and another device adds N and changes it: the stamps the
    // service gives again pass the one of S0's deletion record, and no row
    // is left under it. Only that record, no longer listed, shows the
    // restore: the device that syncs first, the one that deleted S0 or the
    // one that took its removal, notices, S0's deletion goes out again, and
    // both devices end with the service's rows, without S0.
    void deletionLostInARestoreIsSentAgain_data()
    {
        QTest::addColumn<bool>("deleterFirst");
        StartColumn();
        for (Start start : {Start::Revised, Start::Upgraded}) {
            QTest::addRow("A, which deleted S0, first, %s", StartName(start)) << true << int(start);
            QTest::addRow("B, which took the removal, first, %s", StartName(start)) << false << int(start);
        }
    }
    void deletionLostInARestoreIsSentAgain()
    {
        QFETCH(bool, deleterFirst);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHoldRows(env, server, a, b, 6, 100, Start(start));
        const FakeSyncService::Copy copy = server.Snapshot();
        Delete(a, "S0");
        SyncOn(env, a);
        const int64_t deletionStamp = server.stamp;
        SyncOn(env, b);
        QVERIFY(!Notes(b.doc).join(',').contains("S0="));
        server.Restore(copy);
        SendAsAnotherDevice(server, "N", NewVersion("n1", Utils::Now()));
        SendAsAnotherDevice(server, "N", NewVersion("n2", Utils::Now()));
        QVERIFY(server.stamp > deletionStamp);
        QVERIFY(!Json::Find(*StoreRow(server, "actual", "S0"), "_deleted"));

        Device& first = deleterFirst ? a : b;
        Device& second = deleterFirst ? b : a;
        SyncOn(env, first);
        QCOMPARE(first.log.filter(kWentBack).size(), 1);
        QCOMPARE(first.log.filter(" : Row deleted is listed again in a version older than the deletion, the deletion "
                                  "is sent again, the service's version was, for topic : actual, id: S0 | ")
                     .size(),
                 1);
        QCOMPARE(LastLine(first), QStringLiteral("Sync done"));
        QVERIFY(Json::Find(*StoreRow(server, "actual", "S0"), "_deleted"));
        SyncOn(env, second);
        for (Device* d : {&first, &second}) {
            QVERIFY2(Notes(d->doc) == Notes(server.store),
                     qPrintable(Notes(d->doc).join(',') + " / " + Notes(server.store).join(',')));
            QVERIFY(Notes(d->doc).contains("N=n2"));
        }
        // Settled: the syncs that follow find nothing to tell.
        for (Device* d : {&first, &second}) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
            QCOMPARE(Notes(d->doc), Notes(server.store));
        }
    }

    // A row of a file of an earlier version (no revision) is sent from A,
    // and B changes it: B's version was made on A's, and A takes it without
    // a word.
    void editOnARowWithoutRevisionIsNoLoss()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{\"L\":{\"account\":\"ACC\",\"note\":\"old\",\"_lastSync\":-1}},"
                                         "\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", kEmpty);
        SyncOn(env, a);
        SyncOn(env, b);
        QVERIFY(Held(b, "L").contains("_rev"));
        Edit(b, "L", "B's");
        SyncOn(env, b);
        SyncOn(env, a);
        QCOMPARE(Json::ReadString(Held(a, "L"), "note"), QStringLiteral("B's"));
        QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
    }

    // One device's clock is wrong. Its version and another device's edit
    // on top of it (or its own edit on top of a copy with a later time)
    // meet again after a restore: the version made on top is kept on every
    // device, whatever the clocks say.
    void wrongClockCostsNoEdit_data()
    {
        QTest::addColumn<double>("offset"); // of the device that makes X0
        QTest::addColumn<bool>("ownEdit");  // the device with the wrong clock also writes X1
        StartColumn();
        for (Start start : {Start::Revised, Start::Published, Start::Upgraded}) {
            QTest::addRow("X0 made 25 h ahead, X1 on the right clock, %s", StartName(start))
                << 25 * 3600.0 << false << int(start);
            QTest::addRow("X0 on the right clock, X1 made 1 h behind, %s", StartName(start))
                << 0.0 << true << int(start);
        }
    }
    void wrongClockCostsNoEdit()
    {
        QFETCH(double, offset);
        QFETCH(bool, ownEdit);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device k = MakeDevice("deviceK", kEmpty);
        Device a = MakeDevice("deviceA", kEmpty);
        Device c = MakeDevice("deviceC", kEmpty);
        BothHoldRows(env, server, a, c, 3, 100); // 101 .. 103
        const FakeSyncService::Copy copy = server.Snapshot();
        auto clock = [](Device& d, const char* id, double shift) {
            (*Json::FindObject(d.doc, "actual"))[id].as_object()["lastedit"] = Utils::Now() + shift;
        };
        if (Start(start) == Start::Revised)
            Edit(k, "X", "X0");
        else
            PutUnrevised(k, "X", "X0");
        clock(k, "X", offset);
        SyncOn(env, k); // 104
        SyncOn(env, c); // C holds X0 and stops here
        SyncOn(env, a);
        if (Start(start) == Start::Upgraded)
            DropRevisions(server, {&k, &a, &c});
        Device& writer = ownEdit ? k : a;
        Edit(writer, "X", "X0|X1");
        if (ownEdit)
            clock(k, "X", -3600);
        SyncOn(env, writer); // 105
        for (Device* d : {&k, &a})
            SyncOn(env, *d);
        QVERIFY(Json::ReadDouble(Held(c, "X"), "lastedit", 0) > Json::ReadDouble(Held(a, "X"), "lastedit", 0) || !ownEdit);

        server.Restore(copy);
        SyncOn(env, c); // sends X0 again
        QCOMPARE(c.log.filter(kWentBack).size(), 1);
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "X"), "note"), QStringLiteral("X0"));
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &k, &c})
                SyncOn(env, *d);
        for (const Device* d : {&a, &k, &c}) {
            QCOMPARE(Json::ReadString(Held(*d, "X"), "note"), QStringLiteral("X0|X1"));
            QCOMPARE(Notes(d->doc), Notes(server.store));
        }
    }

    // The day's listing of every row runs once a day: its time reaches the
    // data file even when the sync changed no row, so that the program
    // started again the same day does not list every row again. Nothing
    // else changes: no row is marked, the document is not left unsaved.
    void dailyListingOnceAcrossStarts()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        for (const char* id : {"r1", "r2", "r3"})
            Edit(a, id, "kept");
        SyncOn(env, a);
        // The file as the program writes it, its day's listing a day old.
        SyncEngine::ResetForTests();
        QVERIFY(DataLayer::PersistenceOpen(a.file));
        QVERIFY(DataLayer::PersistenceSave());
        Json::object yesterday = FileDocument(a.file);
        Json::value& state = yesterday["_syncState"];
        QVERIFY(state.is_object());
        state.as_object()["wholeListedOn"] = Utils::Now() - 2 * 24 * 3600;
        const QFileInfo where(a.file);
        Fixture::WriteFile(where.absolutePath(), where.fileName(), QByteArray::fromStdString(Json::WriteIndented(yesterday)));

        for (int start = 0; start < 3; ++start) {
            SyncEngine::ResetForTests();
            QVERIFY(DataLayer::PersistenceOpen(a.file));
            QVERIFY(!DataLayer::PersistenceDirty());
            const Json::object rowsBefore = *Json::FindObject(DataLayer::Persistence(), "actual");
            env.log.clear();
            Fixture::Sync();
            QCOMPARE(WholeListings(env.log), start == 0 ? 1 : 0);
            QCOMPARE(env.log.filter(" : Sync done").size(), 1);
            QVERIFY(Warnings(env.log).isEmpty());
            QVERIFY(!DataLayer::PersistenceDirty());
            QVERIFY(*Json::FindObject(DataLayer::Persistence(), "actual") == rowsBefore);
            const Json::object saved = FileDocument(a.file);
            const Json::object* savedState = Json::FindObject(saved, "_syncState");
            QVERIFY(savedState);
            QVERIFY(Utils::Now() - Json::ReadDouble(*savedState, "wholeListedOn", 0) < 3600);
            QVERIFY(*Json::FindObject(saved, "actual") == rowsBefore);
        }
    }

    // Values of the record of the service that cannot be true are dropped
    // when the file is read, with one "???? " line; what can be true stays;
    // no row is lost and the sync runs.
    void recordReadOnlyAsFarAsItCanBeTrue_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("kept");
        const QString future = QString::number(Utils::Now() + 365 * 24 * 3600, 'f', 0);
        QTest::newRow("listing time to come") << "{\"wholeListedOn\":" + future + "}" << "{}";
        QTest::newRow("listing time not a number") << "{\"wholeListedOn\":\"today\"}" << "{}";
        // The file's rows and topics hold stamps up to 2.
        QTest::newRow("stamps that are none")
            << "{\"seen\":{\"actual\":1e300,\"order\":-5,\"budget\":2},\"wholeListedOn\":1000}"
            << "{\"seen\":{\"budget\":2},\"wholeListedOn\":1000}";
        QTest::newRow("stamps above every stamp the file holds")
            << "{\"seen\":{\"actual\":900000000,\"order\":3},\"deleted\":{\"actual\":{\"gone\":[500,100],"
               "\"gone2\":[9e12,100],\"gone3\":[2,100]}}}"
            << "{\"deleted\":{\"actual\":{\"gone3\":[100]}}}";
        QTest::newRow("a topic the file lacks") << "{\"seen\":{\"ghost\":1,\"actual\":2}}" << "{\"seen\":{\"actual\":2}}";
        QTest::newRow("state after going back that cannot be")
            << "{\"wentBack\":{\"givenSince\":1e300,\"keptUpTo\":5}}" << "{}";
        QTest::newRow("state after going back, sound, with what earlier versions kept")
            << "{\"wentBack\":{\"givenSince\":3,\"keptUpTo\":50,\"keptLow\":7,\"held\":{\"actual\":{\"r1\":40}}}}"
            << "{\"wentBack\":{\"givenSince\":3,\"keptUpTo\":50}}";
        // Versions without an answer are told by their revisions now.
        QTest::newRow("unanswered versions an earlier version kept")
            << "{\"unanswered\":{\"actual\":{\"r1\":[1.5],\"nothere\":[2.5]},\"ghost\":{\"x\":[1]}}}" << "{}";
        const QString time = QString::number(Utils::Now() - 3600, 'f', 0);
        QTest::newRow("deletions that cannot be")
            << "{\"deleted\":{\"actual\":{\"r1\":[100,\"2-0123456789abcdef\"],\"gone\":[-7,100],\"gone2\":[2,100],"
               "\"gone3\":5,\"gone4\":[" + future + "],\"gone5\":[100,\"2-xyz\"],\"gone6\":[100,\"3-0123456789abcdef\"],"
               "\"gone7\":[" + time + "],\"gone8\":[1,2,3]}}}"
            << "{\"deleted\":{\"actual\":{\"r1\":[100,\"2-0123456789abcdef\"],\"gone2\":[100],"
               "\"gone6\":[100,\"3-0123456789abcdef\"],\"gone7\":[" + time + "]}}}";
        // The stamp of a deletion record goes alone when it cannot be true.
        QTest::newRow("deletions and removals with the stamps of their records")
            << "{\"deleted\":{\"actual\":{\"r1\":[100,\"2-0123456789abcdef\",2],\"r2\":[100,null,1],"
               "\"above\":[100,\"2-0123456789abcdef\",900],\"above2\":[100,null,900],\"gone\":[100,5,2],"
               "\"textStamp\":[100,\"2-0123456789abcdef\",\"2\"],\"gone3\":[100,\"2-0123456789abcdef\",2,7]}},"
               "\"removed\":{\"actual\":{\"r1\":[100,\"1-0123456789abcdef\",2]}}}"
            << "{\"deleted\":{\"actual\":{\"r1\":[100,\"2-0123456789abcdef\",2],\"r2\":[100,null,1],"
               "\"above\":[100,\"2-0123456789abcdef\"],\"above2\":[100],\"textStamp\":[100,\"2-0123456789abcdef\"]}},"
               "\"removed\":{\"actual\":{\"r1\":[100,\"1-0123456789abcdef\",2]}}}";
        QTest::newRow("deletions waiting, for ids the file holds waiting or not")
            << "{\"deleting\":{\"order\":{\"o9\":\"2-0123456789abcdef\",\"o8\":\"2-0123456789abcdef\",\"o7\":5},"
               "\"actual\":{\"o9\":\"1-0123456789abcdef\"}}}"
            << "{\"deleting\":{\"order\":{\"o9\":\"2-0123456789abcdef\"}}}";
        QTest::newRow("rows deleted as their conversion no longer stands, for deletions waiting or not")
            << "{\"deleting\":{\"order\":{\"o9\":\"2-0123456789abcdef\"}},\"undone\":{\"order\":{\"o9\":{\"account\":"
               "\"A\"},\"o8\":{\"account\":\"B\"},\"o7\":5},\"actual\":{\"o9\":{\"account\":\"C\"}}}}"
            << "{\"deleting\":{\"order\":{\"o9\":\"2-0123456789abcdef\"}},\"undone\":{\"order\":{\"o9\":{\"account\":"
               "\"A\"}}}}";
        QTest::newRow("deletions, then a key this program does not write, then what an earlier version kept")
            << "{\"deleted\":{\"actual\":{\"gone2\":[2,100]}},\"foo\":1,\"unanswered\":{\"actual\":{\"gone2\":[3.5]}}}"
            << "{\"deleted\":{\"actual\":{\"gone2\":[100]}}}";
        // Far too many entries, half of them no deletions: they all go at
        // once, not one rebuild of the record each.
        QString deletions, newestKept;
        for (int i = 0; i < 100000; ++i) {
            deletions += QStringLiteral("\"b%1\":5,\"g%1\":[%1],").arg(i);
            if (i >= 100000 - 64)
                newestKept += QStringLiteral("\"g%1\":[%1],").arg(i);
        }
        deletions.chop(1);
        newestKept.chop(1);
        QTest::newRow("far too many deletions")
            << "{\"deleted\":{\"actual\":{" + deletions + "}}}" << "{\"deleted\":{\"actual\":{" + newestKept + "}}}";
        QTest::newRow("keys this program does not write") << "{\"foo\":[1,2,3],\"seen\":{\"actual\":2}}"
                                                          << "{\"seen\":{\"actual\":2}}";
        QTest::newRow("counts of rows that are none")
            << "{\"counted\":{\"actual\":1.5,\"order\":-2,\"budget\":2,\"prospect\":1e300,\"ghost\":1}}"
            << "{\"counted\":{\"budget\":2}}";
        QTest::newRow("not an object") << "[1,2]" << "null";
    }
    void recordReadOnlyAsFarAsItCanBeTrue()
    {
        QFETCH(QString, state);
        QFETCH(QString, kept);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.stamp = 0;
        for (const char* id : {"r1", "r2"})
            server.Put("actual", id, Fixture::Object("{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"n\"}"));
        const QString text = "{\"actual\":{\"r1\":{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"n\",\"_lastSync\":1},"
                             "\"r2\":{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"n\",\"_lastSync\":2}},"
                             "\"order\":{},\"budget\":{},\"prospect\":{},\"_deleted_order\":{\"o9\":2},"
                             "\"_lastSyncByTopic\":{\"actual\":2,\"order\":1e300},\"_lastSync\":2,"
                             "\"_config\":{\"realm\":\"realm1\"},\"_syncState\":"
                             + state + "}";
        const QString file = Fixture::WriteFile(TestEnv::Documents(), QStringLiteral("hostile.json"), text.toUtf8());
        SyncEngine::ResetForTests();
        QVERIFY(DataLayer::PersistenceOpen(file));
        const Json::value* read = Json::Find(DataLayer::Persistence(), "_syncState");
        const auto expected = Json::Parse(kept.toStdString());
        QVERIFY(expected);
        QVERIFY2(expected->is_null() ? !read : read && *read == *expected,
                 qPrintable(read ? QString::fromStdString(Json::WriteCompact(*read)) : QStringLiteral("none")));
        const QStringList told = env.log.filter(" : The data file's record of the sync service held values that "
                                                "cannot be true, they are dropped: ");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("_lastSyncByTopic/order"), qPrintable(told[0]));
        QCOMPARE(Fixture::TopicStampOf(DataLayer::Persistence(), "order"), -2.0);
        env.log.clear();
        Fixture::Sync();
        QCOMPARE(env.log.filter(" : Sync done").size(), 1);
        QCOMPARE(Notes(DataLayer::Persistence()), QStringList({"r1=n", "r2=n"}));
        // A listing time to come would have kept the day's listing off for
        // good: the time is the sync's now. Every case's time is dropped,
        // missing or long past: that sync listed every row (it does not only
        // claim to).
        const Json::object* after = Json::FindObject(DataLayer::Persistence(), "_syncState");
        QVERIFY(after && Json::ReadDouble(*after, "wholeListedOn", 0) <= Utils::Now());
        QCOMPARE(WholeListings(env.log), 1);
    }

    // A topic's own stamp above every stamp the file holds (the rows', the
    // document's) cannot be true: it is dropped when the file is read, and
    // a row the service added since the last sync arrives at the next one,
    // not only at the day's listing.
    void topicStampAboveTheFileHidesNoRow()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.stamp = 0;
        for (const char* id : {"r1", "r2"})
            server.Put("actual", id, Fixture::Object("{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"n\"}"));
        const QString now = QString::number(Utils::Now() - 60, 'f', 0);
        const QString text = "{\"actual\":{\"r1\":{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"n\",\"_lastSync\":1},"
                             "\"r2\":{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"n\",\"_lastSync\":2}},"
                             "\"order\":{},\"budget\":{},\"prospect\":{},\"_lastSync\":2,"
                             "\"_lastSyncByTopic\":{\"actual\":1000000000000,\"order\":2},"
                             "\"_config\":{\"realm\":\"realm1\"},\"_syncState\":{\"wholeListedOn\":"
                             + now + "}}";
        const QString file = Fixture::WriteFile(TestEnv::Documents(), QStringLiteral("ahead.json"), text.toUtf8());
        SyncEngine::ResetForTests();
        QVERIFY(DataLayer::PersistenceOpen(file));
        const QStringList told = env.log.filter(" : The data file's record of the sync service held values that "
                                                "cannot be true, they are dropped: ");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("_lastSyncByTopic/actual") && !told[0].contains("_lastSyncByTopic/order"),
                 qPrintable(told[0]));
        QCOMPARE(Fixture::TopicStampOf(DataLayer::Persistence(), "order"), 2.0);
        server.Put("actual", "r3", Fixture::Object("{\"account\":\"A\",\"transactionid\":\"\",\"note\":\"new\"}"));
        env.log.clear();
        Fixture::Sync();
        QCOMPARE(WholeListings(env.log), 0);
        QCOMPARE(Notes(DataLayer::Persistence()), QStringList({"r1=n", "r2=n", "r3=new"}));
    }

    // The service's counter goes back below every stamp of a topic's rows,
    // which it keeps; a device that sends a row sees it. What the document
    // keeps of the service stays a few numbers, however many rows lie above
    // the counter.
    void recordStaysSmallWhenTheCounterGoesBack()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        for (int i = 0; i < 300; ++i)
            Edit(a, qPrintable("r" + QString::number(i)), "first");
        SyncOn(env, a);
        server.CounterBack(server.stamp - 299);
        Edit(a, "r0", "changed");
        SyncOn(env, a);
        QCOMPARE(a.log.filter(kWentBack).size(), 1);
        QVERIFY(SyncStatePart(a.doc, "wentBack"));
        for (int i = 0; i < 2; ++i) {
            SyncOn(env, a);
            QCOMPARE(LastLine(a), QStringLiteral("Sync done"));
            const Json::value* state = Json::Find(a.doc, "_syncState");
            QVERIFY(state);
            const std::string text = Json::WriteCompact(*state);
            QVERIFY2(text.size() < 400, text.c_str());
        }
        QCOMPARE(Notes(a.doc), Notes(server.store));
    }
};

QM_TEST_MAIN(TestSyncHistory)
#include "test_sync_history.moc"
