// The synchronisation service client: its address, the API key, the four
// requests (count, list, update, delete) for the realm of the open document
// (DataLayer::Realm), the handling of their answers and the reachability
// listeners.
//
// Every request travels on its own connection object, which lives until its
// answer or its error has been handled. An answer is handed to the sync
// engine's handler named by its action; a failed or malformed answer is
// logged with "???? " and reported to the engine as a failed request.
//
// The key never leaves the computer in the clear: requests go only to an
// HTTPS address (with a verified certificate) or over plain HTTP to a
// loopback address; any other address is refused before connecting. A
// request without a realm (no data file) is never sent. Every request has an
// overall deadline counted from sending and a cap on the size of its answer.
//
// The client keeps the state of the service as the last answer or error
// showed it (available, unreachable, key refused, ...) and logs one line
// when a problem begins and one when it ends; the availability check logs
// nothing else, so a service that stays away does not fill the log.
#pragma once

#include "data/Json.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>

class QNetworkReply;

namespace Communications {

// Built-in defaults; the settings "syncurl" and "syncapikey" override them.
QString DefaultURL();
QString DefaultApiKey();

// Base URL every request is addressed to: the one given to SetURL (tests),
// otherwise the setting "syncurl" (default: the built-in one).
QString URL();
void SetURL(const QString& url);

// False while the address is the built-in one: a placeholder that names no
// service. Then nothing is sent (no request, not even a name lookup) and no
// sync starts.
bool ServiceSet();

// True when the API key may be sent to baseURL: https, or http to a loopback
// address (127.0.0.0/8, ::1).
bool AddressMayCarryKey(const QString& baseURL);

// The API key sent in the "Authorization" header; never logged or shown.
QString ApiKey();

// ---------------------------------------------------------------- reachability

struct ReachableListener {
    const void* owner = nullptr;
    QString method;
    std::function<void(bool)> call;
};
void ReachableRegister(const ReachableListener& l);
void ReachableRegisterUndo(const void* owner, const QString& method);
// Calls every listener with the given value.
void ReachableNotify(bool reachable);
// True after the last answer of the service, false after a connection error.
bool Reachable();

// ---------------------------------------------------------------- service state

// What kept the last request from a sound answer.
enum class Problem {
    None,        // the last answer was sound
    Unreachable, // no connection (refused, no route, name unknown)
    KeyRefused,  // the service refused the API key (401 or 403)
    Certificate, // the service's certificate could not be verified
    TimeOut,     // no whole answer before the deadline
    NotSecure,   // the address may not carry the key: nothing was sent
    BadAnswers,  // the service answers, but with errors or malformed answers
};
Problem CurrentProblem();
// Records the state after an answer or an error; logs a line when a problem
// begins or changes and when it ends, never twice for the same state.
void SetProblem(Problem p, const QString& detail = QString());

// ---------------------------------------------------------------- requests

// What the engine needs to know of the request an answer belongs to: the
// engine tags each request with the phase that sent it, so that late
// answers of an earlier phase never move the counter of a later one.
struct RequestInfo {
    QString action;
    QString topic;
    QString id;
    uint64_t phase = 0;
};

// The phase tag given to the requests made from now on (set by the engine).
void SetRequestPhase(uint64_t phase);

void Count(const QString& topic, double since);
void List(const QString& topic, double since);
void Update(const QString& topic, const QString& id, const Json::object& row);
void Delete(const QString& topic, const QString& id);

// The stamp as the last path segment: a whole number, no separators.
QString StampSegment(double stamp);
// baseURL + "/" + each segment percent-encoded, so that text from the data
// file (realm, topic, row id) can never change the request's path.
QUrl RequestUrl(const QString& baseURL, const QStringList& segments);

// One request on its own connection.
class CustomURLConnection : public QObject {
public:
    QString action;
    QString apikey;
    QString baseURL;
    std::string data; // JSON text of the row of an update; empty otherwise
    bool hasData = false;
    QString id;
    QString realm;
    double timestamp = -1;
    QString topic;
    uint64_t phase = 0;

    void Get();
    void Post();
    void Event_ContentReceived(const QString& url, int status, const QByteArray& content);
    void Event_Error(Problem problem = Problem::Unreachable, const QString& detail = QString());

    RequestInfo Info() const { return {action, topic, id, phase}; }

private:
    void Send(const QByteArray& method, const QUrl& url);
    // Ends a request that is not sent, as an event after the sender has
    // counted it.
    void Refuse(Problem problem, const QString& line);
    void Watch(QNetworkReply* reply);
    void Finished(QNetworkReply* reply);
    void WrongResponse(Problem problem, const QString& what, const QString& content, const QString& url);

    bool m_timedOut = false;
    qint64 m_tooLarge = -1; // the size that broke the cap, or -1
};

// A new connection for topic with the module's URL, the document's realm,
// the key and the phase.
CustomURLConnection* ConnectionPrepare(const QString& topic);

// ---------------------------------------------------------------- tests

// The overall deadline of every request in milliseconds, counted from
// sending (60 s unless a test sets another; 0 restores the default).
void SetRequestTimeoutForTests(int ms);
int RequestTimeout();
// The largest answer accepted, in bytes (256 MiB unless a test sets
// another; 0 restores the default).
void SetAnswerCapForTests(qint64 bytes);
qint64 AnswerCap();
// Connections sent and not yet finished.
int ConnectionsInFlight();

void ResetForTests();

} // namespace Communications
