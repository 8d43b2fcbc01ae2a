// The service client: request forms, path safety, answers that fail or are
// malformed, reachability, time-outs, TLS and the API key.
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
#include <QSslConfiguration>

#include <cmath>

namespace {

// Each request's authorization header is compared with this key, and the log and the log file are
// searched for it to prove it never shows there.
const char* const kKey = Fixture::kSyncApiKey;

// Extends the base environment, whose `log` collects the lines written, by pointing the sync URL
// at the fake server, setting a realm, and registering one reachability listener for the whole
// test.
struct Env : Fixture::SyncEnvBase {
    // The value of each listener call, in call order. An answered request gives true even when the
    // answer is an error, as failedAndMalformedAnswers shows.
    QList<bool> reachable;
    // The problem each listener call found recorded.
    QList<int> problems;

    // The URL and realm are set before any test code runs, so every request goes to this server
    // and carries the realm that the expected paths in requestForms and
    // failedAnswerOfASyncRequestIsLoggedWithItsUrl contain.
    explicit Env(FakeSyncService& server) : SyncEnvBase(server)
    {
        SettingsManagement::SettingPut(SettingsManagement::kSyncUrlKey, Json::FromQString(server.BaseUrl()));
        DataLayer::SetRealm(QStringLiteral("1700000000-0000000000000001-00001"));
        // CurrentProblem is read inside the call, so `problems` holds what was known when
        // listeners were told. The checks that the problem is set before the notification rely on
        // this.
        Communications::ReachableRegister({this, "test", [this](bool r) {
                                               reachable << r;
                                               problems << int(Communications::CurrentProblem());
                                           }});
    }

    // Counts log lines that contain part, not occurrences: a line holding part twice adds one.
    int Count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : log)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

// Only status and body are set; hang, dripMs and noLength keep their member defaults, unlike the
// handlers in timeOut, dripFeedEndsAtTheDeadline and largeAnswerIsRefused.
FakeSyncService::Reply Answer(int status, const QByteArray& body) { return {status, body}; }

} // namespace

// Each test builds its own FakeSyncService and Env, so the listener and settings of one test do
// not carry into the next.
class TestSyncClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Waits for sync work to finish so that late answers of one test do not reach the next test's
    // listener or log.
    void cleanup() { Fixture::WaitForSyncIdle(); }

    void requestForms()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);

        // No stamp yet is "-1".
        Communications::Count(QStringLiteral("actual"), -1);
        // Requests go out asynchronously, so the count is awaited. The path is
        // /api/<action>/<realm>/<topic>/<stamp>, with -1 written as the segment "-1".
        QTRY_COMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].method, QByteArray("GET"));
        QCOMPARE(server.requests[0].rawPath, QByteArray("/api/count/1700000000-0000000000000001-00001/actual/-1"));
        QCOMPARE(server.requests[0].headers.value("authorization"), QByteArray(kKey));

        // The stamp 1234567.0 is sent with no decimal part, as stampSegment also checks.
        Communications::List(QStringLiteral("order"), 1234567.0);
        QTRY_COMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[1].rawPath,
                 QByteArray("/api/list/1700000000-0000000000000001-00001/order/1234567"));

        Json::object row = Fixture::Object("{\"account\":\"RENT\",\"amount\":12.5,\"_lastSync\":-1}");
        Communications::Update(QStringLiteral("budget"), QStringLiteral("r1"), row);
        QTRY_COMPARE(server.requests.size(), 3);
        const auto& up = server.requests[2];
        QCOMPARE(up.method, QByteArray("POST"));
        // segments are the decoded parts after "api", so the id is the fourth of them.
        QCOMPARE(up.segments, QStringList({"update", "1700000000-0000000000000001-00001", "budget", "r1"}));
        QCOMPARE(up.headers.value("content-type"), QByteArray("application/json"));
        auto body = Json::Parse(up.body.toStdString());
        QVERIFY(body && body->is_object());
        QVERIFY(body->as_object() == row);

        // Unlike Update, Delete is a POST with neither a body nor a content type.
        Communications::Delete(QStringLiteral("order"), QStringLiteral("r2"));
        QTRY_COMPARE(server.requests.size(), 4);
        const auto& del = server.requests[3];
        QCOMPARE(del.method, QByteArray("POST"));
        QCOMPARE(del.segments.value(3), QStringLiteral("r2"));
        QVERIFY(!del.headers.contains("content-type"));
        QVERIFY(del.body.isEmpty());

        // Four answered requests make four listener calls, none of them false.
        QTRY_COMPARE(env.reachable.size(), 4);
        QVERIFY(!env.reachable.contains(false));
        QVERIFY(Communications::Reachable());

        // Before a file is read the realm is the placeholder: nothing is sent.
        env.log.clear();
        // Both the "NOTDEFINED" placeholder and an empty realm stop a request before sending. Each
        // writes a line, and the server's count stays at four.
        DataLayer::SetRealm(QStringLiteral("NOTDEFINED"));
        Communications::Count(QStringLiteral("actual"), -1);
        DataLayer::SetRealm(QString());
        Communications::Delete(QStringLiteral("actual"), QStringLiteral("r2"));
        QTRY_COMPARE(env.log.size(), 2);
        QVERIFY(env.log[0].startsWith("???? ") && env.log[0].contains("request not sent, no data file"));
        QCOMPARE(server.requests.size(), 4);
    }

    // The key goes only over HTTPS or to this computer.
    void addressMayCarryKey_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://sync.example.com/api" << true;
        QTest::newRow("https upper case") << "HTTPS://sync.example.com/api" << true;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/api" << true;
        // Any 127.x.y.z address counts as loopback, not only 127.0.0.1.
        QTest::newRow("loopback net") << "http://127.200.3.4/api" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8080/api" << true;
        QTest::newRow("http name") << "http://sync.example.com/api" << false;
        // Refused although it names this computer, because the key would go in the clear to
        // wherever the name resolves.
        QTest::newRow("localhost by name") << "http://localhost:8080/api" << false;
        QTest::newRow("private address") << "http://192.168.1.10/api" << false;
        QTest::newRow("any address") << "http://0.0.0.0/api" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/api" << false;
        // An HTTPS address with no host is refused as well.
        QTest::newRow("no host") << "https:///api" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addressMayCarryKey()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(Communications::AddressMayCarryKey(url), allowed);
    }

    void plainHttpElsewhereIsRefusedBeforeConnecting()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        // The same server, named so that the key would travel in the clear
        // over whatever the name leads to.
        Communications::SetURL(QStringLiteral("http://localhost:%1/api").arg(server.serverPort()));
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{},\"order\":{}}"));
        for (int i = 0; i < 3; ++i) {
            DataLayer::PersistenceSyncCheckForAvailableStart();
            // Each check must end before the next one starts, since a running check is flagged by
            // DataAvailableChecking.
            QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        }
        // With nothing in flight and no request received, the refusal happened before any
        // connection was opened.
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QVERIFY(server.requests.isEmpty());
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::NotSecure);
        QCOMPARE(env.log.size(), 1); // once, not per request or per check
        QVERIFY(env.log[0].startsWith("???? ") && env.log[0].contains("the API key is not sent to it"));
        QVERIFY(!env.reachable.contains(true));
    }

    void stampSegment_data()
    {
        QTest::addColumn<double>("stamp");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << -1.0 << "-1";
        // Zero is a real stamp, unlike -1, and is written as "0".
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("large") << 1700000000123.0 << "1700000000123";
        // 12.4 is written without its fraction, as "12".
        QTest::newRow("fraction") << 12.4 << "12";
        // NaN is treated like having no stamp and gives "-1".
        QTest::newRow("nan") << std::nan("") << "-1";
    }
    void stampSegment()
    {
        QFETCH(double, stamp);
        QFETCH(QString, text);
        QCOMPARE(Communications::StampSegment(stamp), text);
    }

    void pathSegmentsFromTheFileCannotChangeThePath()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        // The realm, topic and id hold '/', '?', '#', a space, "%2F" and "../". Each must stay
        // inside its own segment.
        DataLayer::SetRealm(QStringLiteral("a/b?c=1#d"));
        Communications::Update(QStringLiteral("x y%2F"), QStringLiteral("../../r"), Json::object());
        QTRY_COMPARE(server.requests.size(), 1);
        const auto& r = server.requests[0];
        // Five slashes mean no character in the realm, topic or id was sent as a separator. For
        // example, "a/b" reached the server escaped, not as two segments.
        QCOMPARE(r.rawPath.count('/'), 5); // "", api, action, realm, topic, id
        QVERIFY(!r.rawPath.contains('?') && !r.rawPath.contains('#'));
        // Decoding gives back the exact strings, so "%2F" arrives literally and was not turned
        // into a slash.
        QCOMPARE(r.segments, QStringList({"update", "a/b?c=1#d", "x y%2F", "../../r"}));

        // Let the answer to the first request arrive (and log what it logs)
        // before the log is looked at again.
        QTRY_COMPARE(env.reachable.size(), 1);

        // A whole segment "." or ".." would still walk the path: not sent.
        env.log.clear();
        // Escaping cannot help a segment that is exactly "." or "..", so these two are refused
        // unsent: two lines, and the server still has one request.
        Communications::Delete(QStringLiteral("actual"), QStringLiteral(".."));
        Communications::Count(QStringLiteral("."), -1);
        QTRY_COMPARE(env.log.size(), 2);
        QVERIFY(env.log[0].startsWith("???? "));
        QVERIFY(env.log[0].contains("request not sent"));
        QCOMPARE(server.requests.size(), 1);
    }

    void failedAndMalformedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Each test trims this text and looks for it in the single log line of a failed
        // availability check.
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("500") << 500 << QByteArray("boom") << " error from server: 500 response: boom";
        // Only 200 counts as success: a 201 with a sound body is still a server error.
        QTest::newRow("201") << 201 << QByteArray("{\"ok\":true}") << " error from server: 201 response: ";
        QTest::newRow("empty object") << 200 << QByteArray("{}") << " wrong response: {}";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << " wrong response: <html>";
        QTest::newRow("array") << 200 << QByteArray("[1]") << " wrong response: [1]";
        // The answer must have a boolean "ok"; a string is malformed, while an explicit false is a
        // refusal.
        QTest::newRow("ok not boolean") << 200 << QByteArray("{\"ok\":\"yes\"}") << " wrong response: ";
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false}") << " refused by server: ";
        QTest::newRow("unknown action") << 200 << QByteArray("{\"ok\":true,\"action\":\"x\"}")
                                        << " wrong response: ";
        // The action must match the request: a list answer to the check's count is malformed.
        QTest::newRow("list answer to a count") << 200
                                                << QByteArray("{\"ok\":true,\"action\":\"list\",\"topic\":"
                                                              "\"actual\",\"data\":{}}")
                                                << " wrong response: ";
        // The count must be present, numeric, whole, non-negative and within range; text, -1, 1.5
        // and 1e300 are all rejected.
        QTest::newRow("count missing") << 200 << QByteArray("{\"ok\":true,\"action\":\"count\"}")
                                       << " wrong response: ";
        QTest::newRow("count not a number") << 200
                                            << QByteArray("{\"ok\":true,\"action\":\"count\",\"count\":{}}")
                                            << " wrong response: ";
        QTest::newRow("count as text") << 200 << QByteArray("{\"ok\":true,\"action\":\"count\",\"count\":\"3\"}")
                                       << " wrong response: ";
        QTest::newRow("count negative") << 200 << QByteArray("{\"ok\":true,\"action\":\"count\",\"count\":-1}")
                                        << " wrong response: ";
        QTest::newRow("count a fraction") << 200 << QByteArray("{\"ok\":true,\"action\":\"count\",\"count\":1.5}")
                                          << " wrong response: ";
        QTest::newRow("count huge") << 200 << QByteArray("{\"ok\":true,\"action\":\"count\",\"count\":1e300}")
                                    << " wrong response: ";
        // A 401 gets its own wording and the KeyRefused problem instead of BadAnswers.
        QTest::newRow("key refused") << 401 << QByteArray("{\"ok\":false}") << " error from server: 401 response: ";
    }
    void failedAndMalformedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, firstLine);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.handler = [&](const FakeSyncService::Request&) { return Answer(status, body); };
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{}}"));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        // The flag is set as the check starts, before any answer arrives.
        QVERIFY(DataLayer::DataAvailableChecking());
        // A failed or malformed answer still counts as reachable: exactly one true call.
        QTRY_COMPARE(env.reachable, QList<bool>({true}));
        // The check is over: the next one can start.
        QVERIFY(!DataLayer::DataAvailableChecking());
        // A failed check leaves nothing queued.
        QCOMPARE(DataLayer::CommunicationQueueCount(), 0);
        // The availability check says it once, with what the service answered.
        QCOMPARE(env.log.size(), 1);
        // Only status 401 selects the refused-key wording and problem; every other row is
        // BadAnswers.
        const bool keyRefused = status == 401;
        QVERIFY2(env.log[0].startsWith("???? ")
                     && env.log[0].contains(keyRefused ? " : Sync not available: the service refused the API key ("
                                                       : " : Sync service answers with errors (")
                     && env.log[0].contains(firstLine.trimmed()),
                 qPrintable(env.log[0]));
        const Communications::Problem problem =
            keyRefused ? Communications::Problem::KeyRefused : Communications::Problem::BadAnswers;
        QCOMPARE(Communications::CurrentProblem(), problem);
        // The listeners hear of the answer with its problem already known.
        QCOMPARE(env.problems, QList<int>({int(problem)}));
        // Nothing is counted from a rejected answer.
        QCOMPARE(DataLayer::DataAvailableCount(), 0);
        // A second check with the same bad answer calls the listener again but adds no line: the
        // problem is said once until it changes.
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(env.reachable.size(), 2);
        QCOMPARE(env.log.size(), 1);

        // A sound answer ends it with one line.
        server.handler = nullptr;
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(env.reachable.size(), 3);
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::None);
        QCOMPARE(env.problems.last(), int(Communications::Problem::None));
        QCOMPARE(env.log.size(), 2);
        QVERIFY(env.log[1].startsWith("==== ") && env.log[1].endsWith(" : Sync service available again"));
    }

    // A request of a sync the user started logs each failed answer in full.
    void failedAnswerOfASyncRequestIsLoggedWithItsUrl()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.handler = [](const FakeSyncService::Request&) { return Answer(500, "boom"); };
        Communications::List(QStringLiteral("actual"), -1);
        QTRY_COMPARE(env.reachable.size(), 1);
        // The text is in two lines, one naming the problem and one reporting the answer, while the
        // URL with its realm, topic and stamp shows once.
        QCOMPARE(env.Count("error from server: 500 response: boom"), 2); // the problem line and the answer's
        QCOMPARE(env.Count(" for url: " + server.BaseUrl() + "/list/1700000000-0000000000000001-00001/actual/-1"), 1);
    }

    // No service set: the built-in address is a placeholder. The check, a
    // sync and a request made all the same send nothing (no name is looked
    // up), and no line says that the service cannot be reached.
    void nothingIsSentWithoutAService()
    {
        // The server is never started, and only the base environment is used, so no URL is pointed
        // at it and no listener is registered.
        FakeSyncService server;
        Fixture::SyncEnvBase env(server);
        // An empty URL makes the client fall back to its default address, the placeholder.
        Communications::SetURL(QString());
        QCOMPARE(Communications::URL(), Communications::DefaultURL());
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{},\"order\":{}}"));
        DataLayer::SetRealm(QStringLiteral("1700000000-0000000000000001-00001"));
        DataLayer::SetDataAvailableChecking(false);

        DataLayer::PersistenceSyncCheckForAvailableStart();
        // No QTRY here: nothing may be in flight even right after the start.
        QCOMPARE(Communications::ConnectionsInFlight(), 0);
        QVERIFY(!DataLayer::DataAvailableChecking());

        DataLayer::PersistenceSyncDownStart();
        QCOMPARE(Communications::ConnectionsInFlight(), 0);
        QVERIFY(!DataLayer::SyncStatusSyncing());
        // A sync started without a service ends at once with exactly one line, and the status
        // never shows syncing.
        QCOMPARE(env.log.filter(" : Sync not started, no sync service is set").size(), 1);

        Communications::Count(QStringLiteral("actual"), -1);
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QCOMPARE(env.log.filter(" request not sent, no sync service is set, for topic : actual").size(), 1);
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::None);
        // With no service set there is no problem either, so nothing says it cannot be reached.
        QVERIFY2(env.log.filter("cannot be reached").isEmpty(), qPrintable(env.log.join('\n')));
    }

    void connectionRefusedMakesTheServiceUnreachable()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        // The port stays the same but connections are now refused.
        server.close(); // nobody listens on the port any more
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{},\"order\":{}}"));
        DataLayer::SetDataAvailableChecking(false);
        DataLayer::PersistenceSyncCheckForAvailableStart();
        // With this two-topic document each check makes two listener calls; the one-topic tests
        // get one per check.
        QTRY_COMPARE(env.reachable.size(), 2);
        QCOMPARE(env.reachable, QList<bool>({false, false}));
        QVERIFY(!Communications::Reachable());
        QVERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::Unreachable);
        // One line when the service goes away, none for the next checks.
        QCOMPARE(env.log.size(), 1);
        QVERIFY(env.log[0].startsWith("???? ") && env.log[0].contains(" : Sync not available: the service cannot be reached"));
        // Further failed checks add calls but no lines.
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(env.reachable.size(), 4);
        QCOMPARE(env.log.size(), 1);

        // Back on the same port: one line again.
        QVERIFY(server.listen(QHostAddress::LocalHost, QUrl(Communications::URL()).port()));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(env.reachable.size(), 6);
        QCOMPARE(env.reachable.mid(4), QList<bool>({true, true}));
        // Reachable again, and no problem left when the listeners hear it.
        QCOMPARE(env.problems.mid(4), QList<int>({int(Communications::Problem::None), int(Communications::Problem::None)}));
        // Every call before the server came back carried Unreachable.
        QCOMPARE(env.problems.mid(0, 4), QList<int>(4, int(Communications::Problem::Unreachable)));
        QCOMPARE(env.log.size(), 2);
        QVERIFY(env.log[1].endsWith(" : Sync service available again"));

        // A refused key is a state of its own, said once.
        server.apiKey = "another key";
        for (int i = 0; i < 2; ++i) {
            DataLayer::PersistenceSyncCheckForAvailableStart();
            QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        }
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::KeyRefused);
        QCOMPARE(env.log.size(), 3);
        QVERIFY(env.log[2].contains(" : Sync not available: the service refused the API key"));
        // The refused key is never written into the log.
        QVERIFY(!env.log.join('\n').contains(kKey));
    }

    void reachableListeners()
    {
        FakeSyncService server;
        Env env(server);
        QStringList calls;
        int ownerA = 0, ownerB = 0;
        // Each listener keeps its name by value and appends to calls by reference, recording "+"
        // or "-" for the state it hears.
        auto make = [&calls](const void* owner, const QString& name) {
            return Communications::ReachableListener{owner, name, [&calls, name](bool r) {
                                                         calls << name + (r ? "+" : "-");
                                                     }};
        };
        Communications::ReachableRegister(make(&ownerA, "a"));
        Communications::ReachableRegister(make(&ownerB, "b"));
        // Registering the same owner and name twice keeps both: the third registration is called
        // too.
        Communications::ReachableRegister(make(&ownerA, "a"));
        // A listener with no function is kept but skipped when listeners are notified.
        Communications::ReachableRegister({&ownerB, "empty", {}}); // passed over
        Communications::ReachableNotify(false);
        QCOMPARE(calls, QStringList({"a-", "b-", "a-"}));
        // The Env listener is called as well, once, and is counted apart from calls.
        QCOMPARE(env.reachable, QList<bool>({false}));

        calls.clear();
        // Undo matches both owner and name: a wrong name or a wrong owner removes nothing.
        Communications::ReachableRegisterUndo(&ownerA, "never"); // unchanged
        Communications::ReachableRegisterUndo(&ownerB, "a");     // another owner: unchanged
        // Each undo removes one matching registration, so one "a" is left.
        Communications::ReachableRegisterUndo(&ownerA, "a");     // one of the two
        Communications::ReachableNotify(true);
        QCOMPARE(calls, QStringList({"a+", "b+"}));
        // After these undos only the Env listener remains, so calls stays empty.
        Communications::ReachableRegisterUndo(&ownerA, "a");
        Communications::ReachableRegisterUndo(&ownerB, "b");
        Communications::ReachableRegisterUndo(&ownerB, "empty");
        calls.clear();
        Communications::ReachableNotify(true);
        QVERIFY(calls.isEmpty());
    }

    void timeOut()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        // The server never answers; with the deadline set to 200 ms, the request ends as a
        // time-out and the listener hears false.
        server.handler = [](const FakeSyncService::Request&) {
            FakeSyncService::Reply r;
            r.hang = true;
            return std::optional<FakeSyncService::Reply>(r);
        };
        Communications::SetRequestTimeoutForTests(200);
        Communications::Count(QStringLiteral("actual"), -1);
        QTRY_COMPARE(env.reachable, QList<bool>({false}));
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::TimeOut);
    }

    // The deadline counts from sending: an answer that keeps dripping ends.
    void dripFeedEndsAtTheDeadline()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        server.handler = [](const FakeSyncService::Request&) {
            // The 4000 padding spaces keep bytes arriving every 20 ms. Since the 300 ms deadline
            // counts from sending, the steady arrival does not keep the request alive.
            FakeSyncService::Reply r{200, "{\"ok\":true,\"action\":\"count\",\"count\":1}" + QByteArray(4000, ' ')};
            r.dripMs = 20;
            return std::optional<FakeSyncService::Reply>(r);
        };
        Communications::SetRequestTimeoutForTests(300);
        DataLayer::PersistenceReplace(Fixture::Object("{\"actual\":{}}"));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(env.reachable, QList<bool>({false}));
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::TimeOut);
        QVERIFY(!DataLayer::DataAvailableChecking());
        // Nothing is counted from the cut-off answer.
        QCOMPARE(DataLayer::DataAvailableCount(), 0);
    }

    void largeAnswerIsRefused_data()
    {
        QTest::addColumn<bool>("declared");
        QTest::newRow("length declared") << true;
        QTest::newRow("length not declared") << false;
    }
    void largeAnswerIsRefused()
    {
        QFETCH(bool, declared);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        // The 64 KiB padding far exceeds the 4096-byte cap, sent once with a declared length and
        // once without.
        server.handler = [declared](const FakeSyncService::Request&) {
            FakeSyncService::Reply r{200, "{\"ok\":true,\"action\":\"list\",\"topic\":\"actual\",\"data\":{},\"pad\":\""
                                              + QByteArray(64 * 1024, 'x') + "\"}"};
            r.noLength = !declared;
            return std::optional<FakeSyncService::Reply>(r);
        };
        Communications::SetAnswerCapForTests(4096);
        Communications::List(QStringLiteral("actual"), -1);
        // The answer did arrive, so the service is reachable, but it is refused as a bad answer.
        QTRY_COMPARE(env.reachable, QList<bool>({true}));
        // Reset right after the answer so the small cap does not outlive this test.
        Communications::SetAnswerCapForTests(0);
        // Two lines name the limit: one for the problem and one for the answer.
        QCOMPARE(env.Count("answer refused, larger than 4096 bytes: "), 2); // the problem line and the answer's
        QCOMPARE(Communications::CurrentProblem(), Communications::Problem::BadAnswers);
    }

    void tlsIsVerified()
    {
        // true makes the fake server speak TLS with its test certificate.
        FakeSyncService server(true);
        QVERIFY(server.Start());
        Env env(server);
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();

        // Not trusted: no answer, the service is unreachable. (Another
        // server: connections are kept per address.)
        {
            FakeSyncService untrusted(true);
            QVERIFY(untrusted.Start());
            Communications::SetURL(untrusted.BaseUrl());
            Communications::Count(QStringLiteral("actual"), -1);
            QTRY_COMPARE(env.reachable, QList<bool>({false}));
            // The certificate was rejected before any request was read, and the problem is
            // Certificate rather than Unreachable.
            QVERIFY(untrusted.requests.isEmpty());
            QCOMPARE(Communications::CurrentProblem(), Communications::Problem::Certificate);
            env.reachable.clear();
            Communications::SetURL(server.BaseUrl());
        }

        QSslConfiguration trusted = original;
        trusted.setCaCertificates(original.caCertificates() + FakeSyncService::TestCertificates());
        QSslConfiguration::setDefaultConfiguration(trusted);
        Communications::Count(QStringLiteral("actual"), -1);
        QTRY_COMPARE(env.reachable, QList<bool>({true}));
        QCOMPARE(server.requests.size(), 1);
        // Over verified TLS the API key is sent.
        QCOMPARE(server.requests[0].headers.value("authorization"), QByteArray(kKey));
        QSslConfiguration::setDefaultConfiguration(original);
    }

    void apiKeyIsNeverLogged()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        // A service that echoes what it was sent, key included.
        server.handler = [](const FakeSyncService::Request& r) {
            // The answer body carries the key back, so masking must hold for text coming from the
            // service as well.
            return Answer(500, "bad key " + r.headers.value("authorization"));
        };
        // A document with one row and a file path, so a sync down can start and log the failed
        // answer.
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r1\":{\"account\":\"RENT\",\"_lastSync\":-1}},\"_lastSync\":5}"));
        DataLayer::SetPersistenceFolderItem(QDir(TestEnv::Documents()).filePath(QStringLiteral("key.json")));
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        // The echoed key is masked with asterisks.
        QVERIFY(env.log.join('\n').contains("bad key ********"));
        QVERIFY(!env.log.join('\n').contains(kKey));
        // The log file on disk does not hold the key either.
        QVERIFY(!Fixture::ReadFile(Utils::LogFilePath()).contains(kKey));
    }
};

QM_TEST_MAIN(TestSyncClient)
#include "test_sync_client.moc"
