#include "sync/Communications.h"

#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/SyncEngine.h"

#include <QDateTime>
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
QString g_realm = QStringLiteral("NOTDEFINED");
bool g_reachable = false;
std::vector<ReachableListener> g_reachableListeners;
uint64_t g_phase = 0;
int g_timeoutMs = 0;
int g_inFlight = 0;

constexpr int kDefaultTimeoutMs = 60 * 1000;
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

QString NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Text of an answer for the log: cut when very long, never showing the key.
QString LogBody(const QByteArray& content, const QString& apikey)
{
    QString text = QString::fromUtf8(content.left(kLogBodyMax));
    if (content.size() > kLogBodyMax)
        text += QStringLiteral("... (") + QString::number(content.size()) + QStringLiteral(" bytes)");
    if (!apikey.isEmpty())
        text.replace(apikey, QStringLiteral("********"));
    return text;
}

void SetReachable(bool reachable)
{
    g_reachable = reachable;
    ReachableNotify(reachable);
}

bool SegmentIsSafe(const QString& s)
{
    // "." and ".." would walk the path even when percent-encoded (URLs
    // decode the encoded dot), so such a request is never sent.
    return s != QLatin1String(".") && s != QLatin1String("..");
}
} // namespace

QString DefaultURL() { return QStringLiteral("https://sync.quillmont.invalid/api"); }
QString DefaultApiKey() { return QStringLiteral("1700000000-0000000000000000-00000"); }

QString URL() { return g_url; }
void SetURL(const QString& url) { g_url = url; }

void URLFromSettings()
{
    SetURL(SettingsManagement::SettingGetString(SettingsManagement::kSyncUrlKey, DefaultURL()));
}

QString Realm() { return g_realm; }
void SetRealm(const QString& realm) { g_realm = realm; }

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
    c->baseURL = g_url;
    c->realm = g_realm;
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

void CustomURLConnection::Send(const QByteArray& method, const QUrl& url)
{
    ++g_inFlight;
    const bool safe = SegmentIsSafe(realm) && SegmentIsSafe(topic) && (action == QLatin1String("count")
                                                                       || action == QLatin1String("list")
                                                                       || SegmentIsSafe(id));
    if (!safe || !url.isValid()) {
        // Reported like any answer: as an event after the sender has
        // counted the request.
        const QString what = NowText();
        QTimer::singleShot(0, this, [this, what] {
            Utils::LogToWindow("???? " + what + " request not sent, invalid path for topic : " + topic
                               + ", id: " + id);
            --g_inFlight;
            DataLayer::PersistenceRequestFailed(Info());
            deleteLater();
        });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", apikey.toUtf8());
    request.setTransferTimeout(RequestTimeout());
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
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { Finished(reply); });
}

void CustomURLConnection::Finished(QNetworkReply* reply)
{
    --g_inFlight;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString url = reply->url().toString(QUrl::RemoveUserInfo);
    if (status.isValid())
        Event_ContentReceived(url, status.toInt(), reply->readAll());
    else
        Event_Error();
    reply->deleteLater(); // takes this connection with it
}

void CustomURLConnection::WrongResponse(const QString& what, const QString& content, const QString& url)
{
    Utils::LogToWindow("???? " + NowText() + what + content);
    Utils::LogToWindow("???? " + NowText() + " for url: " + url);
    DataLayer::PersistenceRequestFailed(Info());
}

void CustomURLConnection::Event_ContentReceived(const QString& url, int status, const QByteArray& content)
{
    SetReachable(true);
    if (status != 200) {
        WrongResponse(" error from server: " + QString::number(status) + " response: ", LogBody(content, apikey),
                      url);
        return;
    }
    std::optional<Json::value> parsed = Json::Parse(std::string_view(content.constData(), size_t(content.size())));
    if (!parsed || !parsed->is_object()) {
        WrongResponse(QStringLiteral(" wrong response: "), LogBody(content, apikey), url);
        return;
    }
    Json::object& answer = parsed->as_object();
    const Json::value* ok = Json::Find(answer, "ok");
    if (!ok || !ok->is_bool()) {
        WrongResponse(QStringLiteral(" wrong response: "), LogBody(content, apikey), url);
        return;
    }
    if (!ok->get_bool()) {
        WrongResponse(QStringLiteral(" refused by server: "), LogBody(content, apikey), url);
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
        WrongResponse(QStringLiteral(" wrong response: "), LogBody(content, apikey), url);
}

void CustomURLConnection::Event_Error()
{
    // No answer (refused, unreachable, TLS failure, time-out).
    SetReachable(false);
    DataLayer::PersistenceRequestFailed(Info());
}

// ---------------------------------------------------------------- tests

void SetRequestTimeoutForTests(int ms) { g_timeoutMs = ms; }
int RequestTimeout() { return g_timeoutMs > 0 ? g_timeoutMs : kDefaultTimeoutMs; }
int ConnectionsInFlight() { return g_inFlight; }

void ResetForTests()
{
    g_url.clear();
    g_realm = QStringLiteral("NOTDEFINED");
    g_reachable = false;
    g_reachableListeners.clear();
    g_phase = 0;
    g_timeoutMs = 0;
}

} // namespace Communications
