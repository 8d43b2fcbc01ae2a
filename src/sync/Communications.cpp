#include "sync/Communications.h"

#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/SyncEngine.h"

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

namespace Communications {

namespace {
QString g_url;
bool g_reachable = false;
std::vector<ReachableListener> g_reachableListeners;
uint64_t g_phase = 0;
int g_timeoutMs = 0;
qint64 g_capBytes = 0;
int g_inFlight = 0;
Problem g_problem = Problem::None;

constexpr int kDefaultTimeoutMs = 60 * 1000;
constexpr qint64 kDefaultCapBytes = qint64(256) * 1024 * 1024;
// The part of an answer's body a problem line quotes.
constexpr qsizetype kProblemBodyMax = 300;
// A body longer than this is cut in the log: a damaged answer of a large
// list must not flood the log file and the Sync Log window.
constexpr qsizetype kLogBodyMax = 10000;

QNetworkAccessManager& Manager()
{
    static QNetworkAccessManager* manager = nullptr;
    if (!manager)
        manager = new QNetworkAccessManager();
    return *manager;
}

// Text of an answer for the log: cut when very long, never showing the key.
QString LogBody(const QByteArray& content, const QString& apikey, qsizetype max = kLogBodyMax)
{
    QString text = QString::fromUtf8(content.left(max));
    if (content.size() > max)
        text += QStringLiteral("... (") + QString::number(content.size()) + QStringLiteral(" bytes)");
    if (!apikey.isEmpty())
        text.replace(apikey, QStringLiteral("********"));
    return text;
}

QString ProblemLine(Problem p)
{
    switch (p) {
    case Problem::None: return QStringLiteral("Sync service available again");
    case Problem::Unreachable: return QStringLiteral("Sync not available: the service cannot be reached");
    case Problem::KeyRefused: return QStringLiteral("Sync not available: the service refused the API key");
    case Problem::Certificate:
        return QStringLiteral("Sync not available: the service's certificate could not be verified");
    case Problem::TimeOut: return QStringLiteral("Sync not available: the service did not answer in time");
    case Problem::NotSecure:
        return QStringLiteral("Sync not available: the service address is neither HTTPS nor this computer, "
                              "the API key is not sent to it");
    case Problem::BadAnswers: return QStringLiteral("Sync service answers with errors");
    }
    return QString();
}

bool SegmentIsSafe(const QString& s)
{
    // "." and ".." would walk the path even when percent-encoded (URLs
    // decode the encoded dot), so such a request is never sent.
    return s != QLatin1String(".") && s != QLatin1String("..");
}
} // namespace

QString DefaultURL() { return QString::fromLatin1(SettingsManagement::kDefaultSyncUrl); }
QString DefaultApiKey() { return QString::fromLatin1(SettingsManagement::kDefaultSyncApiKey); }

QString URL()
{
    if (!g_url.isEmpty())
        return g_url;
    return SettingsManagement::SettingGetString(SettingsManagement::kSyncUrlKey, DefaultURL());
}

void SetURL(const QString& url) { g_url = url; }

namespace {
bool NamesAService(const QString& baseURL) { return baseURL != DefaultURL(); }
} // namespace

bool ServiceSet() { return NamesAService(URL()); }

bool AddressMayCarryKey(const QString& baseURL)
{
    const QUrl url(baseURL);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Only an address literal: a name could be made to lead elsewhere.
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

QString ApiKey()
{
    return SettingsManagement::SettingGetString(SettingsManagement::kSyncApiKeyKey, DefaultApiKey());
}

// ---------------------------------------------------------------- reachability

void ReachableRegister(const ReachableListener& l) { g_reachableListeners.push_back(l); }

void ReachableRegisterUndo(const void* owner, const QString& method)
{
    for (auto it = g_reachableListeners.rbegin(); it != g_reachableListeners.rend(); ++it) {
        if (it->owner == owner && it->method == method) {
            g_reachableListeners.erase(std::next(it).base());
            return;
        }
    }
}

void ReachableNotify(bool reachable)
{
    const auto copy = g_reachableListeners; // a listener may unregister itself
    for (const auto& l : copy)
        if (l.call)
            l.call(reachable);
}

bool Reachable() { return g_reachable; }

// ---------------------------------------------------------------- service state

Problem CurrentProblem() { return g_problem; }

void SetProblem(Problem p, const QString& detail)
{
    if (p == g_problem)
        return;
    g_problem = p;
    // Written to the log file and to an open Sync Log window: a service that
    // goes away must not pop a window up by itself.
    const QString mark = p == Problem::None ? QStringLiteral("==== ") : QStringLiteral("???? ");
    Utils::LogToOpenWindow(mark + Utils::LogTimeText() + " : " + ProblemLine(p) + (detail.isEmpty() ? QString() : " (" + detail + ")"));
}

namespace {
// The state after an answer or an error, recorded whole before the
// listeners hear of it once: the Sync button reads the problem at once.
void SetServiceState(Problem p, const QString& detail, bool reachable)
{
    SetProblem(p, detail);
    g_reachable = reachable;
    ReachableNotify(reachable);
}
} // namespace

// ---------------------------------------------------------------- requests

void SetRequestPhase(uint64_t phase) { g_phase = phase; }

QString StampSegment(double stamp)
{
    if (!std::isfinite(stamp))
        return QStringLiteral("-1");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", stamp);
    QString s = QString::fromLatin1(buf);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QUrl RequestUrl(const QString& baseURL, const QStringList& segments)
{
    QByteArray encoded = baseURL.toUtf8();
    for (const QString& s : segments) {
        encoded += '/';
        encoded += QUrl::toPercentEncoding(s);
    }
    return QUrl::fromEncoded(encoded);
}

CustomURLConnection* ConnectionPrepare(const QString& topic)
{
    auto* c = new CustomURLConnection();
    c->baseURL = URL();
    c->realm = DataLayer::Realm();
    c->apikey = ApiKey();
    c->topic = topic;
    c->phase = g_phase;
    return c;
}

void Count(const QString& topic, double since)
{
    CustomURLConnection* c = ConnectionPrepare(topic);
    c->action = QStringLiteral("count");
    c->timestamp = since;
    c->Get();
}

void List(const QString& topic, double since)
{
    CustomURLConnection* c = ConnectionPrepare(topic);
    c->action = QStringLiteral("list");
    c->timestamp = since;
    c->Get();
}

void Update(const QString& topic, const QString& id, const Json::object& row)
{
    CustomURLConnection* c = ConnectionPrepare(topic);
    c->action = QStringLiteral("update");
    c->id = id;
    c->data = Json::WriteCompact(row); // the row as it is at sending
    c->hasData = true;
    c->Post();
}

void Delete(const QString& topic, const QString& id)
{
    CustomURLConnection* c = ConnectionPrepare(topic);
    c->action = QStringLiteral("delete");
    c->id = id;
    c->Post();
}

void CustomURLConnection::Get()
{
    Send("GET", RequestUrl(baseURL, {action, realm, topic, StampSegment(timestamp)}));
}

void CustomURLConnection::Post()
{
    Send("POST", RequestUrl(baseURL, {action, realm, topic, id}));
}

void CustomURLConnection::Refuse(Problem problem, const QString& line)
{
    QTimer::singleShot(0, this, [this, problem, line] {
        if (!line.isEmpty())
            Utils::LogToWindow(line);
        --g_inFlight;
        if (problem != Problem::None)
            SetServiceState(problem, QUrl(baseURL).toString(QUrl::RemoveUserInfo), false);
        DataLayer::PersistenceRequestFailed(Info());
        deleteLater();
    });
}

void CustomURLConnection::Send(const QByteArray& method, const QUrl& url)
{
    ++g_inFlight;
    if (!NamesAService(baseURL)) {
        Refuse(Problem::None, "???? " + Utils::LogTimeText() + " request not sent, no sync service is set, for topic : "
                                  + topic);
        return;
    }
    if (!AddressMayCarryKey(baseURL)) {
        Refuse(Problem::NotSecure, QString());
        return;
    }
    if (!DataLayer::RealmIsSet(realm)) {
        Refuse(Problem::None, "???? " + Utils::LogTimeText() + " request not sent, no data file for topic : " + topic);
        return;
    }
    const bool safe = SegmentIsSafe(realm) && SegmentIsSafe(topic) && (action == QLatin1String("count")
                                                                       || action == QLatin1String("list")
                                                                       || SegmentIsSafe(id));
    if (!safe || !url.isValid()) {
        Refuse(Problem::None, "???? " + Utils::LogTimeText() + " request not sent, invalid path for topic : " + topic
                                  + ", id: " + id);
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", apikey.toUtf8());
    // A redirect would carry the key to another address: it is an answer
    // like any other status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (method == "GET") {
        reply = Manager().get(request);
    } else if (hasData) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = Manager().post(request, QByteArray(data.data(), qsizetype(data.size())));
    } else {
        reply = Manager().sendCustomRequest(request, "POST");
    }
    setParent(reply); // the connection lives exactly as long as its reply
    Watch(reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { Finished(reply); });
}

void CustomURLConnection::Watch(QNetworkReply* reply)
{
    // The deadline counts from sending, not from the last byte: a service
    // that drips its answer still ends the request in time.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [this, reply] {
        m_timedOut = true;
        reply->abort();
    });
    deadline->start(RequestTimeout());
    // An answer larger than the cap is refused as soon as it shows its size.
    auto tooLarge = [this, reply](qint64 size) {
        if (size > AnswerCap() && m_tooLarge < 0 && !m_timedOut) {
            m_tooLarge = size;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [tooLarge](qint64 received, qint64) { tooLarge(received); });
}

void CustomURLConnection::Finished(QNetworkReply* reply)
{
    --g_inFlight;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString url = reply->url().toString(QUrl::RemoveUserInfo);
    if (m_tooLarge >= 0) {
        WrongResponse(Problem::BadAnswers,
                      " answer refused, larger than " + QString::number(AnswerCap()) + " bytes: ",
                      QString::number(m_tooLarge) + " bytes", url);
    } else if (m_timedOut) {
        Event_Error(Problem::TimeOut, QString::number(RequestTimeout() / 1000.0) + " s");
    } else if (status.isValid()) {
        Event_ContentReceived(url, status.toInt(), reply->readAll());
    } else {
        switch (reply->error()) {
        case QNetworkReply::SslHandshakeFailedError: Event_Error(Problem::Certificate, reply->errorString()); break;
        case QNetworkReply::TimeoutError: Event_Error(Problem::TimeOut, reply->errorString()); break;
        default: Event_Error(Problem::Unreachable, reply->errorString()); break;
        }
    }
    reply->deleteLater(); // takes this connection with it
}

void CustomURLConnection::WrongResponse(Problem problem, const QString& what, const QString& content,
                                        const QString& url)
{
    // The availability check is quiet: the problem line says it once.
    if (action != QLatin1String("count")) {
        Utils::LogToWindow("???? " + Utils::LogTimeText() + what + content);
        Utils::LogToWindow("???? " + Utils::LogTimeText() + " for url: " + url);
    }
    // The service answered, badly. A topic beside the four that the service
    // does not serve is that topic's failure alone, not the service's state.
    if (problem == Problem::BadAnswers && !SyncEngine::IsMainTopic(topic)) {
        g_reachable = true;
        ReachableNotify(true);
    } else {
        SetServiceState(problem,
                        what.trimmed() + " "
                            + (content.size() > kProblemBodyMax ? content.left(kProblemBodyMax) + "..." : content),
                        true);
    }
    DataLayer::PersistenceRequestFailed(Info());
}

void CustomURLConnection::Event_ContentReceived(const QString& url, int status, const QByteArray& content)
{
    if (status != 200) {
        const Problem problem = (status == 401 || status == 403) ? Problem::KeyRefused : Problem::BadAnswers;
        WrongResponse(problem, " error from server: " + QString::number(status) + " response: ",
                      LogBody(content, apikey), url);
        return;
    }
    // Reachable from here on; the listeners hear of it once the answer is
    // known to be sound or not.
    g_reachable = true;
    // An answer that names a key twice (one row id listed twice, say) is
    // refused whole: taking either copy would drop the other unseen.
    std::string parseError;
    std::optional<Json::value> parsed =
        Json::Parse(std::string_view(content.constData(), size_t(content.size())), &parseError, Json::RepeatedKeys::Refuse);
    if (!parsed || !parsed->is_object()) {
        const QString what = parseError.find("named twice") != std::string::npos
                                 ? " wrong response, " + QString::fromStdString(parseError) + ": "
                                 : QStringLiteral(" wrong response: ");
        WrongResponse(Problem::BadAnswers, what, LogBody(content, apikey), url);
        return;
    }
    Json::object& answer = parsed->as_object();
    const Json::value* ok = Json::Find(answer, "ok");
    if (!ok || !ok->is_bool()) {
        WrongResponse(Problem::BadAnswers, QStringLiteral(" wrong response: "), LogBody(content, apikey), url);
        return;
    }
    if (!ok->get_bool()) {
        WrongResponse(Problem::BadAnswers, QStringLiteral(" refused by server: "), LogBody(content, apikey), url);
        return;
    }
    // The answer must be one of the four actions and the answer to this
    // request's action (an update and a delete are both acknowledgements).
    const QString answered = Json::ReadString(answer, "action");
    auto is = [&answered](const char* a) { return answered.compare(QLatin1String(a), Qt::CaseInsensitive) == 0; };
    const RequestInfo info = Info();
    bool applied = false;
    if (is("count") && action == QLatin1String("count"))
        applied = DataLayer::PersistenceSyncCheckForAvailableDone(answer, &info);
    else if (is("list") && action == QLatin1String("list"))
        applied = DataLayer::PersistenceSyncDownExecute(answer, &info);
    else if ((is("update") || is("delete")) && answered.compare(action, Qt::CaseInsensitive) == 0)
        applied = DataLayer::PersistenceSyncUpDone(answer, &info);
    if (!applied)
        WrongResponse(Problem::BadAnswers, QStringLiteral(" wrong response: "), LogBody(content, apikey), url);
    else
        SetServiceState(Problem::None, QString(), true);
}

void CustomURLConnection::Event_Error(Problem problem, const QString& detail)
{
    // No answer (refused, unreachable, TLS failure, time-out).
    SetServiceState(problem, detail, false);
    DataLayer::PersistenceRequestFailed(Info());
}

// ---------------------------------------------------------------- tests

void SetRequestTimeoutForTests(int ms) { g_timeoutMs = ms; }
int RequestTimeout() { return g_timeoutMs > 0 ? g_timeoutMs : kDefaultTimeoutMs; }
void SetAnswerCapForTests(qint64 bytes) { g_capBytes = bytes; }
qint64 AnswerCap() { return g_capBytes > 0 ? g_capBytes : kDefaultCapBytes; }
int ConnectionsInFlight() { return g_inFlight; }

void ResetForTests()
{
    g_url.clear();
    g_reachable = false;
    g_reachableListeners.clear();
    g_phase = 0;
    g_timeoutMs = 0;
    g_capBytes = 0;
    g_problem = Problem::None;
}

} // namespace Communications
