// The tests' synchronisation service as a program of its own, on loopback,
// for trying the application by hand: two data files with different HOMEs
// whose settings "syncurl" and "syncapikey" point at it sync through it as
// two devices would. Not installed.
//
//   qm_fake_sync_service [--port N] [--key KEY] [--tls]
//
// Prints the base URL, then one line per request with its answer's status.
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
    parser.addOptions({port, key, tls});
    parser.process(app);

    FakeSyncService service(parser.isSet(tls));
    service.apiKey = parser.value(key).toUtf8();
    if (!service.listen(QHostAddress::LocalHost, quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(service.BaseUrl()));
    std::fflush(stdout);
    service.handler = [&service](const FakeSyncService::Request& r) {
        const FakeSyncService::Reply reply = service.Serve(r);
        std::printf("%s %s -> %d\n", r.method.constData(), r.rawPath.constData(), reply.status);
        std::fflush(stdout);
        return std::optional<FakeSyncService::Reply>(reply);
    };
    return app.exec();
}
