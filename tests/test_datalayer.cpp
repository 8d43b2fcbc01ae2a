// Identifiers, change marks, counters, listeners and the dirty flag.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/AppState.h"
#include "data/DataLayer.h"

#include <QLocale>
#include <QRegularExpression>

using namespace DataLayer;

class TestDataLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Fixture::ResetCore(); }

    void idsHaveTheRowIdShape()
    {
        const QRegularExpression shape(QStringLiteral("^\\d{10}-\\d{16}-0\\d{4}$"));
        for (const QLocale& loc : {QLocale(QLocale::English), QLocale(QLocale::German)}) {
            QLocale::setDefault(loc); // "," as the decimal separator must not change the form
            for (int i = 0; i < 200; ++i) {
                const QString id = IdGenerate();
                QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            }
        }
        QLocale::setDefault(QLocale::c());
        // the realm has the same shape
        QVERIFY(shape.match(Json::ReadString(ConfigPrepare(), "realm")).hasMatch());
        QVERIFY(Json::ReadString(ConfigPrepare(), "realm") != Json::ReadString(ConfigPrepare(), "realm"));
    }

    void uniqueIdsAvoidKeysInUse()
    {
        Json::object container;
        for (int i = 0; i < 2000; ++i) {
            const QString id = IdGenerateUniqueIn(container);
            QVERIFY(container.find(Json::ToStd(id)) == container.end());
            container[Json::ToStd(id)] = i;
        }
        QCOMPARE(container.size(), std::size_t(2000));
    }

    void markAsChangedCountsOncePerRow()
    {
        PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"account":"A","amount":1},"b":{"account":"B","_lastSync":1700000000},)"
            R"("c":{"account":"C","_lastSync":-1},"n":{"amount":1}}})"));
        DataChangedLocallyDetect(); // a (never sent) and c
        QCOMPARE(DataChangedLocallyCount(), int64_t(2));
        int notified = 0;
        PersistenceDataChangedLocallyRegister({this, "counter", [&] { ++notified; }});

        // a row never sent counts from the start: its first mark does not
        // count it again
        PersistenceMarkAsChanged(*RowFind("actual", "a"));
        QCOMPARE(DataChangedLocallyCount(), int64_t(2));
        QCOMPARE(notified, 0);
        QCOMPARE(Json::ReadInt(*RowFind("actual", "a"), "_lastSync", 0), int64_t(-1));
        const double firstEdit = Json::ReadDouble(*RowFind("actual", "a"), "lastedit", 0);
        QVERIFY(firstEdit > 1.6e9);
        PersistenceMarkAsChanged(*RowFind("actual", "a"));
        QCOMPARE(DataChangedLocallyCount(), int64_t(2));
        QVERIFY(Json::ReadDouble(*RowFind("actual", "a"), "lastedit", 0) >= firstEdit);

        // a synced row: synced before, counted and not synced after
        QVERIFY(isDataSynced(*RowFind("actual", "b")));
        PersistenceMarkAsChanged(*RowFind("actual", "b"));
        QVERIFY(!isDataSynced(*RowFind("actual", "b")));
        QCOMPARE(DataChangedLocallyCount(), int64_t(3));
        QCOMPARE(notified, 1);
        QVERIFY(!isDataSynced(*RowFind("actual", "a")));

        // already -1: not counted again
        PersistenceMarkAsChanged(*RowFind("actual", "c"));
        QCOMPARE(DataChangedLocallyCount(), int64_t(3));

        // Without an account a row is never sent: changed, but not waiting.
        PersistenceMarkAsChanged(*RowFind("actual", "n"));
        QCOMPARE(DataChangedLocallyCount(), int64_t(3));
        QVERIFY(!isDataSynced(*RowFind("actual", "n")));
        // Its account filled in, it waits; cleared again, it no longer does.
        for (const char* account : {"Fees", ""}) {
            Json::object& n = *RowFind("actual", "n");
            const bool before = RowChangedLocally(n);
            n["account"] = account;
            PersistenceMarkAsChanged(n, before);
            QCOMPARE(DataChangedLocallyCount(), int64_t(*account ? 4 : 3));
        }

        // The running count and the recount never disagree, also for a row
        // of an older file that was never sent (counted from the start).
        PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"account":"Rent"},"b":{"account":"Fees","_lastSync":1700000000},"c":{}}})"));
        DataChangedLocallyDetect();
        QCOMPARE(DataChangedLocallyCount(), int64_t(1));
        auto agree = [] {
            const int64_t running = DataChangedLocallyCount();
            DataChangedLocallyDetect();
            return running == DataChangedLocallyCount();
        };
        for (const char* id : {"a", "b", "c", "a"}) {
            PersistenceMarkAsChanged(*RowFind("actual", id));
            QVERIFY2(agree(), id);
        }
        QCOMPARE(DataChangedLocallyCount(), int64_t(2)); // c has no account
        // A copy of a changed row carries its mark but is a row of its own:
        // the caller says it was not counted before.
        Json::object copy = *RowFind("actual", "a");
        PersistenceMarkAsChanged((Quillmont::TopicItemsGet("actual")["a2"] = std::move(copy)).as_object(), false);
        QVERIFY(agree());
        QCOMPARE(DataChangedLocallyCount(), int64_t(3));
        // A row never sent whose account is filled in counts once, when the
        // caller tells what held before the edit.
        Json::object& c = *RowFind("actual", "c");
        Json::EraseStable(c, "_lastSync");
        DataChangedLocallyDetect();
        const bool countedBefore = RowChangedLocally(c);
        c["account"] = "Fees";
        PersistenceMarkAsChanged(c, countedBefore);
        QVERIFY(agree());
        // A deleted row leaves the count it was in; an unchanged one leaves
        // it alone.
        PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"account":"Rent"},"b":{"_lastSync":1700000000},"c":{"_lastSync":-1}}})"));
        DataChangedLocallyDetect();
        for (const char* id : {"a", "b", "c"}) {
            PersistenceMarkAsDeleted("actual", id);
            Json::EraseStable(Quillmont::TopicItemsGet("actual"), id);
            QVERIFY2(agree(), id);
        }
        QCOMPARE(DataChangedLocallyCount(), int64_t(0));
        QCOMPARE(DataDeletedLocallyCount(), int64_t(3));
        QVERIFY(PersistenceDirty());
        QVERIFY(AppState::LastMainWindowRecord().saveButtonEnabled);
    }

    void deletionsGoToTheDeletedMap()
    {
        PersistenceReplace(Fixture::Object(R"({"order":{"x":{},"y":{}},"actual":{}})"));
        PersistenceMarkAsDeleted("order", "x");
        const Json::object* map = Json::FindObject(Persistence(), "_deleted_order");
        QVERIFY(map);
        QCOMPARE(Json::ReadDouble(*map, "x", 0), -1.0);
        QCOMPARE(DataDeletedLocallyCount(), int64_t(1));
        QVERIFY(PersistenceDirty());

        SetPersistenceLastSync(1700000123);
        PersistenceMarkAsDeleted("order", "y");
        PersistenceMarkAsDeleted("order", "y"); // an id already waiting counts once
        QCOMPARE(DataDeletedLocallyCount(), int64_t(2));
        QCOMPARE(Json::ReadDouble(*Json::FindObject(Persistence(), "_deleted_order"), "y", 0), 1700000123.0);

        DataChangedLocallyDetect(); // the recount agrees; blank rows are no change
        QCOMPARE(DataDeletedLocallyCount(), int64_t(2));
        QCOMPARE(DataChangedLocallyCount(), int64_t(0));
    }

    void recountFollowsTheTopicRule()
    {
        PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"account":"A"},"b":{"_lastSync":5},"c":{"_lastSync":"-1"},"d":7,)"
            R"("blank":{"account":"","amount":0}},)"
            R"("my_topic":{"z":{"account":"Z"}},"_lastSync":3,"_deleted_actual":{"q":1},)"
            R"("_deleted_ghost":{"p":1,"r":2}})"));
        DataChangedLocallyDetect();
        // a (never sent); c is changed but has no account, so it is never
        // sent and does not wait; a blank row never filled in is no change;
        // "my_topic" is no topic; d is no row
        QCOMPARE(DataChangedLocallyCount(), int64_t(1));
        QCOMPARE(DataDeletedLocallyCount(), int64_t(1)); // the ghost topic's map is not counted
    }

    void lastSyncOnlyGrows()
    {
        QCOMPARE(PersistenceLastSync(), -1.0);
        SetPersistenceLastSync(100);
        SetPersistenceLastSync(50);
        QCOMPARE(PersistenceLastSync(), 100.0);
        SetPersistenceLastSync(150);
        QCOMPARE(PersistenceLastSync(), 150.0);
    }

    void listenersRegisterAndUnregister()
    {
        QStringList calls;
        PersistenceDataChangedLocallyRegister({this, "a", [&] { calls << "a1"; }});
        PersistenceDataChangedLocallyRegister({this, "b", [&] { calls << "b"; }});
        PersistenceDataChangedLocallyRegister({this, "a", [&] { calls << "a2"; }});
        DataChangedLocallyNotify();
        QCOMPARE(calls, QStringList({"a1", "b", "a2"}));
        PersistenceDataChangedLocallyRegisterUndo(this, "a"); // the last equal one goes
        PersistenceDataChangedLocallyRegisterUndo(this, "nope");
        PersistenceDataChangedLocallyRegisterUndo(nullptr, "b"); // other owner: not equal
        calls.clear();
        DataChangedLocallyNotify();
        QCOMPARE(calls, QStringList({"a1", "b"}));
        QCOMPARE(DataChangedLocallyListenerCount(), 2);
    }

    void dirtyFlagReachesTheMainWindow()
    {
        int created = 0;
        bool shown = false;
        AppState::InstallMainWindowHooks({[&](bool v) { ++created; shown = v; }, {}, {}, {}});
        SetPersistenceDirty(true);
        QCOMPARE(created, 1);
        QVERIFY(shown);
        SetPersistenceDirty(false);
        QCOMPARE(created, 2);
        QVERIFY(!shown);
        AppState::InstallMainWindowHooks({});
    }

    void reachabilityLossEndsASync()
    {
        int statusCalls = 0;
        PersistenceSyncStatusRegister({this, "s", [&] { ++statusCalls; }});
        SetDataAvailableChecking(true);
        SetSyncStatusSyncing(true);
        statusCalls = 0;
        ReachableChanged(true);
        QVERIFY(SyncStatusSyncing());
        ReachableChanged(false);
        QVERIFY(!SyncStatusSyncing());
        QVERIFY(!DataAvailableChecking());
        QCOMPARE(statusCalls, 1);
    }
};

QM_TEST_MAIN(TestDataLayer)
#include "test_datalayer.moc"
