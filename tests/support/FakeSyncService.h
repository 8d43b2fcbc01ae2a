// A small synchronisation service for tests, on 127.0.0.1: HTTP/1.1 over a
// plain socket or over TLS with the test certificate in tests/data. It keeps
// rows per topic with increasing stamps and answers count, list, update and
// delete; a test may answer a request itself through `handler` (and may
// change the store there first, as another client writing at that moment).
#pragma once

#include "data/Json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

class FakeSyncService : public QTcpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray rawPath;            // as sent, still percent-encoded
        QStringList segments;          // decoded path segments after the base path
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        bool hang = false; // never answer (the client's time-out ends it)
        bool drop = false; // close the connection without an answer
        int dripMs = 0;    // > 0: the body goes out dripBytes at a time, one piece per dripMs
        int dripBytes = 1;
        bool noLength = false; // no Content-Length: the end of the body is the end of the connection
        // > 0: the answer goes out after delayMs; when later is set, the
        // reply is made only then (a write that lands at that moment), also
        // when the client went away meanwhile.
        int delayMs = 0;
        std::function<Reply()> later = nullptr;
        // Kept back until ReleaseHeld() (a service that is slow on cue); a
        // later is made then, also when the client went away meanwhile.
        bool hold = false;
    };

    explicit FakeSyncService(bool tls = false);
    ~FakeSyncService() override;

    bool Start();
    // The base URL the client is pointed at ("http(s)://127.0.0.1:<port>/api").
    QString BaseUrl() const;

    // The test certificate, to be trusted by the client in TLS tests.
    static QList<QSslCertificate> TestCertificates();

    // Every request received, in order of arrival.
    QList<Request> requests;
    // Answers a request when it returns a reply; nullopt: the built-in service.
    std::function<std::optional<Reply>(const Request&)> handler;
    // The key the built-in service accepts (401 otherwise).
    QByteArray apiKey = "1234567890-1234567890123456-12345";

    // The built-in service's rows: topic -> id -> row (with "_lastSync").
    Json::object store;
    int64_t stamp = 1000;
    // Puts a row into the store with a new stamp (as another client would).
    void Put(const QString& topic, const QString& id, Json::object row);
    void PutDeleted(const QString& topic, const QString& id);
    // A service that lost its store: empty, stamps starting again after
    // nextStamp - 1.
    void Wipe(int64_t nextStamp);
    // The same rows numbered anew from firstStamp on, in the order of their
    // old stamps, and the next stamps following them (a service restored or
    // moved with lower stamps).
    void Renumber(int64_t firstStamp);
    // The rows kept as they are, the next stamp set back to nextStamp (a
    // service that restarts and gives stamps again that it gave before).
    void CounterBack(int64_t nextStamp) { stamp = nextStamp - 1; }
    // A copy of the store and its counter, and the service put back to it
    // (restored from a backup taken earlier).
    struct Copy {
        Json::object store;
        int64_t stamp = 0;
    };
    Copy Snapshot() const { return {store, stamp}; }
    void Restore(const Copy& copy);
    // A row lost without a deletion record; false when there is none.
    bool Drop(const QString& topic, const QString& id);
    // The built-in answer to r, made (and the store changed) only after ms:
    // an update stored after the client stopped waiting for it.
    Reply Late(const Request& r, int ms);
    // The built-in answer to r (an update or a delete) kept back with its
    // write: the store changes, and a client that still waits gets its
    // answer, only at ReleaseHeld(). A client that stops waiting first gets
    // none: a write the service stores after the client gave up, at the
    // moment the test chooses.
    Reply HeldStore(const Request& r);

    Reply Serve(const Request& r);
    // The built-in service's answer as it would have been with an earlier
    // store (an answer made before a write that lands meanwhile).
    Reply ServeAsOf(const Json::object& earlierStore, const Request& r);
    // A reply that closes the connection without an answer.
    static Reply Dropped();

    // The answers kept back (Reply::hold) go out now, in order of arrival,
    // to the clients that still wait; the writes kept back (HeldStore) are
    // stored now, whether their clients wait or not.
    void ReleaseHeld();
    // The answers and writes kept back: the answers of clients that went
    // away count no more, the writes count until ReleaseHeld().
    int HeldCount() const;

protected:
    void incomingConnection(qintptr fd) override;

private:
    // A client goes away at any moment the event loop runs (a handler, a
    // later, a timer): its socket is then deleted, and its answer, held or
    // delayed, goes nowhere. Every socket is reached through a QPointer
    // checked after whatever may have run the loop.
    void ReadFrom(QTcpSocket* s);
    // A socket whose client went away goes (deleted later), not before its
    // request is read to the end.
    void Release(QTcpSocket* s);
    // Sends reply to socket, or keeps it for later (hold, delayMs); a
    // socket whose client is gone gets nothing.
    void Answer(const QPointer<QTcpSocket>& socket, const Reply& reply);

    bool m_tls;
    QSslCertificate m_cert;
    QSslKey m_key;
    // Keyed by the socket's address, dropped when it is destroyed.
    QMap<QTcpSocket*, QByteArray> m_buffers; // the start of a request not complete yet
    QSet<QTcpSocket*> m_reading;             // a handler runs for it (the loop may run meanwhile)
    QSet<QTcpSocket*> m_released;            // closed while read: deleted when the reading ends
    QList<QPair<QPointer<QTcpSocket>, Reply>> m_held;
};
