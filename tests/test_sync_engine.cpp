// The sync engine against the test service: availability count, sync down,
// sync up, and what a failure leaves behind.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "FileSizeLimit.h"
#include "SyncFixture.h"
#include "data/AppLocalization.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>
#include <random>

namespace {

struct Env : Fixture::SyncEnvBase {
    QStringList refreshed;
    int available = 0;
    int statusCalls = 0;


    explicit Env(FakeSyncService& server) : SyncEnvBase(server)
    {
        SyncEngine::SetHooks({{}, [this](const QString& t) { refreshed << t; }});
        Communications::SetURL(server.BaseUrl());
        // Long enough for any answer of a loaded machine; a test that keeps
        // a request hanging sets a short one of its own.
        Communications::SetRequestTimeoutForTests(30000);
        DataLayer::SetRealm(QStringLiteral("realm1"));
        DataLayer::SetPersistenceFolderItem(QDir(TestEnv::Documents()).filePath(QStringLiteral("sync.json")));
        Communications::ReachableRegister({nullptr, "DataLayer.ReachableChanged",
                                           [](bool r) { DataLayer::ReachableChanged(r); }});
        DataLayer::PersistenceSyncCheckForAvailableRegister({this, "available", [this] { ++available; }});
        DataLayer::PersistenceSyncStatusRegister({this, "status", [this] { ++statusCalls; }});
    }

    int Count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : log)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

using Fixture::Row;

QString DataFile()
{
    const QString path = QDir(TestEnv::Documents()).filePath(QStringLiteral("sync.json"));
    QFile::remove(path);
    DataLayer::SetPersistenceFolderItem(path);
    return path;
}

using Fixture::Device;
using Fixture::Edit;
using Fixture::FileDocument;
using Fixture::MakeDevice;
using Fixture::Notes;
using Fixture::StoreRow;
using Fixture::Sync;
using Fixture::SyncOn;
using Fixture::SyncStatePart;
using Fixture::TopicStampOf;
using Fixture::TwoDevicesInStep;
using Fixture::WholeListingDue;

QStringList Posts(const FakeSyncService& server)
{
    QStringList sent;
    for (const auto& r : server.requests)
        if (r.method == "POST")
            sent << r.segments[0] + "/" + r.segments[2] + "/" + r.segments[3];
    sent.sort();
    return sent;
}

} // namespace

class TestSyncEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    void availabilityCount()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QMap<QString, int> counts{{"budget", 3}, {"prospect", 0}, {"order", 2}, {"actual", 1}};
        server.handler = [&](const FakeSyncService::Request& r) {
            return std::optional<FakeSyncService::Reply>(
                {200, "{\"ok\":true,\"action\":\"count\",\"count\":" + QByteArray::number(counts[r.segments[2]])
                          + "}"});
        };
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"budget\":{},\"_accounts\":{},\"prospect\":{},\"order\":{},\"actual\":{},\"_deleted_actual\":{}}"));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QCOMPARE(DataLayer::CommunicationQueueCount(), 4);
        // A tick while the check is in flight sends nothing.
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(env.available, 1);
        QCOMPARE(server.requests.size(), 4);
        QStringList topics;
        for (const auto& r : server.requests) {
            topics << r.segments[2];
            QCOMPARE(r.segments[3], QStringLiteral("-1"));
        }
        QCOMPARE(topics, QStringList({"budget", "prospect", "order", "actual"}));
        QCOMPARE(DataLayer::DataAvailableCount(), 6);
        QVERIFY(!DataLayer::DataAvailableChecking());
        QVERIFY(env.log.isEmpty());

        // While a sync runs no check starts.
        DataLayer::SetSyncStatusSyncing(true);
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QVERIFY(!DataLayer::DataAvailableChecking());
        DataLayer::SetSyncStatusSyncing(false);

        // Without topics nothing is sent and the check is over at once.
        DataLayer::PersistenceReplace(Fixture::Object("{\"_config\":{}}"));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QVERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(DataLayer::CommunicationQueueCount(), 0);
    }

    void checkWithoutAnswersTellsNoListener()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.close(); // every count request ends in a connection error
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{},\"order\":{}}"));
        DataLayer::SetDataAvailableCount(5);
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QVERIFY(DataLayer::DataAvailableChecking());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QVERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(env.available, 0);
        QVERIFY(!Communications::Reachable());
    }

    void lateAnswersDoNotMoveTheCounterOfALaterPhase()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.handler = [](const FakeSyncService::Request&) {
            FakeSyncService::Reply r;
            r.hang = true;
            return std::optional<FakeSyncService::Reply>(r);
        };
        // The hanging requests end by their deadline before the next test.
        Communications::SetRequestTimeoutForTests(3000);
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{},\"order\":{}}"));
        DataLayer::PersistenceSyncDownStart();
        QCOMPARE(DataLayer::CommunicationQueueCount(), 2);
        QVERIFY(!DataLayer::DataAvailableChecking());
        Json::object late = Fixture::Object("{\"ok\":true,\"action\":\"count\",\"count\":7}");
        Communications::RequestInfo old{"count", "actual", "", 0};
        QVERIFY(DataLayer::PersistenceSyncCheckForAvailableDone(late, &old));
        Json::object lateAck = Fixture::Object(
            "{\"ok\":true,\"action\":\"update\",\"id\":\"r\",\"topic\":\"actual\",\"_lastSync\":9}");
        Communications::RequestInfo oldAck{"update", "actual", "r", 0};
        QVERIFY(DataLayer::PersistenceSyncUpDone(lateAck, &oldAck));
        QCOMPARE(DataLayer::CommunicationQueueCount(), 2);
        QCOMPARE(DataLayer::DataAvailableCount(), 0);
        QCOMPARE(DataLayer::PersistenceLastSync(), -1.0);
        server.close();
    }

    void syncDownReplacesAndRemovesRows()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r1\":{\"account\":\"A\",\"note\":\"old\",\"localonly\":1,\"_lastSync\":30},"
            "\"r3\":{\"account\":\"C\",\"_lastSync\":40}},"
            "\"order\":{\"o1\":{\"account\":\"O\",\"_lastSync\":41}},\"_deleted_order\":{},"
            "\"_lastSync\":50}"));
        Fixture::ListedWholeNow();
        server.stamp = 60;
        server.Put("actual", "r1", Fixture::Object("{\"account\":\"A\",\"note\":\"remote\"}")); // 61
        server.Put("actual", "r2", Fixture::Object("{\"account\":\"B\"}"));                     // 62
        server.PutDeleted("actual", "r3");                                                       // 63
        server.PutDeleted("order", "gone");                                                      // 64
        Json::object old = Fixture::Object("{\"account\":\"X\"}");
        old["_lastSync"] = 35; // older than the rows asked for: not sent again
        server.store["order"].as_object()["o2"] = old;
        Json::object o1 = Fixture::Object("{\"account\":\"O\"}");
        o1["_lastSync"] = 41;
        server.store["order"].as_object()["o1"] = o1;

        DataLayer::PersistenceSyncDownStart();
        QVERIFY(DataLayer::SyncStatusSyncing());
        const double syncTime = double(DataLayer::PersistenceSyncTime().toMSecsSinceEpoch()) / 1000.0;
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());

        QCOMPARE(env.log.value(0).mid(5).section(" : ", 1), QStringLiteral("Sync Started"));
        // Each topic is asked from just below its newest rows held here,
        // which a service whose stamps only grow lists again.
        QVERIFY(env.log.value(1).startsWith(">>>> ") && env.log.value(1).endsWith(
                    " : Topic requested : actual, queuecount: 1, lastSync: 29"));
        QVERIFY(env.log.value(2).endsWith(" : Topic requested : order, queuecount: 2, lastSync: 40"));
        QCOMPARE(env.Count(": Waiting for queue: 1"), 1);
        QCOMPARE(env.Count(": Running PersistenceSyncUpStart"), 1);
        QCOMPARE(env.Count(" : Row updated for topic : actual, id: r1 | "), 1);
        QCOMPARE(env.Count(" : Row removed from topic : actual, id: r3"), 1);
        QCOMPARE(env.Count("gone"), 0);
        QCOMPARE(env.Count(" : LastSync : "), 5);
        QCOMPARE(env.Count("???? "), 0);

        const Json::object& r1 = Row("actual", "r1");
        QCOMPARE(Json::ReadString(r1, "note"), QStringLiteral("remote"));
        QVERIFY(!Json::Find(r1, "localonly"));
        QCOMPARE(Json::ReadInt(r1, "_lastSync", 0), 61);
        QCOMPARE(Json::ReadDouble(r1, "receivedon", 0), syncTime);
        QCOMPARE(Json::ReadDouble(Row("actual", "r2"), "receivedon", 0), syncTime);
        QVERIFY(!DataLayer::RowFind("actual", "r3"));
        QVERIFY(DataLayer::RowFind("order", "o1"));
        QCOMPARE(DataLayer::PersistenceLastSync(), 64.0);
        QCOMPARE(env.refreshed.size(), 2);
        QVERIFY(env.refreshed.contains("actual") && env.refreshed.contains("order"));

        // Nothing was due: the sync ends at once, saved because rows came.
        // Beside the two lists, each topic was counted from the start.
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(server.requests.size(), 4);
        QCOMPARE(env.Count(" : Topic counted from the start : "), 2);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadDouble(FileDocument(file), "_lastSync", 0), 64.0);
        QCOMPARE(DataLayer::DataAvailableCount(), 0);
    }

    // What a sync does with a row that both sides touched: nothing typed
    // here is lost without a trace, a row deleted here stays deleted.
    void rowTouchedOnBothSides_data()
    {
        QTest::addColumn<QString>("local");   // the row here ("" = none)
        QTest::addColumn<bool>("deletedHere"); // its id waits in the deleted map
        QTest::addColumn<QString>("remote");  // what the service sends
        QTest::addColumn<QString>("noteAfter"); // the row's note here after the sync ("-" = no row)
        QTest::addColumn<QString>("sent");     // the request sent up ("" = none)
        QTest::addColumn<QString>("logged");   // a "???? " line holding this text ("" = none)
        QTest::addColumn<QString>("serviceNote"); // the note the service ends with ("-" = deleted)

        const QString changedHere = "{\"account\":\"A\",\"note\":\"here\",\"_lastSync\":-1,\"lastedit\":5}";
        const QString changedNoAccount = "{\"account\":\"\",\"note\":\"here\",\"_lastSync\":-1}";
        const QString clean = "{\"account\":\"A\",\"note\":\"here\",\"_lastSync\":30}";
        const QString changedThere = "{\"account\":\"A\",\"note\":\"there\"}";
        const QString removedThere = "deleted";
        QTest::newRow("changed on both sides")
            << changedHere << false << changedThere << "here" << "update/actual/r" << "\"note\":\"there\"" << "here";
        QTest::newRow("changed here, removed on the service")
            << changedHere << false << removedThere << "here" << "update/actual/r" << "kept and sent again" << "here";
        QTest::newRow("deleted here, changed on the service")
            << "" << true << changedThere << "-" << "delete/actual/r" << "\"note\":\"there\"" << "-";
        QTest::newRow("deleted here and on the service")
            << "" << true << removedThere << "-" << "delete/actual/r" << "" << "-";
        QTest::newRow("changed here without account, changed on the service")
            << changedNoAccount << false << changedThere << "there" << "" << "\"note\":\"here\"" << "there";
        QTest::newRow("changed here without account, removed on the service")
            << changedNoAccount << false << removedThere << "-" << "" << "\"note\":\"here\"" << "-";
        QTest::newRow("same change on both sides")
            << changedHere << false << "{\"account\":\"A\",\"note\":\"here\"}" << "here" << "" << "" << "here";
        QTest::newRow("clean here, changed on the service")
            << clean << false << changedThere << "there" << "" << "" << "there";
        QTest::newRow("clean here, removed on the service") << clean << false << removedThere << "-" << "" << "" << "-";
        // The version held was sent from here and acknowledged (its stamp
        // is kept beside the mark): replaced, it stays in the log whole.
        const QString writtenHere = "{\"account\":\"A\",\"note\":\"here\",\"_lastSync\":30,\"_sentStamp\":30}";
        QTest::newRow("written here, changed on the service")
            << writtenHere << false << changedThere << "there" << "" << "Row replaced by the service's version, "
            "the version written on this computer was, for topic : actual, id: r | " + writtenHere << "there";
        QTest::newRow("written here, removed on the service")
            << writtenHere << false << removedThere << "-" << "" << "Row removed on the service, "
            "the version written on this computer was, for topic : actual, id: r | " + writtenHere << "-";
    }
    void rowTouchedOnBothSides()
    {
        QFETCH(QString, local);
        QFETCH(bool, deletedHere);
        QFETCH(QString, remote);
        QFETCH(QString, noteAfter);
        QFETCH(QString, sent);
        QFETCH(QString, logged);
        QFETCH(QString, serviceNote);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        Json::object doc = Fixture::Object("{\"actual\":{},\"_lastSync\":50}");
        if (!local.isEmpty())
            doc["actual"].as_object()["r"] = Fixture::Object(local);
        if (deletedHere)
            doc["_deleted_actual"] = Fixture::Object("{\"r\":50}");
        DataLayer::PersistenceReplace(doc);
        DataLayer::DataChangedLocallyDetect();
        server.stamp = 60;
        if (remote == "deleted")
            server.PutDeleted("actual", "r");
        else
            server.Put("actual", "r", Fixture::Object(remote));

        Sync();
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(Posts(server), sent.isEmpty() ? QStringList() : QStringList{sent});
        const Json::object* row = DataLayer::RowFind("actual", "r");
        QCOMPARE(row ? Json::ReadString(*row, "note") : QStringLiteral("-"), noteAfter);
        QStringList problems;
        for (const QString& l : env.log)
            if (l.startsWith("???? "))
                problems << l;
        if (logged.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        } else {
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems[0].contains(logged) && problems[0].contains("id: r"), qPrintable(problems[0]));
        }
        const Json::object* there = StoreRow(server, "actual", "r");
        QVERIFY(there);
        QCOMPARE(Json::Find(*there, "_deleted") ? QStringLiteral("-") : Json::ReadString(*there, "note"), serviceNote);
        // Nothing waits any more.
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 0);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 0);
        if (const Json::object* map = Json::FindObject(DataLayer::Persistence(), "_deleted_actual"))
            QVERIFY(map->empty());

        // A second sync changes nothing more and has nothing to say.
        env.log.clear();
        server.requests.clear();
        Sync();
        QCOMPARE(env.Count("???? "), 0);
        QVERIFY(Posts(server).isEmpty());
        const Json::object* again = DataLayer::RowFind("actual", "r");
        QCOMPARE(again ? Json::ReadString(*again, "note") : QStringLiteral("-"), noteAfter);
        QCOMPARE(Json::ReadDouble(FileDocument(file), "_lastSync", 0), DataLayer::PersistenceLastSync());
    }

    // A deletion survives failed syncs and a restart until the service has
    // acknowledged it; the row never comes back meanwhile.
    void localDeletionSurvivesFailuresAndRestart()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"keep\":{\"account\":\"K\",\"_lastSync\":10}},\"_deleted_actual\":{\"r\":10},"
            "\"_config\":{\"realm\":\"realm1\"},\"_lastSync\":10}"));
        server.stamp = 20;
        server.Put("actual", "r", Fixture::Object("{\"account\":\"A\",\"note\":\"there\"}"));
        bool dropDeletes = true;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (dropDeletes && r.segments.value(0) == "delete")
                return FakeSyncService::Dropped();
            return std::nullopt;
        };
        Sync();
        QCOMPARE(env.Count("Sync ended with errors"), 1);
        QVERIFY(!DataLayer::RowFind("actual", "r"));
        QVERIFY(Json::Find(*Json::FindObject(DataLayer::Persistence(), "_deleted_actual"), "r"));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 1);

        // The program starts again with the file as the failed sync left it.
        DataLayer::PersistenceReplace(Json::object());
        DataLayer::SetDataDeletedLocallyCount(0);
        QVERIFY(DataLayer::PersistenceOpen(file));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 1);
        QVERIFY(!DataLayer::RowFind("actual", "r"));

        dropDeletes = false;
        env.log.clear();
        Sync();
        QCOMPARE(env.Count(" : Sync done"), 1);
        QVERIFY(!DataLayer::RowFind("actual", "r"));
        QVERIFY(Json::FindObject(DataLayer::Persistence(), "_deleted_actual")->empty());
        QVERIFY(Json::Find(*StoreRow(server, "actual", "r"), "_deleted"));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 0);

        // Later syncs, also from a fresh start, keep it away.
        Sync();
        QVERIFY(Fixture::ReadFile(file).contains("\"_deleted_actual\""));
        QVERIFY(DataLayer::PersistenceOpen(file));
        Sync();
        QVERIFY(!DataLayer::RowFind("actual", "r"));
        QVERIFY(DataLayer::RowFind("actual", "keep"));
    }

    // Another client writes while our updates are on their way: its row has
    // a stamp below the one of our acknowledgement. The sync asks again from
    // its stamp before sending, so the row arrives in the same sync; when
    // that fails, the stamp has not moved and the next sync brings it.
    void rowWrittenWhileSendingArrives_data()
    {
        QTest::addColumn<bool>("askingAgainFails");
        QTest::newRow("in the same sync") << false;
        QTest::newRow("at the next sync") << true;
    }
    void rowWrittenWhileSendingArrives()
    {
        QFETCH(bool, askingAgainFails);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"mine\":{\"account\":\"A\",\"_lastSync\":-1,\"lastedit\":1}},\"_lastSync\":50}"));
        server.stamp = 50;
        bool written = false;
        bool failLists = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update" && !written) {
                written = true;
                failLists = askingAgainFails;
                server.Put("actual", "theirs", Fixture::Object("{\"account\":\"T\"}")); // 51
            } else if (failLists && r.segments.value(0) == "list") {
                return FakeSyncService::Reply{503, "busy"};
            }
            return std::nullopt; // ours gets 52
        };
        Sync();
        QVERIFY(written);
        QCOMPARE(env.Count(" : Topic requested : actual"), 2);
        QCOMPARE(Json::ReadInt(Row("actual", "mine"), "_lastSync", 0), 52);
        // The acknowledgement itself never moves the stamp.
        QCOMPARE(env.Count(" : LastSync : 52"), askingAgainFails ? 0 : 1);
        if (!askingAgainFails) {
            QCOMPARE(env.Count(" : Sync done"), 1);
            QVERIFY(DataLayer::RowFind("actual", "theirs"));
            QCOMPARE(DataLayer::PersistenceLastSync(), 52.0);
            // Our own row came back once: nothing to say about it.
            QCOMPARE(env.Count("???? "), 0);
            QCOMPARE(env.Count(" : Row updated for topic : actual, id: mine"), 0);
            QCOMPARE(Json::ReadDouble(FileDocument(file), "_lastSync", 0), 52.0);
            return;
        }
        QCOMPARE(env.Count("Sync ended with errors"), 1);
        QVERIFY(!DataLayer::RowFind("actual", "theirs"));
        QCOMPARE(DataLayer::PersistenceLastSync(), 50.0);
        // What was acknowledged is in the file all the same.
        QCOMPARE(Json::ReadInt(*Json::FindObject(*Json::FindObject(FileDocument(file), "actual"), "mine"),
                               "_lastSync", 0),
                 52);

        // Edited again before the next sync, which brings the other row and
        // our own version back: ours is not news, the new edit goes up.
        failLists = false;
        Json::object& mine = Row("actual", "mine");
        mine["note"] = "again";
        DataLayer::PersistenceMarkAsChanged(mine);
        env.log.clear();
        Sync();
        QCOMPARE(env.Count(" : Sync done"), 1);
        QVERIFY(DataLayer::RowFind("actual", "theirs"));
        QVERIFY(DataLayer::PersistenceLastSync() >= 52.0);
        QCOMPARE(env.Count("???? "), 0);
        QCOMPARE(env.Count(" : Row updated for topic : actual, id: mine"), 0);
        QCOMPARE(Posts(server), QStringList({"update/actual/mine", "update/actual/mine"}));
        QCOMPARE(Json::ReadString(*StoreRow(server, "actual", "mine"), "note"), QStringLiteral("again"));
    }

    // The service answers the topics at slightly different moments. Another
    // client writes to "actual" after that topic's answer was made and to
    // "order" before that one's: the higher stamp of "order" must not hide
    // the row of "actual", which arrives with the next sync.
    void rowWrittenBetweenTwoTopicsAnswersArrives()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"mine\":{\"account\":\"M\",\"_lastSync\":40}},\"order\":{},\"_lastSync\":50}"));
        server.stamp = 39;
        server.Put("actual", "mine", Fixture::Object("{\"account\":\"M\"}"));
        server.stamp = 50;
        const Json::object before = server.store; // what "actual" was answered from
        bool between = true;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (!between || r.segments.value(0) != "list")
                return std::nullopt;
            if (r.segments.value(2) == "actual")
                return server.ServeAsOf(before, r);
            server.Put("actual", "x", Fixture::Object("{\"account\":\"X\"}")); // 51
            server.Put("order", "y", Fixture::Object("{\"account\":\"Y\"}"));  // 52
            return std::nullopt;
        };
        Sync();
        between = false;
        QVERIFY(DataLayer::RowFind("order", "y"));
        QVERIFY(!DataLayer::RowFind("actual", "x"));
        QCOMPARE(DataLayer::PersistenceLastSync(), 52.0);
        // Each topic keeps the stamp its own answers reached, in the file too.
        const Json::object saved = FileDocument(file);
        const Json::object* stamps = Json::FindObject(saved, "_lastSyncByTopic");
        QVERIFY(stamps);
        QCOMPARE(Json::ReadDouble(*stamps, "actual", 0), 50.0);
        QCOMPARE(Json::ReadDouble(*stamps, "order", 0), 52.0);
        // The Sync button counts the row waiting in "actual".
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(DataLayer::DataAvailableCount(), int64_t(1));

        env.log.clear();
        Sync();
        QVERIFY(DataLayer::RowFind("actual", "x"));
        QCOMPARE(env.Count(" : Topic requested : actual, queuecount: 1, lastSync: 39"), 1);
        // "order" is asked from just below its newest row, which comes back
        // and is known: nothing more is said of it.
        QCOMPARE(env.Count(" : Topic requested : order, queuecount: 2, lastSync: 51"), 1);
        QCOMPARE(env.Count(" : Row updated for topic : "), 1);
        QCOMPARE(env.Count("???? "), 0);
        QCOMPARE(env.Count(" : Sync done"), 1);
    }

    // The service loses its rows, or comes back from a copy with lower
    // stamps. The first device to sync notices (its newest row is no longer
    // listed), fetches every row again and sends what the service lacks;
    // the other device, with nothing to send, notices as well and gets
    // every row. Known versions are taken without a word.
    void serviceGoingBackIsNoticedByEveryDevice_data()
    {
        QTest::addColumn<bool>("wipe");
        QTest::newRow("store lost") << true;
        QTest::newRow("same store, lower stamps") << false;
    }
    void serviceGoingBackIsNoticedByEveryDevice()
    {
        QFETCH(bool, wipe);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"order\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"order\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Edit(a, "a1", "one");
        SyncOn(env, a);
        Edit(b, "b1", "two");
        SyncOn(env, b);
        SyncOn(env, a);
        QCOMPARE(Notes(a.doc), QStringList({"a1=one", "b1=two"}));
        QCOMPARE(Notes(b.doc), Notes(a.doc));

        if (wipe)
            server.Wipe(1);
        else
            server.Renumber(1);
        Edit(b, "b2", "three");
        SyncOn(env, b);
        const QString wentBack = " : The sync service appears to have been reset or restored from an older state (";
        QCOMPARE(b.log.filter(wentBack).size(), 1);
        QCOMPARE(b.log.filter(" : Asking for every row again").size(), 1);
        QCOMPARE(b.log.filter(" : The sync service does not have 2 rows of topic : actual that this computer "
                              "holds, they are sent again: ").size(),
                 wipe ? 1 : 0);
        QCOMPARE(b.log.filter(" : Row updated for topic : ").size(), 0);
        QCOMPARE(b.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(server.store), QStringList({"a1=one", "b1=two", "b2=three"}));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));

        SyncOn(env, a);
        QCOMPARE(a.log.filter(wentBack).size(), 1);
        QCOMPARE(Notes(a.doc), QStringList({"a1=one", "b1=two", "b2=three"}));
        QCOMPARE(a.log.filter(" : Row updated for topic : ").size(), 1); // b2
        QCOMPARE(a.log.filter(" : Row sent").size(), 0);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        // Every row holds the service's stamp of its version.
        for (const char* id : {"a1", "b1", "b2"})
            QCOMPARE(Json::ReadDouble(Row("actual", id), "_lastSync", 0),
                     Json::ReadDouble(*StoreRow(server, "actual", id), "_lastSync", -1));

        // From then on the devices sync as before, without a word.
        Edit(a, "a1", "one, again");
        SyncOn(env, a);
        SyncOn(env, b);
        for (const Device* d : {&a, &b}) {
            QVERIFY2(d->log.filter("???? ").isEmpty(), qPrintable(d->log.join('\n')));
            QCOMPARE(Notes(d->doc), QStringList({"a1=one, again", "b1=two", "b2=three"}));
        }
    }

    // A file whose newest listed row it does not hold (an earlier version's
    // file, say) learns that the service went back before it sends anything:
    // its newest row held is asked for again and not listed, or the list
    // brings rows at or below the stamp asked for. When fetching everything
    // again fails, nothing is sent and the next sync does it.
    void serviceGoingBackIsNoticedByItsStamps_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("acknowledged below, store lost") << "wipe";
        QTest::newRow("acknowledged below, lower stamps") << "renumber";
        QTest::newRow("listed below") << "list everything";
        QTest::newRow("store lost, fetching everything fails") << "wipe, full list fails";
        QTest::newRow("store lost, counted short") << "wipe, counted";
    }
    void serviceGoingBackIsNoticedByItsStamps()
    {
        QFETCH(QString, how);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r1\":{\"account\":\"A\",\"note\":\"one\",\"_lastSync\":30},"
            "\"r2\":{\"account\":\"B\",\"note\":\"two\",\"_lastSync\":40}},\"_lastSync\":50}"));
        Fixture::ListedWholeNow();
        server.stamp = 29;
        server.Put("actual", "r1", Fixture::Object("{\"account\":\"A\",\"note\":\"one\"}"));
        server.stamp = 39;
        server.Put("actual", "r2", Fixture::Object("{\"account\":\"B\",\"note\":\"two\"}"));
        server.stamp = 50;
        if (how.startsWith("wipe")) {
            server.Wipe(1);
            // Deletions written since make up the count from the start, but
            // for the case that is noticed by it.
            if (how != "wipe, counted") {
                server.PutDeleted("actual", "gone1");
                server.PutDeleted("actual", "gone2");
            }
            if (how == "wipe, full list fails")
                server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                    if (r.segments.value(0) == "list" && r.segments.value(3) == "-1")
                        return FakeSyncService::Reply{503, "busy"};
                    return std::nullopt;
                };
        } else {
            server.Renumber(1);
            if (how == "list everything")
                // A service that lists every row whatever the stamp asked.
                server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                    if (r.segments.value(0) != "list")
                        return std::nullopt;
                    FakeSyncService::Request all = r;
                    all.segments[3] = "-1";
                    return server.Serve(all);
                };
        }
        Json::object& r1 = Row("actual", "r1");
        r1["note"] = "one, edited";
        DataLayer::PersistenceMarkAsChanged(r1);
        Sync();
        QCOMPARE(env.log.filter(" : The sync service appears to have been reset or restored").size(), 1);
        // Noticed before anything is sent: the newest row held here is asked
        // for again, and a service that lost it does not list it.
        const QString why = how == "list everything" ? "(row r1 of topic : actual has the stamp 1, asked for rows after 39)"
                                                     : "(row r2 of topic : actual, stamp 40, is no longer listed)";
        QCOMPARE(env.log.filter(why).size(), 1);
        if (how == "wipe, full list fails") {
            // Nothing was sent; the stamps make the next sync list everything.
            QCOMPARE(env.Count("Sync abandoned, nothing sent"), 1);
            QVERIFY(Notes(server.store).isEmpty());
            QCOMPARE(TopicStampOf(DataLayer::Persistence(), "actual"), -1.0);
            server.handler = nullptr;
            env.log.clear();
            Sync();
            QCOMPARE(env.Count(" : Topic requested : actual, queuecount: 1, lastSync: -1"), 1);
            QCOMPARE(env.Count(" : The sync service does not have 1 rows of topic : actual that this computer "
                               "holds, they are sent again: r2"),
                     1);
        }
        QCOMPARE(Notes(server.store), QStringList({"r1=one, edited", "r2=two"}));
        QCOMPARE(Notes(DataLayer::Persistence()), Notes(server.store));
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        const double newest = std::max(Json::ReadDouble(*StoreRow(server, "actual", "r1"), "_lastSync", 0),
                                       Json::ReadDouble(*StoreRow(server, "actual", "r2"), "_lastSync", 0));
        QVERIFY(newest < 50);
        const Json::object saved = FileDocument(file);
        QCOMPARE(Json::ReadDouble(*Json::FindObject(saved, "_lastSyncByTopic"), "actual", 0), newest);
        QCOMPARE(Json::ReadDouble(saved, "_lastSync", 0), newest);

        // The next sync has nothing to say.
        env.log.clear();
        Sync();
        QCOMPARE(env.Count("???? "), 0);
        QCOMPARE(env.Count(" : Row sent"), 0);
        QCOMPARE(env.Count(" : Sync done"), 1);
    }

    // A sync whose rows were acknowledged but that did not list them back
    // (asking again failed, or the sync was abandoned after the user saved
    // the document): the rows hold stamps above the topic's stamp and none
    // holds the topic's stamp itself. When the service then loses its rows,
    // the next sync still notices, sends them again, and the other device
    // ends with the same rows.
    void serviceGoingBackAfterAnUnfinishedSyncIsNoticed_data()
    {
        QTest::addColumn<bool>("abandoned");
        QTest::newRow("asking again fails") << false;
        QTest::newRow("abandoned while asking again, saved") << true;
    }
    void serviceGoingBackAfterAnUnfinishedSyncIsNoticed()
    {
        QFETCH(bool, abandoned);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        TwoDevicesInStep(env, a, b);
        QCOMPARE(Notes(b.doc), QStringList({"r1=one", "r2=two"}));
        const double listedUpTo = Json::ReadDouble(*Json::FindObject(a.doc, "_lastSyncByTopic"), "actual", -1);
        QVERIFY(listedUpTo > 0);

        // Every row held at or below the topic's stamp is changed and sent.
        Edit(a, "r1", "one, edited");
        Edit(a, "r2", "two, edited");
        bool sent = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.method == "POST")
                sent = true;
            if (!sent || r.segments.value(0) != "list")
                return std::nullopt;
            if (!abandoned)
                return FakeSyncService::Reply{503, "busy"};
            FakeSyncService::Reply reply = server.Serve(r);
            reply.hold = true;
            return reply;
        };
        SyncEngine::ResetForTests();
        DataLayer::PersistenceReplace(a.doc);
        DataLayer::SetPersistenceFolderItem(a.file);
        DataLayer::DataChangedLocallyDetect();
        DataLayer::PersistenceSyncDownStart();
        if (abandoned) {
            QTRY_COMPARE(server.HeldCount(), 1);
            // The window closes for another file; the user saves first.
            QVERIFY(DataLayer::PersistenceSave());
            DataLayer::PersistenceWithdraw();
            QVERIFY(!DataLayer::SyncStatusSyncing());
            server.ReleaseHeld();
        }
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        server.handler = nullptr;
        a.doc = FileDocument(a.file);
        QCOMPARE(Json::ReadDouble(*Json::FindObject(a.doc, "_lastSyncByTopic"), "actual", -1), listedUpTo);
        for (const char* id : {"r1", "r2"})
            QVERIFY(Json::ReadDouble(*Json::FindObject(*Json::FindObject(a.doc, "actual"), id), "_lastSync", -1)
                    > listedUpTo);

        server.Wipe(1);
        SyncOn(env, a);
        QCOMPARE(a.log.filter(" : The sync service appears to have been reset or restored from an older state (")
                     .size(),
                 1);
        QCOMPARE(a.log.filter(" : The sync service does not have 2 rows of topic : actual that this computer "
                              "holds, they are sent again: ")
                     .size(),
                 1);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(server.store), QStringList({"r1=one, edited", "r2=two, edited"}));

        SyncOn(env, b);
        QCOMPARE(b.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(Notes(a.doc), Notes(server.store));
    }

    // The service loses its rows and numbers again from where it started;
    // one device sends its new versions, which take the very stamps the
    // other device holds its versions under. The other device sees a
    // version listed with the stamp of another version it holds, and takes
    // the service for one that went back.
    void stampGivenAgainToAnotherVersionIsNoticed()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        TwoDevicesInStep(env, a, b);
        QCOMPARE(Notes(b.doc), QStringList({"r1=one", "r2=two"}));
        const double r2Stamp = Json::ReadDouble(*Json::FindObject(*Json::FindObject(b.doc, "actual"), "r2"), "_lastSync", 0);

        server.Wipe(1001);
        Edit(a, "r1", "one, from A");
        Edit(a, "r2", "two, from A");
        SyncOn(env, a);
        QCOMPARE(Notes(server.store), QStringList({"r1=one, from A", "r2=two, from A"}));
        QCOMPARE(Json::ReadDouble(*StoreRow(server, "actual", "r2"), "_lastSync", 0), r2Stamp);

        SyncOn(env, b);
        QCOMPARE(b.log.filter(" : The sync service appears to have been reset or restored from an older state (")
                     .size(),
                 1);
        QCOMPARE(b.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(b.log.filter(" : Row sent").size(), 0);

        // From then on nothing more is said.
        SyncOn(env, b);
        QVERIFY2(b.log.filter("???? ").isEmpty(), qPrintable(b.log.join('\n')));
    }

    // Stamps given before the service went back say nothing about the
    // versions it gives afterwards: once it went back, a version that comes
    // with the stamp of the version held here (or of one this program sent
    // earlier) is still another version, taken as such.
    void stampsFromBeforeTheServiceWentBackRecogniseNoVersion_data()
    {
        QTest::addColumn<bool>("sentEarlier");
        QTest::newRow("stamp of the version held here") << false;
        QTest::newRow("stamp of a version sent earlier by this program") << true;
    }
    void stampsFromBeforeTheServiceWentBackRecogniseNoVersion()
    {
        QFETCH(bool, sentEarlier);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataFile();
        if (sentEarlier) {
            DataLayer::PersistenceReplace(
                Fixture::Object("{\"actual\":{\"x\":{\"account\":\"A\",\"note\":\"mine\",\"_lastSync\":-1}}}"));
            server.stamp = 1000;
            Sync(); // acknowledged with 1001
            QCOMPARE(Json::ReadDouble(Row("actual", "x"), "_lastSync", 0), 1001.0);
            server.Renumber(1000);
            Sync(); // noticed: x is known, under its new stamp 1000
            QCOMPARE(env.Count(" : The sync service appears to have been reset"), 1);
            QCOMPARE(Json::ReadDouble(Row("actual", "x"), "_lastSync", 0), 1000.0);
            // Another computer writes x, and the service gives it 1001 again.
            server.Put("actual", "x", Fixture::Object("{\"account\":\"A\",\"note\":\"theirs\"}"));
        } else {
            // x is held with the stamp 5; the service lost its rows, and
            // another computer's version of x is given 5 again.
            DataLayer::PersistenceReplace(Fixture::Object(
                "{\"actual\":{\"x\":{\"account\":\"A\",\"note\":\"mine\",\"lastedit\":1,\"_lastSync\":5},"
                "\"y\":{\"account\":\"B\",\"note\":\"y\",\"_lastSync\":10}},"
                "\"_lastSyncByTopic\":{\"actual\":10},\"_lastSync\":10}"));
            server.Wipe(5);
            server.Put("actual", "x", Fixture::Object("{\"account\":\"A\",\"note\":\"theirs\",\"lastedit\":2}"));
            QCOMPARE(Json::ReadDouble(*StoreRow(server, "actual", "x"), "_lastSync", 0), 5.0);
        }
        env.log.clear();
        Sync();
        QCOMPARE(env.Count(" : Row updated for topic : actual, id: x"), 1);
        QCOMPARE(Json::ReadString(Row("actual", "x"), "note"), QStringLiteral("theirs"));
        // The version this program wrote stays in the log.
        QCOMPARE(env.Count(" : Row replaced by the service's version, the version written on this computer was"),
                 sentEarlier ? 1 : 0);
        QCOMPARE(Notes(DataLayer::Persistence()), Notes(server.store));
        QCOMPARE(env.Count(" : Sync done"), 1);
    }

    // The service restarts with its rows kept and its counter set back: it
    // gives again stamps it gave before, below those of rows it kept. A
    // device notices it when the service acknowledges its write with a
    // stamp below those listed, and sends its newest rows again unchanged:
    // the other device, which asks for those rows again at every sync,
    // finds them moved and notices too. From then on each asks every topic
    // from no higher than the highest stamp the service has given since, so
    // that the other device's writes, stamped below the rows kept, still
    // arrive. Once the counter has passed the stamps kept, the topics go by
    // their own stamps again.
    void counterSetBackWhileRowsAreKept()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        const QStringList ids{"s0", "s1", "s2", "s3", "s4", "s5", "s6"};
        for (const QString& id : ids)
            Edit(a, qPrintable(id), "first");
        SyncOn(env, a); // s0 .. s6 stamped 1001 .. 1007
        SyncOn(env, b);
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(TopicStampOf(a.doc, "actual"), 1007.0);

        server.CounterBack(1002);
        const QString wentBack = " : The sync service appears to have been reset or restored from an older state (";
        QStringList over;
        auto syncOn = [&](Device& d) {
            SyncOn(env, d);
            over << d.log.filter(" : The sync service's stamps have reached those it kept (");
        };
        Edit(a, "s1", "A's edit");
        syncOn(a);
        QCOMPARE(a.log.filter(wentBack + "the acknowledgement of topic : actual, id: s1 has the stamp 1002").size(), 1);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(a.log.filter(" : Rows sent again unchanged, so that other devices see that the sync service gives "
                              "its stamps again, for topic : actual: s6, s5, s4, s3")
                     .size(),
                 1);
        // Not above the highest stamp the service gave since (the rows sent
        // again were the last).
        QCOMPARE(TopicStampOf(a.doc, "actual"), double(server.stamp));
        QVERIFY(server.stamp < 1007);

        Edit(b, "s2", "B's edit"); // stamped below the rows kept
        syncOn(b);
        QCOMPARE(b.log.filter(wentBack).size(), 1);
        QCOMPARE(Notes(b.doc), Notes(server.store));
        syncOn(a);
        // A wrote s2 first, and B's edit was made on it: no version is lost.
        QVERIFY2(a.log.filter("???? ").isEmpty(), qPrintable(a.log.join('\n')));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(TopicStampOf(a.doc, "actual"), double(server.stamp));
        // The Sync button of each counts nothing waiting.
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(DataLayer::DataAvailableCount(), int64_t(0));

        // Both change rows the service kept above the stamps it gives now
        // (no news when listed again in the version changed from) and new
        // rows, until its counter passes the stamps it kept.
        for (int round = 0; round < 4; ++round) {
            Edit(a, qPrintable(ids[3 + round % 4]), qPrintable("A, round " + QString::number(round)));
            syncOn(a);
            QVERIFY2(a.log.filter("???? ").isEmpty(), qPrintable(a.log.filter(QRegularExpression("^(?!----)")).join("\n   ")));
            Edit(b, qPrintable("b" + QString::number(round)), "new on B");
            syncOn(b);
            QVERIFY2(b.log.filter("???? ").isEmpty(), qPrintable(b.log.join('\n')));
        }
        syncOn(a);
        QCOMPARE(Notes(a.doc), Notes(server.store));
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(Notes(server.store).size(), 11);
        QVERIFY2(over.size() == 2, qPrintable(over.join('\n'))); // once on each
        for (const Device* d : {&a, &b})
            QVERIFY(!SyncStatePart(d->doc, "wentBack"));
        QCOMPARE(TopicStampOf(a.doc, "actual"), double(server.stamp));
    }

    // The service is put back to a copy taken before edits that both devices
    // hold: E1 written on A and received by B, F1 written on B and received
    // by A. The device that syncs first notices, keeps its newer versions
    // and sends them again; the other finds them on the service. Neither
    // edit is rolled back.
    void restoreFromAnOlderCopyRollsNoEditBack_data()
    {
        QTest::addColumn<bool>("writerFirst");
        QTest::addColumn<bool>("neverEdited"); // the first versions carry no edit time
        QTest::newRow("A syncs first") << true << false;
        QTest::newRow("B syncs first") << false << false;
        QTest::newRow("A syncs first, first versions never edited") << true << true;
        QTest::newRow("B syncs first, first versions never edited") << false << true;
    }
    void restoreFromAnOlderCopyRollsNoEditBack()
    {
        QFETCH(bool, writerFirst);
        QFETCH(bool, neverEdited);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        for (const char* id : {"S0", "S1", "S2", "S3"})
            Edit(a, id, "first");
        SyncOn(env, a);
        SyncOn(env, b);
        if (neverEdited) // as rows read from a file or written by an earlier version
            for (Json::object* doc : {&a.doc, &b.doc, &server.store})
                for (auto& kv : *Json::FindObject(*doc, "actual"))
                    Json::EraseStable(kv.value().as_object(), "lastedit");
        const FakeSyncService::Copy copy = server.Snapshot();
        Edit(a, "S0", "E1");
        SyncOn(env, a);
        SyncOn(env, b);
        Edit(b, "S3", "F1");
        SyncOn(env, b);
        SyncOn(env, a);
        const QStringList edited{"S0=E1", "S1=first", "S2=first", "S3=F1"};
        QCOMPARE(Notes(a.doc), edited);
        QCOMPARE(Notes(b.doc), edited);

        server.Restore(copy);
        Device& first = writerFirst ? a : b;
        Device& second = writerFirst ? b : a;
        SyncOn(env, first);
        QCOMPARE(first.log.filter(" : The sync service appears to have been reset or restored").size(), 1);
        // The older versions the service kept are those the edits were made
        // on: no loss, no "???? " line but the one that says it went back.
        QCOMPARE(first.log.filter(" : Row held here is newer than the version the service kept, the one it was made "
                                  "on, it is sent again, for topic : actual, id: ")
                     .size(),
                 2);
        QCOMPARE(first.log.filter("???? ").size(), 1);
        QCOMPARE(Notes(first.doc), edited);
        QCOMPARE(Notes(server.store), edited);
        QCOMPARE(first.log.last().section(" : ", 1), QStringLiteral("Sync done"));

        // The other device finds on the service the very versions it holds.
        SyncOn(env, second);
        QCOMPARE(second.log.filter(" : Row held here is newer").size(), 0);
        QCOMPARE(Notes(second.doc), edited);
        QCOMPARE(second.log.last().section(" : ", 1), QStringLiteral("Sync done"));

        // Then nothing more to say, and every row as the service has it.
        for (Device* d : {&a, &b}) {
            SyncOn(env, *d);
            QVERIFY2(d->log.filter("???? ").isEmpty(), qPrintable(d->log.join('\n')));
            QCOMPARE(Notes(d->doc), edited);
            for (const char* id : {"S0", "S3"})
                QCOMPARE(Json::ReadDouble(*Json::FindObject(*Json::FindObject(d->doc, "actual"), id), "_lastSync", -1),
                         Json::ReadDouble(*StoreRow(server, "actual", id), "_lastSync", 0));
        }
    }

    // An update that the service stores only after the client stopped
    // waiting for it (the sync ended with errors) lands after the user
    // changed the row again and that version was acknowledged. The older
    // version never replaces the newer one here: it is written whole to the
    // log, the newer one sent again, and the other device ends with it.
    void updateStoredAfterTheDeadlineDoesNotWin_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("otherSyncsBetween");
        QTest::newRow("changed again") << false << false;
        QTest::newRow("changed again, other device takes the late version first") << false << true;
        QTest::newRow("deleted since") << true << false;
    }
    void updateStoredAfterTheDeadlineDoesNotWin()
    {
        QFETCH(bool, deleted);
        QFETCH(bool, otherSyncsBetween);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        TwoDevicesInStep(env, a, b);

        Edit(a, "r1", "-500");
        // The service keeps the first update back, write and answer, until
        // the test releases it; the sync stops waiting for it at its
        // deadline (one the other requests of the sync keep on a busy
        // machine).
        const int deadline = Communications::RequestTimeout();
        Communications::SetRequestTimeoutForTests(3000);
        bool held = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) != "update" || r.segments.value(3) != "r1" || held)
                return std::nullopt;
            held = true;
            return server.HeldStore(r);
        };
        SyncOn(env, a);
        QCOMPARE(a.log.filter("did not answer in time").size(), 1);
        QCOMPARE(a.log.last().section(" : ", 1).left(22), QStringLiteral("Sync ended with errors"));
        QCOMPARE(server.HeldCount(), 1);
        QCOMPARE(Notes(server.store), QStringList({"r1=one", "r2=two"}));
        Communications::SetRequestTimeoutForTests(deadline);
        // A starts again from its file (the version without an answer is
        // remembered there).
        a.doc = FileDocument(a.file);

        if (deleted) {
            DataLayer::PersistenceReplace(a.doc);
            DataLayer::PersistenceMarkAsDeleted("actual", "r1");
            Json::EraseStable(Quillmont::TopicItemsGet("actual"), "r1");
            a.doc = DataLayer::Persistence();
        } else {
            Edit(a, "r1", "-777");
        }
        SyncOn(env, a);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        const QStringList final = deleted ? QStringList{"r2=two"} : QStringList{"r1=-777", "r2=two"};
        QCOMPARE(Notes(server.store), final);
        // Then the service stores the version it did not answer for, over
        // the newer one (or the deletion).
        server.ReleaseHeld();
        QCOMPARE(server.HeldCount(), 0);
        QCOMPARE(Notes(server.store), QStringList({"r1=-500", "r2=two"}));
        if (otherSyncsBetween) {
            SyncOn(env, b);
            QCOMPARE(Notes(b.doc), QStringList({"r1=-500", "r2=two"}));
        }

        SyncOn(env, a);
        // The late version is the one -777 was made on: no loss to log. A
        // deletion sent again says which version came back.
        const QStringList kept = a.log.filter(deleted ? "???? " : "Row held here is newer");
        QCOMPARE(kept.size(), 1);
        QVERIFY2(deleted ? kept[0].contains(" : Row deleted is listed again in a version older than the deletion, the "
                                            "deletion is sent again, the service's version was, for topic : actual, "
                                            "id: r1 | ")
                               && kept[0].contains("\"note\":\"-500\"")
                         : kept[0].contains("==== ") && kept[0].contains(" : Row held here is newer than the version the "
                                                                         "service kept, the one it was made on, it is "
                                                                         "sent again, for topic : actual, id: r1"),
                 qPrintable(kept[0]));
        if (!deleted)
            QVERIFY2(a.log.filter("???? ").isEmpty(), qPrintable(a.log.join('\n')));
        QCOMPARE(Notes(a.doc), final);
        QCOMPARE(Notes(server.store), final);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), int64_t(0));

        SyncOn(env, b);
        QCOMPARE(Notes(b.doc), final);
        QVERIFY2(b.log.filter("???? ").isEmpty(), qPrintable(b.log.join('\n')));
        SyncOn(env, a);
        QVERIFY2(a.log.filter("???? ").isEmpty(), qPrintable(a.log.filter(QRegularExpression("^(?!----)")).join("\n   ")));
        QCOMPARE(Notes(a.doc), final);
    }

    // The late version lands while the sync that sent the newer one asks
    // the topics again: that sync keeps the newer one and sends it once
    // more before it ends.
    void updateStoredLateWhileAskingAgain()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a, b;
        TwoDevicesInStep(env, a, b);

        Edit(a, "r1", "-500");
        Communications::SetRequestTimeoutForTests(3000);
        std::optional<FakeSyncService::Request> late;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) != "update" || late)
                return std::nullopt;
            late = r;
            FakeSyncService::Reply never;
            never.hang = true;
            return never;
        };
        SyncOn(env, a);
        QVERIFY(late);
        QCOMPARE(a.log.filter("did not answer in time").size(), 1);
        Communications::SetRequestTimeoutForTests(30000);

        Edit(a, "r1", "-777");
        bool sent = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update")
                sent = true;
            else if (sent && late && r.segments.value(0) == "list") {
                server.Serve(*late); // stored now, over the newer version
                late.reset();
            }
            return std::nullopt;
        };
        SyncOn(env, a);
        server.handler = nullptr;
        QCOMPARE(a.log.filter(" : Row held here is newer than the version the service kept, the one it was made on, "
                              "it is sent again, for topic : actual, id: r1")
                     .size(),
                 1);
        QCOMPARE(a.log.filter(" : Row sent for topic : actual, id: r1 | ").size(), 2);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(server.store), QStringList({"r1=-777", "r2=two"}));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        SyncOn(env, b);
        QCOMPARE(Notes(b.doc), QStringList({"r1=-777", "r2=two"}));
    }

    // The service loses older rows of a topic (not the newest) without a
    // deletion record. The next sync counts the topic from the start, finds
    // fewer rows than it holds synced, fetches everything and sends the lost
    // rows again; a new device then gets every row.
    void olderRowsLostAreNoticedByTheirCount()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        const QStringList all{"r1=kept", "r2=kept", "r3=kept", "r4=kept", "r5=kept", "r6=kept", "r7=kept", "r8=kept"};
        for (const QString& note : all)
            Edit(a, qPrintable(note.section('=', 0, 0)), "kept");
        SyncOn(env, a);
        SyncOn(env, b);
        // Older than the newest rows that every sync asks for again.
        QVERIFY(server.Drop("actual", "r1"));
        QVERIFY(server.Drop("actual", "r3"));

        SyncOn(env, b);
        QCOMPARE(b.log.filter(" : The sync service appears to have been reset or restored from an older state (the "
                              "service counts 6 rows of topic : actual from the start, this computer holds 8 rows "
                              "synced with it)")
                     .size(),
                 1);
        QCOMPARE(b.log.filter(" : The sync service does not have 2 rows of topic : actual that this computer holds, "
                              "they are sent again: r1, r3")
                     .size(),
                 1);
        QCOMPARE(b.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(server.store), all);

        Device c = MakeDevice("deviceC", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        SyncOn(env, c);
        QCOMPARE(Notes(c.doc), Notes(server.store));
        SyncOn(env, a);
        QCOMPARE(Notes(a.doc), Notes(server.store));
        for (const Device* d : {&a, &b, &c}) {
            Device again = *d;
            SyncOn(env, again);
            QVERIFY2(again.log.filter("???? ").isEmpty(), qPrintable(again.log.join('\n')));
        }
    }

    // Two devices change one row and sync at the same moment: neither sees
    // the other's change before sending, and the service keeps the later
    // one for a while. Both versions were made on the same one: their
    // revisions pick the same one of them on every device, and the device
    // whose version is replaced writes it whole in the log.
    void sameRowWrittenAtTheSameMomentLeavesTheReplacedVersionInTheLog()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Edit(a, "r", "first");
        SyncOn(env, a);
        SyncOn(env, b);
        QCOMPARE(Notes(b.doc), QStringList({"r=first"}));

        Edit(a, "r", "A's version");
        Edit(b, "r", "B's version");
        // b's sync runs whole while a's lists are on their way: a's answers
        // were made before b's update landed.
        const Json::object asAnswered = server.store;
        SyncOn(env, b);
        bool early = true;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update")
                early = false; // a's catch-up is answered as the service is then
            if (!early || r.segments.value(0) != "list")
                return std::nullopt;
            return server.ServeAsOf(asAnswered, r);
        };
        server.requests.clear();
        DataLayer::PersistenceReplace(a.doc);
        SyncEngine::ResetForTests();
        DataLayer::SetPersistenceFolderItem(a.file);
        env.log.clear();
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        a.doc = DataLayer::Persistence();
        a.log = env.log;
        server.handler = nullptr;
        // a never saw b's version: nothing to say, its own is on the service.
        QVERIFY2(a.log.filter("???? ").isEmpty(), qPrintable(a.log.filter(QRegularExpression("^(?!----)")).join("\n   ")));
        QCOMPARE(Notes(server.store), QStringList({"r=A's version"}));
        // The stamp of a version acknowledged here stays this computer's own.
        QVERIFY(!QString::fromStdString(Json::WriteCompact(server.store)).contains("_sentStamp"));

        // Both versions were made on "first": the same one of them goes on
        // on every device, and the device whose version is replaced writes
        // it whole in the log.
        const Json::object& aRow = *Json::FindObject(*Json::FindObject(a.doc, "actual"), "r");
        const Json::object& bRow = *Json::FindObject(*Json::FindObject(b.doc, "actual"), "r");
        const bool aWins =
            RowVersion::Compare(RowVersion::Held(aRow), RowVersion::Held(bRow)) == RowVersion::Order::HeldNewer;
        const QString replaced = QString::fromStdString(Json::WriteCompact(aWins ? bRow : aRow));
        const QString winner = aWins ? QStringLiteral("r=A's version") : QStringLiteral("r=B's version");
        QStringList aLines, bLines;
        for (Device* d : {&b, &a, &b}) {
            SyncOn(env, *d);
            (d == &a ? aLines : bLines) << d->log.filter("???? ");
        }
        const QStringList& loserLines = aWins ? bLines : aLines;
        QCOMPARE(loserLines.filter(" : Row replaced by the service's version").size(), 1);
        QVERIFY2(loserLines.filter(" : Row replaced by the service's version")[0].contains(
                     " : Row replaced by the service's version, the version written on this computer was, for topic : "
                     "actual, id: r | " + replaced),
                 qPrintable(loserLines.join('\n')));
        QCOMPARE(Notes(a.doc), QStringList({winner}));
        QCOMPARE(Notes(b.doc), QStringList({winner}));
        QCOMPARE(Notes(server.store), QStringList({winner}));

        // A later change by a, taken by b, is an ordinary update: the row b
        // holds was written elsewhere.
        Edit(a, "r", "A again");
        SyncOn(env, a);
        SyncOn(env, b);
        QVERIFY2(b.log.filter("???? ").isEmpty(), qPrintable(b.log.join('\n')));
        QCOMPARE(b.log.filter(" : Row updated for topic : actual, id: r | ").size(), 1);
        QCOMPARE(Notes(b.doc), QStringList({"r=A again"}));
        QCOMPARE(Notes(a.doc), Notes(b.doc));
    }

    // A topic key beside the four (a hand edit, another tool) that the
    // service does not serve fails alone: the four topics sync, its rows and
    // deletions stay here unsent, and the end of the sync names it.
    void unknownTopicFailsAlone_data()
    {
        QTest::addColumn<QByteArray>("answer"); // "" = status 404
        QTest::newRow("refused") << QByteArray();
        QTest::newRow("malformed") << QByteArray("{\"ok\":true,\"action\":\"list\"}");
    }
    void unknownTopicFailsAlone()
    {
        QFETCH(QByteArray, answer);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"budget\":{},\"prospect\":{},\"order\":{},"
            "\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}},"
            "\"extras\":{\"e\":{\"account\":\"E\",\"_lastSync\":-1}},\"_deleted_extras\":{\"gone\":1},"
            "\"_lastSync\":50}"));
        server.stamp = 60;
        server.Put("order", "o", Fixture::Object("{\"account\":\"O\"}"));
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(2) != "extras")
                return std::nullopt;
            if (answer.isEmpty())
                return FakeSyncService::Reply{404, "{\"ok\":false}"};
            return FakeSyncService::Reply{200, answer};
        };
        for (int round = 0; round < 2; ++round) {
            env.log.clear();
            Sync();
            QCOMPARE(env.Count("Sync abandoned"), 0);
            // Said once per sync, though the catch-up asks it again.
            QCOMPARE(env.Count(" : Topic extras left out of this sync, the service does not list it; "
                               "its rows and deletions are not sent"),
                     1);
            QCOMPARE(env.log.last().section(" : ", 1), QStringLiteral("Sync done, except for topic : extras"));
            QCOMPARE(env.Count("Sync service answers with errors"), 0);
            QVERIFY(DataLayer::RowFind("order", "o"));
        }
        QCOMPARE(Posts(server), QStringList({"update/actual/a"}));
        QCOMPARE(Json::ReadInt(Row("extras", "e"), "_lastSync", 0), -1);
        QVERIFY(Json::Find(*Json::FindObject(DataLayer::Persistence(), "_deleted_extras"), "gone"));
        QVERIFY(Json::FindObject(*Json::FindObject(FileDocument(file), "order"), "o"));
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::None);
        // The availability check sums the four topics all the same.
        env.available = 0;
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(env.available, 1);
    }

    void removalOfAnUnknownRowStillReachesTheFile()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r1\":{\"account\":\"A\",\"_lastSync\":40}},\"order\":{},\"_lastSync\":50}"));
        server.stamp = 39;
        server.Put("actual", "r1", Fixture::Object("{\"account\":\"A\"}"));
        server.stamp = 60;
        server.PutDeleted("actual", "ghost"); // never held here
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(env.Count(" : Row removed from topic : "), 0);
        QCOMPARE(env.Count(" : LastSync : 61"), 1);
        QCOMPARE(DataLayer::PersistenceLastSync(), 61.0);
        // The moved stamp was saved with the document.
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadDouble(FileDocument(file), "_lastSync", 0), 61.0);
        QVERIFY(DataLayer::RowFind("actual", "r1"));
    }

    void syncUpSendsChangedRowsAndDeletions()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"budget\":{\"a\":{\"account\":\"RENT\",\"amount\":1},"
            "\"b\":{\"account\":\"RENT\",\"_lastSync\":0},"
            "\"c\":{\"account\":\"\",\"_lastSync\":-1},"
            "\"d\":{\"account\":\"FEES\",\"_lastSync\":-1}},"
            "\"_deleted_budget\":{\"z\":12},\"_deleted_order\":{\"y\":12},\"_lastSync\":12}"));
        server.store["budget"] = Fixture::Object("{\"b\":{\"account\":\"RENT\",\"_lastSync\":0}}");
        DataLayer::SetDataChangedLocallyCount(3);
        DataLayer::SetDataDeletedLocallyCount(2);

        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        const double syncTime = double(DataLayer::PersistenceSyncTime().toMSecsSinceEpoch()) / 1000.0;

        QStringList sent;
        for (const auto& r : server.requests)
            if (r.method == "POST")
                sent << r.segments[0] + "/" + r.segments[2] + "/" + r.segments[3];
        sent.sort();
        QCOMPARE(sent, QStringList({"delete/budget/z", "delete/order/y", "update/budget/a", "update/budget/d"}));
        QStringList sentLines; // in the document's order
        for (const QString& l : env.log)
            if (l.startsWith(">>>> ") && l.contains(" : Row sent"))
                sentLines << l.section(" : ", 1).section(" | ", 0, 0);
        QCOMPARE(sentLines, QStringList({"Row sent for topic : budget, id: a", "Row sent for topic : budget, id: d",
                                         "Row sent deleted for topic : budget, id: z",
                                         "Row sent deleted for topic : order, id: y"}));
        QCOMPARE(env.Count(" : Row sent for topic : budget, id: a | {"), 1);
        QCOMPARE(env.Count(" : Row sent deleted for topic : order, id: y"), 1);
        QCOMPARE(env.Count(" : Row sent OK for topic : budget"), 2);
        QCOMPARE(env.Count(" : Row removed OK for topic : "), 2);
        QCOMPARE(env.Count(" : Sync done"), 1);
        QVERIFY(env.log.last().endsWith(" : Sync done"));

        const Json::object& a = Row("budget", "a");
        const Json::object& d = Row("budget", "d");
        QVERIFY(Json::Find(a, "_lastSync")->is_int64());
        QVERIFY(Json::ReadInt(a, "_lastSync", 0) > 1000);
        QCOMPARE(Json::ReadDouble(a, "senton", 0), syncTime);
        QCOMPARE(Json::ReadDouble(d, "senton", 0), syncTime);
        QCOMPARE(Json::ReadInt(Row("budget", "c"), "_lastSync", 0), -1);
        QVERIFY(!Json::Find(Row("budget", "b"), "senton"));
        QVERIFY(Json::FindObject(DataLayer::Persistence(), "_deleted_budget")->empty());
        QVERIFY(Json::FindObject(DataLayer::Persistence(), "_deleted_order")->empty());
        // The counters are taken from the document: the row without account
        // is never sent, so it does not wait; one line says so.
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 0);
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 0);
        QCOMPARE(env.log.filter("???? ").size(), 1);
        QVERIFY(env.log.filter("???? ")[0].endsWith(" : Rows changed here are not sent, they have no account: budget/c"));
        // Having sent, the sync asked the topic again and took our own rows
        // back without a word: the stamp is the newest of the topic.
        QCOMPARE(env.Count(" : Asking again for the rows written while sending"), 1);
        QCOMPARE(env.Count(" : Topic requested : budget"), 2);
        double newest = 0;
        for (const auto& kv : *Json::FindObject(server.store, "budget"))
            newest = std::max(newest, Json::ReadDouble(kv.value().as_object(), "_lastSync", 0));
        QCOMPARE(DataLayer::PersistenceLastSync(), newest);

        // The end of the sync saved the acknowledged marks.
        const Json::object saved = FileDocument(file);
        QCOMPARE(Json::ReadInt(*Json::FindObject(*Json::FindObject(saved, "budget"), "d"), "_lastSync", 0),
                 Json::ReadInt(d, "_lastSync", 0));
        QVERIFY(Json::FindObject(saved, "_deleted_order")->empty());
        QCOMPARE(Json::ReadDouble(saved, "_lastSync", 0), newest);
        QVERIFY(Json::FindObject(*Json::FindObject(server.store, "order"), "y")->contains("_deleted"));

        // A second sync has nothing to fetch and nothing to send.
        env.log.clear();
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(env.Count(">>>> "), 2); // "budget" listed, and counted from the start
        QCOMPARE(env.Count(" : Topic counted from the start : budget, queuecount: 2"), 1);
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(env.Count("<<<< "), 0);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 0);
        QCOMPARE(DataLayer::PersistenceLastSync(), newest);
    }

    void editWhileTheRowIsOnItsWayKeepsTheMark()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"a\":{\"account\":\"RENT\",\"_lastSync\":-1,\"lastedit\":1},"
            "\"b\":{\"account\":\"RENT\",\"_lastSync\":-1,\"lastedit\":1}}}"));
        DataLayer::SetDataChangedLocallyCount(2);
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update" && r.segments.value(3) == "a") {
                Json::object& row = Row("actual", "a");
                row["note"] = "edited meanwhile";
                DataLayer::PersistenceMarkAsChanged(row);
            }
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(Json::ReadInt(Row("actual", "a"), "_lastSync", 0), -1);
        QVERIFY(Json::ReadInt(Row("actual", "b"), "_lastSync", 0) > 0);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 1);
        QCOMPARE(env.Count(" : Sync done"), 1);
    }

    void failedListAnswerAbandonsTheSync()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"x\":{\"account\":\"RENT\",\"_lastSync\":-1}},\"order\":{},\"_lastSync\":5}"));
        Fixture::ListedWholeNow();
        server.Put("actual", "r1", Fixture::Object("{\"account\":\"A\"}"));
        server.handler = [](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(2) == "order")
                return FakeSyncService::Reply{500, "down"};
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(server.requests.size(), 4); // two lists, two counts from the start
        QTRY_COMPARE(env.Count("Sync abandoned"), 1);
        // Nothing was sent, the stamp stays where it was so that the rows of
        // the failed topic are fetched again next time.
        for (const auto& r : server.requests)
            QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(DataLayer::PersistenceLastSync(), 5.0);
        QCOMPARE(Json::ReadInt(Row("actual", "x"), "_lastSync", 0), -1);
        QCOMPARE(env.Count(" : Sync done"), 0);
        QCOMPARE(env.Count(" error from server: 500 response: down"), 1);
    }

    void connectionErrorDuringSyncUpKeepsUnacknowledgedMarks()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"a\":{\"account\":\"RENT\",\"_lastSync\":-1},"
            "\"b\":{\"account\":\"RENT\",\"_lastSync\":-1}},\"_deleted_actual\":{\"z\":1}}"));
        DataLayer::SetDataChangedLocallyCount(2);
        DataLayer::SetDataDeletedLocallyCount(1);
        server.handler = [](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(3) == "b" || r.segments.value(3) == "z")
                return FakeSyncService::Dropped();
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(env.Count("Sync ended with errors"), 1);
        QVERIFY(Json::ReadInt(Row("actual", "a"), "_lastSync", 0) > 0);
        QCOMPARE(Json::ReadInt(Row("actual", "b"), "_lastSync", 0), -1);
        QVERIFY(Json::Find(*Json::FindObject(DataLayer::Persistence(), "_deleted_actual"), "z"));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 1);
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 1);
        QCOMPARE(env.Count(" : Sync done"), 0);
        // What was acknowledged is in the file.
        QVERIFY(Json::ReadInt(*Json::FindObject(*Json::FindObject(FileDocument(file), "actual"), "a"),
                              "_lastSync", 0)
                > 0);
    }

    // A row of a wrong type or with a wrong stamp is refused and changes
    // nothing; the rest of its answer is applied.
    void badRowsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("fault");
        QTest::newRow("stamp as text") << QByteArray("{\"account\":\"B\",\"_lastSync\":\"70\"}") << "_lastSync is not a stamp";
        QTest::newRow("negative stamp") << QByteArray("{\"account\":\"B\",\"_lastSync\":-5}") << "_lastSync is not a stamp";
        QTest::newRow("stamp beyond 2^53") << QByteArray("{\"account\":\"B\",\"_lastSync\":1e17}") << "_lastSync is not a stamp";
        QTest::newRow("stamp a boolean") << QByteArray("{\"account\":\"B\",\"_lastSync\":true}") << "_lastSync is not a stamp";
        QTest::newRow("no stamp") << QByteArray("{\"account\":\"B\"}") << "no _lastSync";
        QTest::newRow("removal without stamp") << QByteArray("{\"_deleted\":true}") << "no _lastSync";
        QTest::newRow("account a number") << QByteArray("{\"account\":12,\"_lastSync\":70}") << "account of a wrong type";
        QTest::newRow("amount as text") << QByteArray("{\"amount\":\"12\",\"_lastSync\":70}") << "amount of a wrong type";
        QTest::newRow("actions an object") << QByteArray("{\"actions\":{},\"_lastSync\":70}") << "actions of a wrong type";
        QTest::newRow("stage as text") << QByteArray("{\"stage\":\"yes\",\"_lastSync\":70}") << "stage of a wrong type";
        QTest::newRow("row not an object") << QByteArray("5") << "not an object";
    }
    void badRowsAreRefused()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, fault);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r3\":{\"account\":\"C\",\"note\":\"kept\",\"_lastSync\":40}},\"_lastSync\":50}"));
        server.store["actual"] = Fixture::Object("{\"r3\":{\"account\":\"C\",\"note\":\"kept\",\"_lastSync\":40},"
                                                 "\"good\":{\"account\":\"G\",\"_lastSync\":65}}");
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) != "list")
                return std::nullopt;
            return FakeSyncService::Reply{200, "{\"ok\":true,\"action\":\"list\",\"topic\":\"actual\",\"data\":{\"r3\":" + row
                                                   + ",\"good\":{\"account\":\"G\",\"_lastSync\":65}}}"};
        };
        Sync();
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(env.Count("???? "), 1);
        const QString refused = env.log.filter("???? ").value(0);
        QVERIFY2(refused.contains(" : Row refused, " + fault) && refused.contains("topic : actual, id: r3"),
                 qPrintable(refused));
        QCOMPARE(Json::ReadString(Row("actual", "r3"), "note"), QStringLiteral("kept"));
        QCOMPARE(Json::ReadInt(Row("actual", "r3"), "_lastSync", 0), 40);
        QVERIFY(DataLayer::RowFind("actual", "good"));
        QCOMPARE(DataLayer::PersistenceLastSync(), 65.0);
    }

    // An acknowledgement without a whole stamp is refused: the row keeps its
    // mark, and the next sync sends it again.
    void badAcknowledgementsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::newRow("fraction") << QByteArray("1.5");
        QTest::newRow("negative") << QByteArray("-1");
        QTest::newRow("text") << QByteArray("\"7\"");
        QTest::newRow("huge") << QByteArray("1e300");
        QTest::newRow("null") << QByteArray("null");
    }
    void badAcknowledgementsAreRefused()
    {
        QFETCH(QByteArray, stamp);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}},\"_lastSync\":50}"));
        bool bad = true;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (!bad || r.segments.value(0) != "update")
                return std::nullopt;
            return FakeSyncService::Reply{200, "{\"ok\":true,\"action\":\"update\",\"id\":\"a\",\"topic\":\"actual\","
                                               "\"_lastSync\":" + stamp + "}"};
        };
        Sync();
        QCOMPARE(env.Count(" : Acknowledgement refused, its _lastSync is not a whole stamp"), 1);
        QCOMPARE(env.Count(" wrong response: "), 1);
        QCOMPARE(env.Count("Sync ended with errors"), 1);
        QCOMPARE(Json::ReadInt(Row("actual", "a"), "_lastSync", 0), -1);
        QCOMPARE(DataLayer::PersistenceLastSync(), 50.0);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 1);

        // One bad answer does not stop the next sync.
        bad = false;
        env.log.clear();
        Sync();
        QCOMPARE(env.Count(" : Sync done"), 1);
        QVERIFY(Json::ReadInt(Row("actual", "a"), "_lastSync", 0) > 1000);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 0);
    }

    // A service that drips its answer, or sends far too much, ends the sync
    // without changing anything; the next sync runs as usual.
    void slowOrHugeListAnswerEndsTheSync_data()
    {
        QTest::addColumn<bool>("drip");
        QTest::newRow("drip feed") << true;
        QTest::newRow("larger than the cap") << false;
    }
    void slowOrHugeListAnswerEndsTheSync()
    {
        QFETCH(bool, drip);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}},\"order\":{},\"_lastSync\":50}"));
        server.stamp = 60;
        server.Put("actual", "r", Fixture::Object("{\"account\":\"R\"}"));
        bool misbehave = true;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (!misbehave || r.segments.value(0) != "list" || r.segments.value(2) != "order")
                return std::nullopt;
            FakeSyncService::Reply reply{200, "{\"ok\":true,\"action\":\"list\",\"topic\":\"order\",\"data\":{},\"pad\":\""
                                                  + QByteArray(8192, 'x') + "\"}"};
            if (drip)
                reply.dripMs = 20;
            return reply;
        };
        Communications::SetRequestTimeoutForTests(3000);
        Communications::SetAnswerCapForTests(drip ? 0 : 4096);
        Sync();
        Communications::SetAnswerCapForTests(0);
        QCOMPARE(env.Count("Sync abandoned, nothing sent"), 1);
        QCOMPARE(env.Count(" : Sync done"), 0);
        QCOMPARE(env.Count(drip ? " : Sync not available: the service did not answer in time"
                                : " answer refused, larger than 4096 bytes: "),
                 1);
        QCOMPARE(DataLayer::PersistenceLastSync(), 50.0);
        QVERIFY(Posts(server).isEmpty());
        QCOMPARE(Json::ReadInt(Row("actual", "a"), "_lastSync", 0), -1);

        misbehave = false;
        Communications::SetRequestTimeoutForTests(30000);
        env.log.clear();
        Sync();
        QCOMPARE(env.Count(" : Sync done"), 1);
        QVERIFY(DataLayer::RowFind("actual", "r"));
        QCOMPARE(Posts(server), QStringList{"update/actual/a"});
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::None);
    }

    void noRealmSendsNothing()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataLayer::SetRealm(QStringLiteral("NOTDEFINED"));
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}}}"));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QVERIFY(!DataLayer::DataAvailableChecking());
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(env.Count(" : Sync not started, no data file is open"), 1);
        QCOMPARE(env.Count(" : Sync done"), 0);
        QCOMPARE(Communications::ConnectionsInFlight(), 0);
        QTest::qWait(50);
        QVERIFY(server.requests.isEmpty());
        QVERIFY(ScriptedDialogs::Instance().saveRequests.isEmpty());
    }

    // A document without a file is given one once, before anything is sent.
    // A name typed without ".json" whose file is there replaces it only
    // when the user says so; "No" brings the dialog back (cancelled here).
    void syncWithoutFileAsksForOneOnce_data()
    {
        QTest::addColumn<QString>("answer"); // the name chosen, relative to Documents; empty: cancelled
        QTest::addColumn<bool>("taken");     // sync.json is there before
        QTest::addColumn<bool>("replace");   // the answer to the question about it
        QTest::addColumn<bool>("started");
        QTest::newRow("file chosen") << "sync.json" << false << false << true;
        QTest::newRow("dialog cancelled") << "" << false << false << false;
        QTest::newRow("name typed without .json") << "sync" << false << false << true;
        QTest::newRow("name typed without .json, its file kept") << "sync" << true << false << false;
        QTest::newRow("name typed without .json, its file replaced") << "sync" << true << true << true;
    }
    void syncWithoutFileAsksForOneOnce()
    {
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        QFETCH(bool, replace);
        QFETCH(bool, started);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString path = DataFile();
        const QByteArray theirs = "{\"actual\":{},\"_config\":{\"realm\":\"theirs\"}}";
        if (taken)
            Fixture::WriteFile(TestEnv::Documents(), "sync.json", theirs);
        DataLayer::SetPersistenceFolderItem(QString());
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}},\"_lastSync\":50}"));
        server.stamp = 60;
        server.Put("actual", "r", Fixture::Object("{\"account\":\"R\"}"));
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        if (!answer.isEmpty())
            dialogs.saveAnswers.enqueue(QDir(TestEnv::Documents()).filePath(answer));
        dialogs.askAnswers.enqueue(replace);
        Sync();
        QCOMPARE(dialogs.saveRequests.size(), taken && !replace ? 2 : 1);
        QCOMPARE(dialogs.questions.size(), taken ? 1 : 0);
        if (started) {
            QCOMPARE(env.Count(" : Sync done"), 1);
            QCOMPARE(Posts(server), QStringList{"update/actual/a"});
            QCOMPARE(DataLayer::PersistenceFolderItem(), path);
            QVERIFY(Json::FindObject(*Json::FindObject(FileDocument(path), "actual"), "r"));
        } else {
            QCOMPARE(env.Count(" : Sync not started, the document has no data file"), 1);
            QCOMPARE(env.Count(" : Sync done"), 0);
            QVERIFY(server.requests.isEmpty());
            QCOMPARE(DataLayer::PersistenceFolderItem(), QString());
            if (taken)
                QCOMPARE(Fixture::ReadFile(path), theirs);
            else
                QVERIFY(!QFile::exists(path));
        }
    }

    // "Sync done" is written only when the result of the sync is in the file.
    void syncDoneOnlyWhenSaved_data()
    {
        QTest::addColumn<bool>("withUpdate");
        QTest::newRow("after acknowledgements") << true;
        QTest::newRow("nothing to send") << false;
    }
    void syncDoneOnlyWhenSaved()
    {
        QFETCH(bool, withUpdate);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString path = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            withUpdate ? "{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}},\"_lastSync\":50}"
                       : "{\"actual\":{},\"_lastSync\":50}"));
        server.stamp = 60;
        server.Put("actual", "r", Fixture::Object("{\"account\":\"R\"}"));
        // The file's place is taken by a folder: no write can succeed there.
        auto block = [&path] {
            QFile::remove(path);
            QDir().mkpath(path);
        };
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update")
                block();
            return std::nullopt;
        };
        if (!withUpdate)
            block();
        ScriptedDialogs::Instance().Reset();
        Sync();
        QDir(path).removeRecursively();
        QCOMPARE(env.Count(" : Sync done"), 0);
        QCOMPARE(env.Count(" : Sync not saved, the data file was not written"), 1);
        QCOMPARE(ScriptedDialogs::Instance().messages.filter("Error writing PERSISTENCE file.").size(), 1);
        QVERIFY(DataLayer::PersistenceDirty());
    }

    // The save right after sending fails and its message box turns the event
    // loop, in which every acknowledgement arrives: the end of the sync waits
    // for that box instead of stacking a second save and message on it. The
    // save at the end fails the same way: one failure, one message (the log
    // says the rest), whether the file's place is taken or the disk is full.
    void failedSaveWhileSendingStacksNoSecondMessage_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("a folder where the file goes") << false;
        QTest::newRow("a full disk") << true;
    }
    void failedSaveWhileSendingStacksNoSecondMessage()
    {
        QFETCH(bool, diskFull);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString path = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1}},\"_lastSync\":50}"));
        server.stamp = 60;
        server.Put("actual", "r", Fixture::Object("{\"account\":\"R\"}")); // makes the document dirty
        // Another device writes while this one sends: the round after
        // sending brings it, and the end of the sync saves again.
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update" && r.segments.value(3) == "a")
                server.Put("actual", "w", Fixture::Object("{\"account\":\"W\"}"));
            return std::nullopt;
        };
        std::optional<FileSizeLimit> full;
        if (diskFull) {
            Fixture::WriteFile(TestEnv::Documents(), "sync.json", "{}");
            full.emplace(2); // the file and the log grow no more
            QVERIFY(full->ok());
        } else {
            QDir().mkpath(path); // no write can succeed there
        }
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        // The save's messages open at once (the log's own one about a full
        // disk may come up over one of them).
        int open = 0, most = 0;
        dialogs.whileMessageShown = [&](const QString& text) {
            const bool save = text.startsWith(AppLocalization::kErrorWritingPersistenceFile());
            most = std::max(most, open += save ? 1 : 0);
            QVERIFY(QTest::qWaitFor([] { return Communications::ConnectionsInFlight() == 0; }, 20000));
            open -= save ? 1 : 0;
        };
        Sync();
        full.reset();
        dialogs.whileMessageShown = nullptr;
        if (!diskFull)
            QDir(path).removeRecursively();
        QCOMPARE(most, 1);
        QVERIFY2(dialogs.messages.filter(AppLocalization::kErrorWritingPersistenceFile()).size() == 1,
                 qPrintable(dialogs.messages.join("\n----\n")));
        QVERIFY(DataLayer::RowFind("actual", "w")); // the end of the sync had something to save
        QCOMPARE(env.Count(" : Sync not saved, the data file was not written"), 1);
        QCOMPARE(env.Count(" : Sync done"), 0);
        QVERIFY(Json::ReadInt(Row("actual", "a"), "_lastSync", 0) > 60);
        if (diskFull)
            QCOMPARE(Fixture::ReadFile(path), QByteArray("{}"));
    }

    // The changed count and the sync read a stored sync mark alike: the rows
    // counted as waiting are the rows the next sync sends.
    void storedMarksAreReadAlike_data()
    {
        QTest::addColumn<QString>("mark"); // the stored value as JSON; empty: no mark
        QTest::addColumn<bool>("waiting");
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("-1.0") << "-1.0" << true;
        QTest::newRow("-1 as text") << "\"-1\"" << true;
        QTest::newRow("missing") << "" << true;
        QTest::newRow("text") << "\"later\"" << true;
        QTest::newRow("null") << "null" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("a stamp") << "1700000000" << false;
        QTest::newRow("a stamp with a fraction") << "1700000000.5" << false;
        QTest::newRow("a stamp as text") << "\"1700000000\"" << false;
        QTest::newRow("-1.5") << "-1.5" << false;
        QTest::newRow("-1.5 as text") << "\"-1.5\"" << false;
        QTest::newRow("beyond whole numbers") << "1e19" << false;
    }
    void storedMarksAreReadAlike()
    {
        QFETCH(QString, mark);
        QFETCH(bool, waiting);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataFile();
        const QString markMember = mark.isEmpty() ? QString() : ",\"_lastSync\":" + mark;
        DataLayer::PersistenceReplace(Fixture::Object(
            ("{\"actual\":{\"r\":{\"account\":\"RENT\",\"amount\":1" + markMember + "}}}")));
        DataLayer::DataChangedLocallyDetect();
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(waiting ? 1 : 0));
        QCOMPARE(DataLayer::isDataSynced(Row("actual", "r")), !waiting);
        Sync();
        QCOMPARE(Posts(server), waiting ? QStringList({"update/actual/r"}) : QStringList());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
    }

    // The counters on the Sync button are the document's, however a sync
    // ends: what was acknowledged no longer waits, what was not still does,
    // and a row without an account (never sent) is not counted but named.
    void countersAreRecountedAtTheEndOfEverySync_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("synced"); // the rows with a service stamp afterwards
        QTest::newRow("done") << "done" << 0 << 0 << "a,a2,c";
        QTest::newRow("nothing to send") << "nothing" << 0 << 0 << "c";
        QTest::newRow("abandoned") << "abandoned" << 2 << 1 << "c";
        QTest::newRow("one update lost") << "errors" << 1 << 0 << "a,c";
    }
    void countersAreRecountedAtTheEndOfEverySync()
    {
        QFETCH(QString, mode);
        QFETCH(int, changed);
        QFETCH(int, deleted);
        QFETCH(QString, synced);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            mode == "nothing"
                ? "{\"actual\":{\"b\":{\"account\":\"\",\"_lastSync\":-1},\"c\":{\"account\":\"C\",\"_lastSync\":30}}}"
                : "{\"actual\":{\"a\":{\"account\":\"A\",\"_lastSync\":-1},\"a2\":{\"account\":\"A\",\"_lastSync\":-1},"
                  "\"b\":{\"account\":\"\",\"_lastSync\":-1},\"blank\":{\"account\":\"\"},"
                  "\"c\":{\"account\":\"C\",\"_lastSync\":30}},\"_deleted_actual\":{\"z\":1}}"));
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (mode == "abandoned" && r.segments.value(0) == "list")
                return FakeSyncService::Reply{500, "down"};
            if (mode == "errors" && r.segments.value(0) == "update" && r.segments.value(3) == "a2")
                return FakeSyncService::Dropped();
            return std::nullopt;
        };
        // Counters that drifted away from the document.
        DataLayer::SetDataChangedLocallyCount(42);
        DataLayer::SetDataDeletedLocallyCount(17);
        int edited = 0; // the row detail shows the synced mark again on this
        DataLayer::PersistenceDocumentEditedRegister({&env, "edited", [&edited] { ++edited; }});
        Sync();
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(changed));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), int64_t(deleted));
        QStringList syncedNow;
        for (const char* id : {"a", "a2", "b", "blank", "c"})
            if (const Json::object* row = DataLayer::RowFind("actual", id); row && DataLayer::isDataSynced(*row))
                syncedNow << id;
        QCOMPARE(syncedNow.join(','), synced);
        QVERIFY(edited >= 1);
        DataLayer::PersistenceDocumentEditedRegisterUndo(&env, "edited");
        // What the sync got acknowledged does not wait on the service, also
        // when the sync did not get to ask for it again; a row written by
        // another device afterwards does.
        server.handler = nullptr;
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(DataLayer::DataAvailableCount(), int64_t(0));
        server.Put("actual", "other", Fixture::Object("{\"account\":\"O\"}"));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(DataLayer::DataAvailableCount(), int64_t(1));
        // One line names the changed row that is not sent for want of an
        // account (the blank row was never changed).
        const QStringList unsent = env.log.filter(" : Rows changed here are not sent, they have no account: ");
        QCOMPARE(unsent.size(), mode == "abandoned" ? 0 : 1);
        if (!unsent.isEmpty())
            QVERIFY(unsent[0].endsWith(": actual/b"));
    }

    // What neither the stamps nor the count shows: a device that sends
    // nothing while the service's counter goes back gets stamps below those
    // it listed past for the other device's changes; a row lost while the
    // service's deletion records keep its count up. Once a day the first
    // round lists every row from the start, which shows both.
    void dailyWholeListingFindsWhatStampsAndCountsHide_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("counter set back, unseen") << "counter";
        QTest::newRow("older row lost behind a deletion record") << "lost";
    }
    void dailyWholeListingFindsWhatStampsAndCountsHide()
    {
        QFETCH(QString, fault);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        Device b = MakeDevice("deviceB", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
        // Below the newest rows, which every sync asks for again.
        for (const char* id : {"s0", "s1", "s2", "s3", "s4"})
            Edit(a, id, "first");
        SyncOn(env, a); // 1001 .. 1005
        SyncOn(env, b);
        for (const char* id : {"s5", "s6", "s7", "s8", "s9"})
            Edit(a, id, "first");
        SyncOn(env, a); // 1006 .. 1010
        if (fault == "counter") {
            // A device that does not look (another program) writes under a
            // stamp given again, below the newest rows A asks for again.
            server.CounterBack(1006);
            server.Put("actual", "s2", Fixture::Object("{\"account\":\"ACC\",\"note\":\"B's edit\"}"));
        } else {
            SyncOn(env, b);
            DataLayer::PersistenceReplace(b.doc);
            DataLayer::PersistenceMarkAsDeleted("actual", "s4");
            Json::EraseStable(Quillmont::TopicItemsGet("actual"), "s4");
            b.doc = DataLayer::Persistence();
            SyncOn(env, b);
            QVERIFY(server.Drop("actual", "s1"));
        }
        SyncOn(env, a);
        // A whole day later, with a row changed here meanwhile.
        Edit(a, "s3", "A's change");
        WholeListingDue(a);
        SyncOn(env, a);
        // Listed whole, the version it was changed from is no news, also in
        // the fetch after the service was found gone back.
        QCOMPARE(a.log.filter(" : Row changed here and on the service").size(), 0);
        QCOMPARE(a.log.filter(" : Asking for every row, as once a day, to see what the service may have lost").size(),
                 1);
        // Listed whole; found gone back, everything is fetched once more.
        QCOMPARE(a.log.filter(" : Topic requested : actual, queuecount: 1, lastSync: -1").size(),
                 fault == "counter" ? 2 : 1);
        if (fault == "counter")
            QCOMPARE(a.log.filter(" : The sync service appears to have been reset or restored from an older state "
                                  "(row s2 of topic : actual is listed with the stamp 1006 in a version not held "
                                  "here, rows up to 1010 were listed before)")
                         .size(),
                     1);
        else
            QCOMPARE(a.log.filter(" : The sync service does not have 1 rows of topic : actual that this computer "
                                  "holds, they are sent again: s1")
                         .size(),
                     1);
        QCOMPARE(a.log.last().section(" : ", 1), QStringLiteral("Sync done"));
        QCOMPARE(Notes(a.doc), Notes(server.store));
        SyncOn(env, b);
        QCOMPARE(Notes(b.doc), Notes(server.store));
        QCOMPARE(Notes(server.store).size(), fault == "counter" ? 10 : 9);
        QVERIFY(Notes(server.store).contains("s3=A's change"));
        // The day starts again: the next sync asks from the topic's stamp.
        SyncOn(env, a);
        QCOMPARE(a.log.filter(" : Asking for every row").size(), 0);
        QVERIFY2(a.log.filter("???? ").isEmpty(), qPrintable(a.log.filter(QRegularExpression("^(?!----)")).join("\n   ")));
    }

    // Three devices edit, delete and sync in a random order while the
    // service is put back to earlier copies of its store, loses rows, or
    // sets its counter back. Once the service behaves again and each device
    // has listed every row from the start once more (as it does once a
    // day), twice over, every device holds what the service holds and a
    // further sync has nothing to say.
    void devicesConvergeWhateverTheServiceDid_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("seed");
        for (const char* faults : {"restored, rows lost", "counter set back", "all"})
            for (int seed : {3, 13})
                QTest::newRow(qPrintable(QString::fromLatin1(faults) + ", run " + QString::number(seed)))
                    << QString::fromLatin1(faults) << seed;
    }
    void devicesConvergeWhateverTheServiceDid()
    {
        QFETCH(QString, faults);
        QFETCH(int, seed);
        const bool restores = faults != "counter set back";
        const bool counterBack = faults != "restored, rows lost";
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        std::mt19937 rng{unsigned(seed)};
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        std::vector<Device> devices;
        for (const char* name : {"deviceA", "deviceB", "deviceC"})
            devices.push_back(MakeDevice(name, "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}"));
        std::optional<FakeSyncService::Copy> copy;
        int version = 0;
        for (int step = 0; step < 80; ++step) {
            Device& d = devices[size_t(pick(3))];
            const int what = pick(20);
            const std::string id = "r" + std::to_string(pick(8));
            if (what < 8) {
                Edit(d, id.c_str(), qPrintable("v" + QString::number(++version)));
            } else if (what < 9) {
                DataLayer::PersistenceReplace(d.doc);
                if (DataLayer::RowFind("actual", id)) {
                    DataLayer::PersistenceMarkAsDeleted("actual", QString::fromStdString(id));
                    Json::EraseStable(Quillmont::TopicItemsGet("actual"), id);
                }
                d.doc = DataLayer::Persistence();
            } else if (what < 16) {
                SyncOn(env, d);
            } else if (what == 16) {
                copy = server.Snapshot();
            } else if (what == 17 && copy && restores) {
                server.Restore(*copy);
            } else if (what == 18 && counterBack) {
                server.CounterBack(std::max<int64_t>(1, server.stamp - pick(6)));
            } else if (what == 19 && restores) {
                server.Drop("actual", QString::fromStdString(id));
            }
        }
        for (int day = 0; day < 2; ++day)
            for (Device& d : devices) {
                WholeListingDue(d);
                SyncOn(env, d);
            }
        for (Device& d : devices) {
            SyncOn(env, d);
            QVERIFY2(Notes(d.doc) == Notes(server.store),
                     qPrintable(Notes(d.doc).join(',') + " / " + Notes(server.store).join(',')));
            QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
            QCOMPARE(DataLayer::DataDeletedLocallyCount(), int64_t(0));
        }
        for (Device& d : devices) {
            SyncOn(env, d);
            QVERIFY2(d.log.filter("???? ").isEmpty(), qPrintable(d.log.join('\n')));
        }
    }

    void malformedListAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        const QString wrong = QStringLiteral(" wrong response: ");
        QTest::newRow("no topic") << QByteArray("{\"ok\":true,\"action\":\"list\",\"data\":{}}") << wrong;
        QTest::newRow("data not an object") << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":\"actual\","
                                                          "\"data\":[]}")
                                            << wrong;
        QTest::newRow("another topic") << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":\"_config\","
                                                     "\"data\":{\"realm\":{\"_lastSync\":1}}}")
                                       << wrong;
        // A number beyond a double makes the whole answer unreadable.
        QTest::newRow("infinite stamp") << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":\"actual\","
                                                      "\"data\":{\"x\":{\"account\":\"B\",\"_lastSync\":1e999}}}")
                                        << wrong;
        // Taking either copy would drop the other without a word.
        QTest::newRow("one id twice") << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":\"actual\",\"data\":{"
                                                    "\"x\":{\"account\":\"B\",\"_lastSync\":60},"
                                                    "\"x\":{\"account\":\"C\",\"_lastSync\":61}}}")
                                      << QStringLiteral(" wrong response, the key \"x\" is named twice: ");
    }
    void malformedListAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.handler = [&](const FakeSyncService::Request&) {
            return std::optional<FakeSyncService::Reply>({200, body});
        };
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"x\":{\"account\":\"A\",\"_lastSync\":3}},\"_config\":{\"realm\":\"R\"}}"));
        const Json::object before = DataLayer::Persistence();
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(env.Count(line), 1);
        QCOMPARE(env.Count("Sync abandoned, nothing sent"), 1);
        QVERIFY(DataLayer::Persistence() == before);
    }
};

QM_TEST_MAIN(TestSyncEngine)
#include "test_sync_engine.moc"
