// The tests' own synchronisation service: a client that goes away while its
// answer is being made, delayed or held back never leaves the service
// touching its connection, and the service goes on answering others; a
// write held back is stored when the test releases it. The same for the
// service run as a program of its own (qm_fake_sync_service), as the
// README offers it for trying the sync by hand.
#include "TestMain.h"

#include "FakeSyncService.h"

#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>

#include <memory>

namespace {

const QByteArray kKey = "1234567890-1234567890123456-12345";

// The bound of a wait that is not a QTRY_*: as generous, it ends as soon as
// what it waits for is there.
constexpr int kWaitMs = QM_TRY_TIMEOUT_MS;

QByteArray ListRequest()
{
    return "GET /api/list/realm1/actual/-1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + kKey + "\r\n\r\n";
}

QByteArray UpdateRequest(const QByteArray& id, const QByteArray& note)
{
    const QByteArray body = "{\"note\":\"" + note + "\"}";
    return "POST /api/update/realm1/actual/" + id + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + kKey
           + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
           + body;
}

// A client of the service on a plain socket: it sends one request and keeps
// what comes back.
struct Client {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;

    Client(quint16 port, const QByteArray& request)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
    }
    // The whole answer arrived and the service closed the connection.
    bool Answered() const { return closed && received.startsWith("HTTP/1.1 "); }
    QByteArray Body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
};

// The service's end of the one connection it has (null when none or more).
QPointer<QTcpSocket> ServiceSide(const FakeSyncService& server)
{
    const QList<QTcpSocket*> sockets = server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
    return sockets.size() == 1 ? QPointer<QTcpSocket>(sockets[0]) : QPointer<QTcpSocket>();
}

// The client goes away, until the service has seen its end of the
// connection closed (deleted, once the service is done with it, or closed
// while the service still reads the request on it).
bool LeaveAndWaitUntilGone(Client& client, QPointer<QTcpSocket> serviceSide)
{
    client.socket.abort();
    return QTest::qWaitFor(
        [&] { return serviceSide.isNull() || serviceSide->state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
}

QString Note(const FakeSyncService& server, const char* id)
{
    const Json::object* rows = Json::FindObject(server.store, "actual");
    const Json::object* row = rows ? Json::FindObject(*rows, id) : nullptr;
    return row ? Json::ReadString(*row, "note") : QStringLiteral("(none)");
}

// The service still answers: a new client gets the built-in answer.
void StillAnswers(FakeSyncService& server)
{
    server.handler = nullptr;
    Client other(server.serverPort(), ListRequest());
    QTRY_VERIFY(other.Answered());
    QVERIFY2(other.received.startsWith("HTTP/1.1 200 OK\r\n"), other.received.constData());
    QVERIFY2(other.Body().startsWith("{\"ok\":true,\"action\":\"list\""), other.received.constData());
}

} // namespace

class TestFakeSyncService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The handler runs an event loop (as a test's handler may: a dialog, a
    // wait), and the client goes away in it: whatever the handler answers,
    // nothing is sent on the connection that is gone. A write is stored all
    // the same, when the answer would have been made.
    void clientGoneWhileTheHandlerRuns_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("stored");            // r1's note once the request is handled
        QTest::addColumn<QString>("storedWhenReleased"); // after ReleaseHeld() (and the delay)
        QTest::newRow("the built-in answer") << "built-in" << "gone" << "gone";
        QTest::newRow("an answer now") << "now" << "(none)" << "(none)";
        QTest::newRow("the connection dropped") << "dropped" << "(none)" << "(none)";
        QTest::newRow("no answer ever") << "hung" << "(none)" << "(none)";
        QTest::newRow("an answer dripping") << "dripped" << "(none)" << "(none)";
        QTest::newRow("an answer delayed") << "delayed" << "(none)" << "(none)";
        QTest::newRow("a write stored late") << "late" << "(none)" << "gone";
        QTest::newRow("an answer held") << "held" << "(none)" << "(none)";
        QTest::newRow("a write held") << "held store" << "(none)" << "gone";
    }
    void clientGoneWhileTheHandlerRuns()
    {
        QFETCH(QString, reply);
        QFETCH(QString, stored);
        QFETCH(QString, storedWhenReleased);
        FakeSyncService server;
        QVERIFY(server.Start());
        Client client(server.serverPort(), UpdateRequest("r1", "gone"));
        bool left = false;
        bool due = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            left = LeaveAndWaitUntilGone(client, ServiceSide(server));
            FakeSyncService::Reply answer{200, "{\"ok\":true}"};
            if (reply == "built-in")
                return std::nullopt;
            if (reply == "dropped")
                return FakeSyncService::Dropped();
            if (reply == "hung")
                answer.hang = true;
            if (reply == "dripped")
                answer.dripMs = 1;
            if (reply == "delayed") {
                answer.delayMs = 1;
                answer.later = [&due] {
                    due = true;
                    return FakeSyncService::Reply{200, "{\"ok\":true}"};
                };
            }
            if (reply == "late")
                return server.Late(r, 1);
            if (reply == "held")
                answer.hold = true;
            if (reply == "held store")
                answer = server.HeldStore(r);
            return answer;
        };
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(left);
        // The service's end of the connection goes once the handler is done.
        QTRY_VERIFY(server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly).isEmpty());
        QCOMPARE(Note(server, "r1"), stored);
        QCOMPARE(server.HeldCount(), reply == "held store" ? 1 : 0);
        if (reply == "delayed")
            QTRY_VERIFY(due);
        if (reply == "late")
            QTRY_COMPARE(Note(server, "r1"), storedWhenReleased);
        server.ReleaseHeld();
        QCOMPARE(server.HeldCount(), 0);
        QCOMPARE(Note(server, "r1"), storedWhenReleased);
        QVERIFY(client.received.isEmpty());
        StillAnswers(server);
    }

    // The client goes away while its answer waits: held back, delayed,
    // going out a byte at a time, or while the answer held back is being
    // made (a later that runs an event loop). Nothing is sent on the
    // connection that is gone; a write held back is stored when released.
    void clientGoneWhileItsAnswerWaits_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("storedWhenReleased");
        QTest::newRow("an answer held") << "held" << "(none)";
        QTest::newRow("a write held") << "held store" << "gone";
        QTest::newRow("an answer delayed") << "delayed" << "(none)";
        QTest::newRow("a write stored late") << "late" << "gone";
        QTest::newRow("an answer dripping") << "dripped" << "(none)";
        QTest::newRow("gone while the held answer is made") << "held, made late" << "gone";
        QTest::newRow("gone while the delayed answer is made") << "delayed, made late" << "gone";
    }
    void clientGoneWhileItsAnswerWaits()
    {
        QFETCH(QString, reply);
        QFETCH(QString, storedWhenReleased);
        FakeSyncService server;
        QVERIFY(server.Start());
        Client client(server.serverPort(), UpdateRequest("r1", "gone"));
        bool due = false;
        bool leftWhileMade = false;
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            FakeSyncService::Reply answer{200, "{\"ok\":true}"};
            if (reply == "held")
                answer.hold = true;
            if (reply == "held store")
                answer = server.HeldStore(r);
            if (reply == "delayed" || reply == "late") {
                // Long enough for the client to be gone first on any machine
                // this runs on; if not, the answer only reaches it.
                answer.delayMs = 1000;
                answer.later = [&server, r, late = reply == "late", &due] {
                    due = true;
                    return late ? server.Serve(r) : FakeSyncService::Reply{200, "{\"ok\":true}"};
                };
            }
            if (reply == "dripped") {
                answer.body = QByteArray(100000, ' ');
                answer.dripMs = 1;
            }
            if (reply.endsWith("made late")) {
                const QPointer<QTcpSocket> serviceSide = ServiceSide(server);
                if (reply.startsWith("held"))
                    answer.hold = true;
                else
                    answer.delayMs = 1;
                answer.later = [&, serviceSide, r] {
                    leftWhileMade = LeaveAndWaitUntilGone(client, serviceSide);
                    due = true;
                    return server.Serve(r);
                };
            }
            return answer;
        };
        QTRY_COMPARE(server.requests.size(), 1);
        if (reply == "dripped")
            QTRY_VERIFY(client.received.startsWith("HTTP/1.1 200 OK\r\n"));
        if (!reply.endsWith("made late")) {
            QVERIFY(LeaveAndWaitUntilGone(client, ServiceSide(server)));
            QCOMPARE(server.HeldCount(), reply == "held store" ? 1 : 0);
        }
        if (reply.startsWith("held"))
            server.ReleaseHeld();
        if (reply.startsWith("delayed") || reply.endsWith("made late") || reply == "late")
            QTRY_VERIFY(due);
        if (reply.endsWith("made late"))
            QVERIFY(leftWhileMade);
        QCOMPARE(server.HeldCount(), 0);
        QCOMPARE(Note(server, "r1"), storedWhenReleased);
        if (reply != "dripped")
            QVERIFY(client.received.isEmpty());
        StillAnswers(server);
    }

    // A write held back lands when the test releases it, after the writes
    // that came later, and the client that still waits gets its answer then.
    void heldStoreLandsWhenReleased()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        server.handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(3) == "r1" && server.HeldCount() == 0 && Note(server, "r1") == "(none)")
                return server.HeldStore(r);
            return std::nullopt;
        };
        Client first(server.serverPort(), UpdateRequest("r1", "first"));
        QTRY_COMPARE(server.HeldCount(), 1);
        Client second(server.serverPort(), UpdateRequest("r1", "second"));
        QTRY_VERIFY(second.Answered());
        QCOMPARE(Note(server, "r1"), QStringLiteral("second"));
        QVERIFY(first.received.isEmpty());
        const int64_t before = server.stamp;

        server.ReleaseHeld();
        QCOMPARE(Note(server, "r1"), QStringLiteral("first"));
        QCOMPARE(server.stamp, before + 1);
        QCOMPARE(server.HeldCount(), 0);
        QTRY_VERIFY(first.Answered());
        QVERIFY2(first.Body().contains("\"_lastSync\":" + QByteArray::number(qint64(before + 1))),
                 first.received.constData());
    }

    // The program of its own: a client that goes away while its answer is
    // delayed (--delay), or while its update waits to be stored
    // (--delay-updates), leaves it running and answering; the update is
    // stored all the same.
    void standAloneServiceOutlivesAClientGone_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("printed"); // the line it prints when it has the request
        QTest::newRow("--delay, a listing")
            << "--delay" << ListRequest() << QByteArray("GET /api/list/realm1/actual/-1 -> 200");
        QTest::newRow("--delay, an update")
            << "--delay" << UpdateRequest("r1", "gone") << QByteArray("POST /api/update/realm1/actual/r1 -> 200");
        QTest::newRow("--delay-updates")
            << "--delay-updates" << UpdateRequest("r1", "gone")
            << QByteArray("POST /api/update/realm1/actual/r1 held 1000 ms");
    }
    void standAloneServiceOutlivesAClientGone()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, printed);
        QProcess service;
        QByteArray out;
        QObject::connect(&service, &QProcess::readyReadStandardOutput, [&] { out += service.readAllStandardOutput(); });
        service.setProcessChannelMode(QProcess::SeparateChannels);
        service.start(QStringLiteral(QM_FAKE_SYNC_SERVICE),
                      {"--port", "0", "--key", QString::fromLatin1(kKey), option, "1000"});
        QVERIFY2(service.waitForStarted(kWaitMs), qPrintable(service.errorString()));
        const auto stop = qScopeGuard([&service] {
            service.kill();
            service.waitForFinished(kWaitMs);
        });
        QTRY_VERIFY(out.contains('\n') || service.state() != QProcess::Running);
        const QUrl base(QString::fromLatin1(out.left(out.indexOf('\n')).trimmed()));
        QVERIFY2(base.port() > 0, out.constData());
        const auto port = quint16(base.port());
        auto said = [&] { return out + "\n" + service.readAllStandardError(); };

        // A listing as another client asks for it (empty when the program
        // is gone or does not answer).
        auto listing = [&] {
            Client other(port, ListRequest());
            (void)QTest::qWaitFor([&] { return other.Answered() || service.state() != QProcess::Running; }, kWaitMs);
            return other.Answered() ? other.received : QByteArray();
        };

        // The client goes away once the service has its request.
        {
            Client client(port, request);
            QTRY_VERIFY2(out.contains(printed) || service.state() != QProcess::Running,
                                      said().constData());
            client.socket.abort();
        }
        // Another one is answered (after the delay): by then the answer of
        // the first was due.
        QVERIFY2(listing().startsWith("HTTP/1.1 200 OK\r\n"), said().constData());
        // The update is stored all the same (with --delay-updates, once its
        // time has come).
        if (request.startsWith("POST"))
            QTRY_VERIFY2(listing().contains("\"r1\":{\"note\":\"gone\""), said().constData());
        QVERIFY2(listing().startsWith("HTTP/1.1 200 OK\r\n"), said().constData());
        QCOMPARE(service.state(), QProcess::Running);
        const QByteArray errors = service.readAllStandardError();
        QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
    }
};

QM_TEST_MAIN(TestFakeSyncService)
#include "test_fake_sync_service.moc"
