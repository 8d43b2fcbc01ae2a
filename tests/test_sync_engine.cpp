// The sync engine against the test service: availability count, sync down,
// sync up, and what a failure leaves behind.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QDir>

namespace {

struct Env : Fixture::SyncEnvBase {
    QStringList refreshed;
    int available = 0;
    int statusCalls = 0;

    explicit Env(FakeSyncService& server) : SyncEnvBase(server)
    {
        SyncEngine::SetHooks({{}, [this](const QString& t) { refreshed << t; }});
        Communications::SetURL(server.BaseUrl());
        Communications::SetRequestTimeoutForTests(3000);
        Communications::SetRealm(QStringLiteral("realm1"));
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

Json::object FileDocument(const QString& path)
{
    auto v = Json::Parse(Fixture::ReadFile(path).toStdString());
    return v && v->is_object() ? v->as_object() : Json::object();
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
            "{\"actual\":{\"r1\":{\"account\":\"A\",\"note\":\"local\",\"localonly\":1,\"_lastSync\":-1},"
            "\"r3\":{\"account\":\"C\",\"_lastSync\":40}},"
            "\"order\":{\"o1\":{\"account\":\"O\",\"_lastSync\":41}},\"_deleted_order\":{},"
            "\"_lastSync\":50}"));
        server.stamp = 60;
        server.Put("actual", "r1", Fixture::Object("{\"account\":\"A\",\"note\":\"remote\"}")); // 61
        server.Put("actual", "r2", Fixture::Object("{\"account\":\"B\"}"));                     // 62
        server.PutDeleted("actual", "r3");                                                       // 63
        server.PutDeleted("order", "gone");                                                      // 64
        Json::object old = Fixture::Object("{\"account\":\"X\"}");
        old["_lastSync"] = 45; // older than the document's stamp: not sent again
        server.store["order"].as_object()["o2"] = old;

        DataLayer::PersistenceSyncDownStart();
        QVERIFY(DataLayer::SyncStatusSyncing());
        const double syncTime = double(DataLayer::PersistenceSyncTime().toMSecsSinceEpoch()) / 1000.0;
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());

        QCOMPARE(env.log.value(0).mid(5).section(" : ", 1), QStringLiteral("Sync Started"));
        QVERIFY(env.log.value(1).startsWith(">>>> ") && env.log.value(1).endsWith(
                    " : Topic requested : actual, queuecount: 1, lastSync: 50"));
        QVERIFY(env.log.value(2).endsWith(" : Topic requested : order, queuecount: 2, lastSync: 50"));
        QCOMPARE(env.Count(": Waiting for queue: 1"), 1);
        QCOMPARE(env.Count(": Running PersistenceSyncUpStart"), 1);
        QCOMPARE(env.Count(" : Row updated for topic : actual, id: r1 | "), 1);
        QCOMPARE(env.Count(" : Row removed from topic : actual, id: r3"), 1);
        QCOMPARE(env.Count("gone"), 0);
        QCOMPARE(env.Count(" : LastSync : "), 4);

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
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadDouble(FileDocument(file), "_lastSync", 0), 64.0);
        QCOMPARE(DataLayer::DataAvailableCount(), 0);
    }

    void removalOfAnUnknownRowStillReachesTheFile()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        const QString file = DataFile();
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r1\":{\"account\":\"A\",\"_lastSync\":40}},\"order\":{},\"_lastSync\":50}"));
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
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 0);
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), 0);
        QCOMPARE(DataLayer::PersistenceLastSync(), double(server.stamp));

        // The end of the sync saved the acknowledged marks.
        const Json::object saved = FileDocument(file);
        QCOMPARE(Json::ReadInt(*Json::FindObject(*Json::FindObject(saved, "budget"), "d"), "_lastSync", 0),
                 Json::ReadInt(d, "_lastSync", 0));
        QVERIFY(Json::FindObject(saved, "_deleted_order")->empty());
        QVERIFY(Json::FindObject(*Json::FindObject(server.store, "order"), "y")->contains("_deleted"));

        // A second sync has nothing to send: counters and file stay.
        env.log.clear();
        DataLayer::SetDataChangedLocallyCount(1); // a row without account stays counted
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(env.Count(">>>> "), 1); // the list request of "budget" alone
        QCOMPARE(env.Count(" : Sync done"), 1);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), 1);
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
        server.Put("actual", "r1", Fixture::Object("{\"account\":\"A\"}"));
        server.handler = [](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(2) == "order")
                return FakeSyncService::Reply{500, "down"};
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(server.requests.size(), 2);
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
            if (r.segments.value(3) == "b" || r.segments.value(3) == "z") {
                FakeSyncService::Reply drop;
                drop.drop = true;
                return drop;
            }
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

    void malformedListAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no topic") << QByteArray("{\"ok\":true,\"action\":\"list\",\"data\":{}}");
        QTest::newRow("data not an object") << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":\"actual\","
                                                          "\"data\":[]}");
        QTest::newRow("another topic") << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":\"_config\","
                                                     "\"data\":{\"realm\":{\"_lastSync\":1}}}");
    }
    void malformedListAnswers()
    {
        QFETCH(QByteArray, body);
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
        QTRY_COMPARE(env.Count(" wrong response: "), 1);
        QVERIFY(DataLayer::Persistence() == before);
    }
};

QM_TEST_MAIN(TestSyncEngine)
#include "test_sync_engine.moc"
