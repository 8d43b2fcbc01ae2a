// The tests' synchronisation service as a program of its own, on loopback,
// for trying the application by hand: two data files with different HOMEs
// whose settings "syncurl" and "syncapikey" point at it sync through it as
// two devices would. Not installed.
//
//   qm_fake_sync_service [--port N] [--key KEY] [--tls] [--delay MS] [--delay-updates MS]
//
// Prints the base URL, then one line per request with its answer's status.
// --delay MS holds every answer of a sync (list, update, delete) back for
// MS milliseconds, long enough to do something else in the program while a
// sync waits; the availability counts are answered at once.
// With --delay-updates, every update and delete is held MS milliseconds
// before it is stored and answered, so that two copies can be made to send
// at the same moment (more than 60000: stored after the client gave up).
//
// The service can be changed by hand while it runs, with a GET or POST of
// these paths (no key; e.g. curl http://127.0.0.1:N/control/copy):
//   /control/copy             keep a copy of the store and its counter
//   /control/restore          put the store and counter back to that copy
//   /control/counter/N        keep the rows, give stamps from N on again
//   /control/drop/TOPIC/ID    lose a row without a deletion record
//   /control/put/TOPIC/ID     store the JSON object of the request's body
//                             as that row, with the next stamp, as another
//                             device would (e.g. curl --data-binary @row.json)
//   /control/store            answer with the store as it is
#include "FakeSyncService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                            QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption key(QStringLiteral("key"), QStringLiteral("The API key the service accepts."),
                           QStringLiteral("KEY"), QStringLiteral("1234567890-1234567890123456-12345"));
    QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("HTTPS with the tests' self-signed certificate."));
    QCommandLineOption delay(QStringLiteral("delay"),
                             QStringLiteral("Answer list, update and delete requests after MS milliseconds."),
                             QStringLiteral("MS"), QStringLiteral("0"));
    QCommandLineOption delayUpdates(QStringLiteral("delay-updates"),
                                    QStringLiteral("Hold every update and delete this long before storing it."),
                             QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOptions({port, key, tls, delay, delayUpdates});
    parser.process(app);

    FakeSyncService service(parser.isSet(tls));
    service.apiKey = parser.value(key).toUtf8();
    if (!service.listen(QHostAddress::LocalHost, quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(service.BaseUrl()));
    std::fflush(stdout);
    const int delayMs = parser.value(delay).toInt();
    const int delayUpdatesMs = parser.value(delayUpdates).toInt();
    auto serve = [&service](const FakeSyncService::Request& r) {
        const FakeSyncService::Reply reply = service.Serve(r);
        std::printf("%s %s -> %d\n", r.method.constData(), r.rawPath.constData(), reply.status);
        std::fflush(stdout);
        return reply;
    };
    std::optional<FakeSyncService::Copy> copy;
    auto control = [&service, &copy](const FakeSyncService::Request& r) {
        const QList<QByteArray> parts = r.rawPath.split('/'); // "", "control", what, ...
        const QByteArray what = parts.value(2);
        auto said = [](const QByteArray& text, int status = 200) {
            std::printf("control: %s\n", text.constData());
            std::fflush(stdout);
            return FakeSyncService::Reply{status, "{\"ok\":" + QByteArray(status == 200 ? "true" : "false")
                                                      + ",\"said\":\"" + text + "\"}"};
        };
        if (what == "copy") {
            copy = service.Snapshot();
            return said("copy taken at stamp " + QByteArray::number(qint64(copy->stamp)));
        }
        if (what == "restore") {
            if (!copy)
                return said("no copy taken", 409);
            service.Restore(*copy);
            return said("restored to the copy, next stamp " + QByteArray::number(qint64(service.stamp + 1)));
        }
        if (what == "counter" && parts.size() == 4) {
            service.CounterBack(parts[3].toLongLong());
            return said("rows kept, next stamp " + QByteArray::number(qint64(service.stamp + 1)));
        }
        if (what == "drop" && parts.size() == 5) {
            const bool dropped = service.Drop(QUrl::fromPercentEncoding(parts[3]), QUrl::fromPercentEncoding(parts[4]));
            return said(dropped ? "row dropped" : "no such row", dropped ? 200 : 404);
        }
        if (what == "put" && parts.size() == 5) {
            auto row = Json::Parse(std::string_view(r.body.constData(), size_t(r.body.size())));
            if (!row || !row->is_object())
                return said("the body is not a JSON object", 400);
            service.Put(QUrl::fromPercentEncoding(parts[3]), QUrl::fromPercentEncoding(parts[4]),
                        std::move(row->as_object()));
            return said("row stored at stamp " + QByteArray::number(qint64(service.stamp)));
        }
        if (what == "store") {
            const std::string text = Json::WriteIndented(service.store);
            return FakeSyncService::Reply{200, QByteArray(text.data(), qsizetype(text.size()))};
        }
        return said("unknown control", 404);
    };
    service.handler = [serve, control, delayMs, delayUpdatesMs](const FakeSyncService::Request& r) {
        if (r.rawPath.startsWith("/control/"))
            return std::optional<FakeSyncService::Reply>(control(r));
        if (delayUpdatesMs > 0 && r.method == "POST") {
            std::printf("%s %s held %d ms\n", r.method.constData(), r.rawPath.constData(), delayUpdatesMs);
            std::fflush(stdout);
            FakeSyncService::Reply held;
            held.delayMs = delayUpdatesMs;
            held.later = [serve, r] { return serve(r); };
            return std::optional<FakeSyncService::Reply>(held);
        }
        FakeSyncService::Reply reply = serve(r);
        if (r.segments.value(0) != QLatin1String("count"))
            reply.delayMs = delayMs;
        return std::optional<FakeSyncService::Reply>(reply);
    };
    return app.exec();
}
