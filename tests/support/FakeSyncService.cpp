#include "FakeSyncService.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {
QByteArray ReadData(const char* name)
{
    QFile f(QStringLiteral(QM_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray Text(const Json::object& o)
{
    const std::string s = Json::WriteCompact(o);
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Status lines for the codes the tests use; any other code, such as the 400 that Serve returns,
// gets "Status".
const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

FakeSyncService::FakeSyncService(bool tls) : m_tls(tls)
{
    if (m_tls) {
        // Only a TLS service loads a certificate and a key; a plain one never reads the files.
        m_cert = QSslCertificate(ReadData("sync_test_cert.pem"), QSsl::Pem);
        m_key = QSslKey(ReadData("sync_test_key.pem"), QSsl::Rsa, QSsl::Pem);
    }
}

FakeSyncService::~FakeSyncService()
{
    // The sockets go first, while what they are looked up in still exists;
    // a client still waiting sees its connection closed.
    const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket* s : sockets)
        delete s;
    // Stops listening once no socket is left.
    close();
}

QList<QSslCertificate> FakeSyncService::TestCertificates()
{
    return QSslCertificate::fromData(ReadData("sync_test_cert.pem"), QSsl::Pem);
}

// Port 0 lets the system pick a free port, which BaseUrl then reads back through serverPort.
bool FakeSyncService::Start() { return listen(QHostAddress::LocalHost, 0); }

QString FakeSyncService::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api").arg(m_tls ? "https" : "http").arg(serverPort());
}

void FakeSyncService::incomingConnection(qintptr fd)
{
    QTcpSocket* s = nullptr;
    if (m_tls) {
        // The sockets are children of the service, which is how the destructor finds them.
        auto* ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(fd);
        ssl->setLocalCertificate(m_cert);
        ssl->setPrivateKey(m_key);
        // The service asks the client for no certificate.
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->startServerEncryption();
        s = ssl;
    } else {
        s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
    }
    connect(s, &QTcpSocket::readyRead, this, [this, s] { ReadFrom(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { Release(s); });
    // Only the address is used here: the socket is being destroyed.
    connect(s, &QObject::destroyed, this, [this, s] {
        m_buffers.remove(s);
        m_reading.remove(s);
        m_released.remove(s);
    });
}

void FakeSyncService::Release(QTcpSocket* s)
{
    // A socket whose request is being read is deleted only once the reading
    // is over: the reading runs inside the socket's own readyRead, and an
    // event loop turned by a handler (QTest::qWait deletes what waits for
    // deletion) would otherwise delete the socket under it.
    if (m_reading.contains(s)) {
        m_released.insert(s);
        return;
    }
    s->deleteLater();
}

namespace {
bool Waiting(const QPointer<QTcpSocket>& socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}
} // namespace

void FakeSyncService::ReadFrom(QTcpSocket* s)
{
    // A handler may run an event loop: the bytes that arrive meanwhile wait
    // in the socket for the loop below, which reads again after each answer.
    if (m_reading.contains(s))
        return;
    m_reading.insert(s);
    const QPointer<QTcpSocket> socket(s);
    // Bytes left over by the previous call, such as half a header, come first.
    QByteArray buf = m_buffers.take(s);
    while (socket) {
        buf += socket->readAll();
        // Without the blank line the headers are not complete yet, and the bytes wait in buf for
        // the next readyRead.
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        Request r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.rawPath = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Header names are lowered, so lookups such as "authorization" match whatever case the
            // client sent.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            r.headers[name] = value;
            // Without Content-Length the body counts 0 bytes.
            if (name == "content-length")
                length = value.toLongLong();
        }
        // With the headers ending at 40 and a length of 10, the request is whole only from 54
        // bytes on; before that, everything stays in buf.
        if (buf.size() < end + 4 + length)
            break;
        r.body = buf.mid(end + 4, length);
        // Only this request's bytes are removed, so a second request already received is parsed in
        // the next round.
        buf.remove(0, end + 4 + length);
        // "/api/list/r/t/0" splits into "", "api", "list", "r", "t", "0", and from index 2 on this
        // gives the four segments Serve expects.
        const QList<QByteArray> parts = r.rawPath.split('/');
        // "", "api", action, realm, topic, last
        for (qsizetype i = 2; i < parts.size(); ++i)
            r.segments << QUrl::fromPercentEncoding(parts[i]);
        // Every request is recorded before the handler sees it, including one the handler answers
        // itself.
        requests << r;
        std::optional<Reply> reply;
        if (handler)
            reply = handler(r);
        // A request received whole is served (a write stored) even when its
        // client went away while the handler ran; the answer then goes nowhere.
        Answer(socket, reply ? *reply : Serve(r));
        // A plain answer disconnects, which ends the loop; a held or delayed one leaves the socket
        // connected, so further requests on it are still read.
        if (!Waiting(socket))
            break;
    }
    m_reading.remove(s);
    if (!socket)
        return;
    // A disconnect that came in during the reading deletes the socket now, as Release left it to
    // this point.
    if (m_released.remove(s)) {
        s->deleteLater();
        return;
    }
    // A partial request is kept for the next readyRead.
    m_buffers[s] = buf;
}

void FakeSyncService::Answer(const QPointer<QTcpSocket>& socket, const Reply& reply)
{
    if (reply.hold || reply.delayMs > 0) {
        Reply pending = reply;
        pending.hold = false;
        pending.delayMs = 0;
        if (reply.hold) {
            // A held reply whose client has gone is kept only when it has later(), since later()
            // may still store a write.
            if (socket || pending.later)
                m_held.append({socket, pending});
            return;
        }
        QTimer::singleShot(reply.delayMs, this, [this, socket, pending] {
            // later() may change the store and run an event loop: the
            // client is looked at only after it.
            Reply now = pending.later ? pending.later() : pending;
            now.delayMs = 0;
            now.hold = false;
            if (Waiting(socket))
                Answer(socket, now);
        });
        return;
    }
    // hang leaves the client waiting for an answer that never comes.
    if (!Waiting(socket) || reply.hang)
        return;
    QTcpSocket* s = socket.data();
    if (reply.drop) {
        // abort resets the connection without sending any reply.
        s->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + Reason(reply.status) + "\r\n";
    out += "Content-Type: application/json\r\n";
    // noLength leaves the client to find the end of the body by the close.
    if (!reply.noLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (reply.dripMs <= 0) {
        s->write(out + reply.body);
        s->disconnectFromHost();
        return;
    }
    // A service that answers at once and then takes its time over every
    // byte. The timer belongs to the socket and goes with it.
    s->write(out);
    auto* drip = new QTimer(s);
    auto rest = std::make_shared<QByteArray>(reply.body);
    // At least one byte per tick: a body of 10 bytes with dripBytes 4 goes out as 4, 4 and 2, and
    // then the socket disconnects.
    const qsizetype piece = std::max(1, reply.dripBytes);
    QObject::connect(drip, &QTimer::timeout, s, [s, drip, rest, piece] {
        if (s->state() != QAbstractSocket::ConnectedState) {
            drip->stop();
            return;
        }
        s->write(rest->left(piece));
        rest->remove(0, std::min(piece, rest->size()));
        if (rest->isEmpty()) {
            drip->stop();
            s->disconnectFromHost();
        }
    });
    drip->start(reply.dripMs);
}

void FakeSyncService::ReleaseHeld()
{
    // The list is swapped out first, so replies held while later() runs go into a new list rather
    // than into the one being walked.
    const auto held = std::exchange(m_held, {});
    for (const auto& [socket, reply] : held) {
        // A reply without later() whose client has gone has nothing left to do.
        if (!reply.later && !Waiting(socket))
            continue;
        // later() may change the store and run an event loop: the client is
        // looked at only after it.
        Reply now = reply.later ? reply.later() : reply;
        now.hold = false;
        now.delayMs = 0;
        if (Waiting(socket))
            Answer(socket, now);
    }
}

int FakeSyncService::HeldCount() const
{
    // Counts only the entries ReleaseHeld would act on.
    return int(std::count_if(m_held.begin(), m_held.end(),
                             [](const auto& held) { return held.second.later || Waiting(held.first); }));
}

void FakeSyncService::Put(const QString& topic, const QString& id, Json::object row)
{
    // The row is replaced whole and stamped: with stamp 5 it gets 6.
    row["_lastSync"] = ++stamp;
    Json::value& t = store[Json::ToStd(topic)];
    if (!t.is_object())
        t = Json::object();
    t.as_object()[Json::ToStd(id)] = std::move(row);
}

void FakeSyncService::Wipe(int64_t nextStamp)
{
    store = Json::object();
    // The next Put stamps nextStamp.
    stamp = nextStamp - 1;
}

void FakeSyncService::Renumber(int64_t firstStamp)
{
    std::vector<std::pair<double, Json::object*>> rows;
    for (auto& t : store)
        if (Json::object* topic = t.value().if_object())
            for (auto& r : *topic)
                if (Json::object* row = r.value().if_object())
                    rows.emplace_back(Json::ReadDouble(*row, "_lastSync", 0), row);
    // Ordered by the old stamps, with ties in store order and rows without _lastSync (read as 0)
    // first; with firstStamp 100, three rows get 100, 101 and 102.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    stamp = firstStamp - 1;
    for (auto& [old, row] : rows)
        (*row)["_lastSync"] = ++stamp;
}

void FakeSyncService::Restore(const Copy& copy)
{
    store = copy.store;
    stamp = copy.stamp;
}

bool FakeSyncService::Drop(const QString& topic, const QString& id)
{
    Json::object* rows = Json::FindObject(store, Json::ToStd(topic));
    // Removes the row without leaving a deleted mark; false when the topic or the row is missing.
    return rows && Json::EraseStable(*rows, Json::ToStd(id));
}

FakeSyncService::Reply FakeSyncService::Late(const Request& r, int ms)
{
    Reply reply;
    reply.delayMs = ms;
    // Serve runs when the delay ends rather than on receipt, so a write is stored and a list is
    // read at that moment.
    reply.later = [this, r] { return Serve(r); };
    return reply;
}

FakeSyncService::Reply FakeSyncService::HeldStore(const Request& r)
{
    Reply reply;
    reply.hold = true;
    // The same as Late, but Serve runs when ReleaseHeld is called.
    reply.later = [this, r] { return Serve(r); };
    return reply;
}

void FakeSyncService::PutDeleted(const QString& topic, const QString& id)
{
    // A mark holding only _deleted, stamped like any write, so a list since an earlier stamp
    // reports the deletion.
    Json::object row;
    row["_deleted"] = true;
    Put(topic, id, std::move(row));
}

FakeSyncService::Reply FakeSyncService::ServeAsOf(const Json::object& earlierStore, const Request& r)
{
    Json::object now = earlierStore;
    // Serve reads the earlier store; a write made now lands in that copy and is dropped by the
    // swap back, though stamp has still moved on.
    std::swap(store, now);
    Reply reply = Serve(r);
    std::swap(store, now);
    return reply;
}

FakeSyncService::Reply FakeSyncService::Dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

FakeSyncService::Reply FakeSyncService::Serve(const Request& r)
{
    // The authorization header must equal apiKey exactly, and this is checked before the path.
    if (r.headers.value("authorization") != apiKey)
        return {401, "{\"ok\":false,\"error\":\"unauthorized\"}"};
    if (r.segments.size() != 4)
        return {404, "{\"ok\":false}"};
    // Segments are action, realm, topic and last; the last is a stamp for count and list and a row
    // id for update and delete.
    const QString action = r.segments[0];
    const QString topic = r.segments[2];
    const QString last = r.segments[3];
    const Json::object* rows = Json::FindObject(store, Json::ToStd(topic));
    Json::object answer;
    answer["ok"] = true;
    answer["action"] = Json::FromQString(action);
    if (action == QLatin1String("count") || action == QLatin1String("list")) {
        // Rows stamped above since are returned: "5" gives the rows stamped 6 and up, while text
        // that is no number reads 0 and gives every stamped row.
        const double since = last.toDouble();
        Json::object data;
        int64_t n = 0;
        if (rows)
            for (const auto& kv : *rows)
                if (Json::ReadDouble(kv.value().as_object(), "_lastSync", 0) > since) {
                    ++n;
                    data[kv.key()] = kv.value();
                }
        if (action == QLatin1String("count")) {
            answer["count"] = n;
        } else {
            answer["topic"] = Json::FromQString(topic);
            answer["data"] = std::move(data);
        }
        return {200, Text(answer)};
    }
    if (action == QLatin1String("update")) {
        auto v = Json::Parse(std::string_view(r.body.constData(), size_t(r.body.size())));
        // The content type must be exactly "application/json", so a value with parameters added is
        // refused with 400.
        if (!v || !v->is_object() || r.headers.value("content-type") != "application/json")
            return {400, "{\"ok\":false}"};
        Put(topic, last, std::move(v->as_object()));
    } else if (action == QLatin1String("delete")) {
        PutDeleted(topic, last);
    } else {
        return {404, "{\"ok\":false}"};
    }
    answer["id"] = Json::FromQString(last);
    answer["topic"] = Json::FromQString(topic);
    // The answer carries the stamp just given to the write.
    answer["_lastSync"] = stamp;
    return {200, Text(answer)};
}
