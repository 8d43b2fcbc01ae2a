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
// at the same moment.
#include "FakeSyncService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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
    service.handler = [serve, delayMs, delayUpdatesMs](const FakeSyncService::Request& r) {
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
