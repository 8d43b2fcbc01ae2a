// The tests' synchronisation service as a program of its own, on loopback,
// for trying the application by hand: two data files with different HOMEs
// whose settings "syncurl" and "syncapikey" point at it sync through it as
// two devices would. Not installed.
//
//   qm_fake_sync_service [--port N] [--key KEY] [--tls] [--delay MS]
//
// Prints the base URL, then one line per request with its answer's status.
// --delay MS holds every answer of a sync (list, update, delete) back for
// MS milliseconds, long enough to do something else in the program while a
// sync waits; the availability counts are answered at once.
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
    parser.addOptions({port, key, tls, delay});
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
    service.handler = [&service, delayMs](const FakeSyncService::Request& r) {
        FakeSyncService::Reply reply = service.Serve(r);
        if (r.segments.value(0) != QLatin1String("count"))
            reply.delayMs = delayMs;
        std::printf("%s %s -> %d\n", r.method.constData(), r.rawPath.constData(), reply.status);
        std::fflush(stdout);
        return std::optional<FakeSyncService::Reply>(reply);
    };
    return app.exec();
}
