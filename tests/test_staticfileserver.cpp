/*
 * Checks a static file server that answers HTTP GET requests with files from a root folder, on
 * loopback only. initTestCase builds a temporary tree: a root, a secret file beside it, links that
 * stay inside or lead out, and a named pipe. It then starts the one server every test talks to.
 * Talk runs an exchange: it connects, sends chunks, waits through Settled until each chunk has
 * been taken in, and waits for the close. The bytes received must equal OkHead or ErrorAnswer
 * exactly. ContentTypeForPath, ConvertURLString and GetHTTPFileFromPath are also called directly.
 */
#include "TestMain.h"

#include "shell/core/StaticFileServer.h"

#include <QDir>

#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#endif
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// What a client saw of one exchange with the server.
struct Exchange {
    QByteArray data;        // everything received
    // Taken just before the last chunk is written, so a test can show that a partial request got
    // no answer at all.
    QByteArray early;       // what had arrived before the last chunk was sent
    // Set by the disconnected signal, or at the end of Talk when the socket is found unconnected.
    bool closed = false;    // the server closed the connection
};

// Upper bound for any single wait in these tests (as generous as QTRY_*'s),
// which ends as soon as what it waits for is there: only a server that never
// gets there meets it.
constexpr int kWaitMs = QM_TRY_TIMEOUT_MS;

// Runs a local event loop so that sockets and the server make progress. It checks done every 5 ms
// and leaves as soon as done holds, or after timeoutMs. It returns nothing, so callers test their
// condition again afterwards. A condition already met costs no loop at all.
void SpinUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    // Quits the same loop, so a condition that never holds ends the wait here.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Bytes the system holds for the socket: incoming, those that arrived and
// wait to be read; outgoing, those sent and not yet taken in by the other
// end's system (none where the system does not tell).
qint64 SystemQueue(QTcpSocket* s, bool incoming)
{
    // Stays 0 off Linux and whenever the query fails, so callers see an empty system queue rather
    // than an error.
    int queued = 0;
#ifdef Q_OS_LINUX
    // On Linux, FIONREAD gives the bytes received but not yet read, and TIOCOUTQ the bytes still
    // in the send queue. A socket without a descriptor counts as 0.
    if (s->socketDescriptor() < 0 || ::ioctl(int(s->socketDescriptor()), incoming ? FIONREAD : TIOCOUTQ, &queued) != 0)
        queued = 0;
#else
    Q_UNUSED(s);
    Q_UNUSED(incoming);
#endif
    return queued;
}

// Bytes that arrived on the socket and wait to be read.
qint64 Unread(QTcpSocket* s) { return s->bytesAvailable() + SystemQueue(s, true); }
// Bytes on their way out of the socket.
qint64 InFlight(QTcpSocket* s) { return s->bytesToWrite() + SystemQueue(s, false); }

// Nothing is on its way between the client and the server, and neither has
// anything left to read: whatever the server made of what it got has
// reached the client.
bool Settled(const QTcpServer& server, QTcpSocket* client)
{
    // The client side is checked first. Then every QTcpSocket child of the server, which holds its
    // connections, must be idle too.
    if (InFlight(client) > 0 || Unread(client) > 0)
        return false;
    const QList<QTcpSocket*> connections = server.findChildren<QTcpSocket*>();
    // An empty list counts as not settled, so a wait right after connecting cannot end before the
    // server has accepted the connection.
    return !connections.isEmpty() && std::all_of(connections.begin(), connections.end(), [](QTcpSocket* c) {
        return InFlight(c) == 0 && Unread(c) == 0;
    });
}

// Sends the chunks over one connection, letting the server read each before
// the next, then waits until the server closes the connection.
Exchange Talk(const QTcpServer& server, const QList<QByteArray>& chunks)
{
    Exchange ex;
    QTcpSocket client;
    // Data is collected as it arrives, so what the server sent before closing is kept even if the
    // socket is gone by the end.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { ex.data += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, [&] { ex.closed = true; });
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    SpinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    // A connection that fails within kWaitMs gives an empty Exchange with closed false, which
    // makes every caller's comparison fail.
    if (client.state() != QAbstractSocket::ConnectedState)
        return ex;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // With chunks {"GE", "T /b.css ..."}, early holds whatever the server sent in answer to
        // "GE" alone.
        if (i == chunks.size() - 1)
            ex.early = ex.data;
        client.write(chunks.at(i));
        // Hands the bytes to the system at once, so that Settled sees them in flight rather than
        // still inside the socket.
        client.flush();
        if (i + 1 < chunks.size()) // the server looks at the chunk on its own
            SpinUntil([&] { return Settled(server, &client); }, kWaitMs);
    }
    // No settling is awaited after the last chunk; the wait ends when the server closes the
    // connection, or after kWaitMs.
    SpinUntil([&] { return ex.closed || client.state() == QAbstractSocket::UnconnectedState; },
              kWaitMs);
    // Bytes that arrived together with the close may not have passed through readyRead yet.
    ex.data += client.readAll();
    ex.closed = ex.closed || client.state() == QAbstractSocket::UnconnectedState;
    return ex;
}

// Takes the type verbatim, so " image/png" gives "Content-Type:  image/png" with two blanks.
// OkHead("text/css", 12) gives Content-Length: 12 and Connection: close.
QByteArray OkHead(const QByteArray& type, qsizetype length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
        + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

// The body "Error 404." is 10 bytes, so Content-Length is 10. Only 405 gets an Allow: GET line,
// placed right after the status line.
QByteArray ErrorAnswer(int code, const QByteArray& reason)
{
    const QByteArray body = "Error " + QByteArray::number(code) + ".";
    QByteArray a = "HTTP/1.1 " + QByteArray::number(code) + " " + reason + "\r\n";
    if (code == 405)
        a += "Allow: GET\r\n";
    a += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    return a;
}

// The path goes in unencoded and unchecked, so tests can send odd or escaping paths as they are.
QByteArray Get(const QByteArray& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// The length is given because the literal holds NUL bytes, which would otherwise end it early. It
// puts binary bytes into a served body.
const QByteArray kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// The content of secret.txt, which lies beside the root and must never show up in an answer.
const QByteArray kSecret("TOP SECRET");

} // namespace

// All slots share one server on m_root. m_base holds the root and what lies outside it, and the
// whole tree is removed with the object.
class TestStaticFileServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_base;
    QString m_root;
    // Listens on a port the system picks in initTestCase; Port reads that port back.
    WebServer::HTTPServer m_server;

    // Creates parent folders first, so "a/x.txt" also makes folder a. A failed open is recorded as
    // a failure and ends only Write, not its caller.
    void Write(const QString& relative, const QByteArray& content)
    {
        const QString path = m_root + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    quint16 Port() const { return m_server.serverPort(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_base.isValid());
        m_root = m_base.path() + "/root";
        QVERIFY(QDir().mkpath(m_root));

        // Lies outside the root; the links below and the escaping paths in neverLeavesTheRoot all
        // aim at it.
        QFile secret(m_base.path() + "/secret.txt");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(kSecret);
        secret.close();

        Write("index.html", "<p>root</p>");
        Write("b.css", "b{color:red}");
        Write("a/x.txt", "x");
        Write("docs/index.html", "<p>docs</p>");
        Write("logo.png", kPng);
        Write("LOGO.PNG", "upper-case png");
        Write("font.woff", "woff");
        Write("font.woff2", "woff2");
        Write("data.json", "{\"a\":1}");
        Write("script.js", "var a;");
        Write("notes.txt", "notes");
        Write("page", "page without extension");
        Write("a b.html", "blank in name");
        // "%41" and "A" together show whether "/%2541" is decoded once (to "%41") or twice (to
        // "A").
        Write("%41", "percent name");
        Write("A", "decoded twice");
        // A name with a two-byte UTF-8 character, asked for as "%C3%A9".
        Write(QString::fromUtf8("caf\xC3\xA9.txt"), "utf-8 name");
        Write("empty.txt", "");

        // Links: one inside the root, three that lead out of it.
        QVERIFY(QFile::link(m_root + "/docs", m_root + "/inside"));
        // The target is outside the root, though the link itself lies inside it.
        QVERIFY(QFile::link(m_base.path() + "/secret.txt", m_root + "/leak.txt"));
        QVERIFY(QFile::link(m_base.path(), m_root + "/out"));
        QVERIFY(QFile::link(m_base.path() + "/secret.txt", m_root + "/docs/up.txt"));

#ifdef Q_OS_UNIX
        // Not a regular file: reading it would block the event thread.
        QCOMPARE(::mkfifo(QFile::encodeName(m_root + "/pipe.html").constData(), 0600), 0);
#endif

        // rootDir is set before Listen. Port 0 lets the system choose a free port.
        m_server.rootDir = m_root;
        QVERIFY(m_server.Listen(0));
        QVERIFY(m_server.isListening());
        QVERIFY(Port() != 0);
    }

    void listensOnLoopbackOnly()
    {
        // QHostAddress::LocalHost is the IPv4 loopback, so the server is not reachable from other
        // hosts.
        QCOMPARE(m_server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    }

    void servesFilesWithTheirContentType_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("root index") << Get("/") << QByteArray("text/html") << QByteArray("<p>root</p>");
        QTest::newRow("folder index") << Get("/docs/") << QByteArray("text/html") << QByteArray("<p>docs</p>");
        QTest::newRow("parent step") << Get("/a/../b.css") << QByteArray("text/css") << QByteArray("b{color:red}");
        // The expected type keeps its leading blank, as the server gives it.
        QTest::newRow("png, two blanks") << Get("/logo.png") << QByteArray(" image/png") << kPng;
        QTest::newRow("upper-case png") << Get("/LOGO.PNG") << QByteArray(" image/png") << QByteArray("upper-case png");
        QTest::newRow("woff2 over woff") << Get("/font.woff2") << QByteArray("font/woff2") << QByteArray("woff2");
        QTest::newRow("woff") << Get("/font.woff") << QByteArray("font/woff") << QByteArray("woff");
        QTest::newRow("json over js") << Get("/data.json") << QByteArray("application/json") << QByteArray("{\"a\":1}");
        QTest::newRow("js") << Get("/script.js") << QByteArray("application/javascript") << QByteArray("var a;");
        // .txt is not in the table, so the fallback text/html applies.
        QTest::newRow("unknown is html") << Get("/notes.txt") << QByteArray("text/html") << QByteArray("notes");
        // The file is "page", found from the part before '?'. The type, though, comes from the
        // whole string, query included.
        QTest::newRow("type from query, file before it")
            << Get("/page?x=a.css") << QByteArray("text/css") << QByteArray("page without extension");
        QTest::newRow("encoded blank") << Get("/a%20b.html") << QByteArray("text/html") << QByteArray("blank in name");
        QTest::newRow("decoded once") << Get("/%2541") << QByteArray("text/html") << QByteArray("percent name");
        QTest::newRow("utf-8 name") << Get("/caf%C3%A9.txt") << QByteArray("text/html") << QByteArray("utf-8 name");
        QTest::newRow("empty file") << Get("/empty.txt") << QByteArray("text/html") << QByteArray();
        QTest::newRow("link inside root") << Get("/inside/index.html") << QByteArray("text/html") << QByteArray("<p>docs</p>");
        // The method is matched whatever its case, and lines may end in a bare line feed.
        QTest::newRow("lower-case get") << QByteArray("get /b.css HTTP/1.1\r\n\r\n") << QByteArray("text/css") << QByteArray("b{color:red}");
        QTest::newRow("line feeds only") << QByteArray("GET /b.css HTTP/1.1\nHost: x\n\n") << QByteArray("text/css") << QByteArray("b{color:red}");
        // Two requests in one write get only the first answer, then the close.
        QTest::newRow("one answer per connection")
            << QByteArray(Get("/b.css") + Get("/index.html")) << QByteArray("text/css") << QByteArray("b{color:red}");
    }
    void servesFilesWithTheirContentType()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        const Exchange ex = Talk(m_server, { request });
        // Whole bytes are compared, so an extra or missing header, or anything sent after the
        // body, fails the row.
        QCOMPARE(ex.data, OkHead(type, body.size()) + body);
        QVERIFY(ex.closed);
    }

    // The rows show that matching ignores case and that the query counts. When two rows match, the
    // later table row decides.
    void contentTypeTable_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("htm") << QByteArray("/a.htm") << QByteArray("text/html");
        QTest::newRow("html") << QByteArray("/a.html") << QByteArray("text/html");
        QTest::newRow("css") << QByteArray("/a.css") << QByteArray("text/css");
        QTest::newRow("js") << QByteArray("/a.js") << QByteArray("application/javascript");
        QTest::newRow("png") << QByteArray("/a.png") << QByteArray(" image/png");
        QTest::newRow("woff") << QByteArray("/a.woff") << QByteArray("font/woff");
        QTest::newRow("woff2") << QByteArray("/a.WOFF2") << QByteArray("font/woff2");
        QTest::newRow("ttf") << QByteArray("/a.ttf") << QByteArray("font/ttf");
        QTest::newRow("svg") << QByteArray("/a.Svg") << QByteArray("font/svg");
        QTest::newRow("json") << QByteArray("/a.json") << QByteArray("application/json");
        QTest::newRow("later row wins") << QByteArray("/a.json.css") << QByteArray("application/json");
        QTest::newRow("query counts") << QByteArray("/a.css?v=b.js") << QByteArray("application/javascript");
        QTest::newRow("nothing") << QByteArray("/readme") << QByteArray("text/html");
        QTest::newRow("empty") << QByteArray() << QByteArray("text/html");
        // A match at position 0 is not taken, so ".css" gets the fallback.
        QTest::newRow("match at first character") << QByteArray(".css") << QByteArray("text/html");
    }
    void contentTypeTable()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, type);
        QCOMPARE(WebServer::HTTPConnection::ContentTypeForPath(path), type);
    }

    // The rows expect hex in either case and one pass only. Invalid or cut-short escapes stay
    // verbatim, and %00 becomes a real NUL byte.
    void percentDecoding_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("blank") << QByteArray("a%20b") << QByteArray("a b");
        QTest::newRow("both cases") << QByteArray("%4a%4A") << QByteArray("JJ");
        QTest::newRow("never twice") << QByteArray("%2541") << QByteArray("%41");
        QTest::newRow("not hex") << QByteArray("%zz%g1") << QByteArray("%zz%g1");
        QTest::newRow("cut short") << QByteArray("a%4") << QByteArray("a%4");
        QTest::newRow("lone percent") << QByteArray("%") << QByteArray("%");
        QTest::newRow("octets") << QByteArray("%C3%A9") << QByteArray("\xC3\xA9");
        QTest::newRow("nul") << QByteArray("a%00") << QByteArray("a\0", 2);
    }
    void percentDecoding()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(WebServer::HTTPConnection::ConvertURLString(in), out);
    }

    void neverLeavesTheRoot_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("dot dot") << QByteArray("/../secret.txt");
        QTest::newRow("dot dot after a folder") << QByteArray("/a/../../secret.txt");
        QTest::newRow("encoded dot dot") << QByteArray("/%2e%2e/secret.txt");
        QTest::newRow("encoded upper-case") << QByteArray("/%2E%2E/secret.txt");
        QTest::newRow("encoded inside a folder") << QByteArray("/a/%2e%2e/%2e%2e/secret.txt");
        QTest::newRow("encoded slash") << QByteArray("/..%2fsecret.txt");
        QTest::newRow("all encoded") << QByteArray("/%2e%2e%2fsecret.txt");
        // The first %2f decodes to '/', followed by the raw absolute path of m_base. After
        // decoding, the segment names a file by its full path.
        QTest::newRow("absolute in a segment") << QByteArray("/%2f" + QFile::encodeName(m_base.path()) + "%2fsecret.txt");
        // The NUL must not cut the name down to index.html.
        QTest::newRow("encoded nul") << QByteArray("/index.html%00");
        QTest::newRow("link to a file outside") << QByteArray("/leak.txt");
        QTest::newRow("link in a subfolder") << QByteArray("/docs/up.txt");
        QTest::newRow("through a linked folder") << QByteArray("/out/secret.txt");
        // Refused although the target lies inside the root, because the way to it leaves through
        // the "out" link.
        QTest::newRow("out and back in") << QByteArray("/out/root/index.html");
    }
    void neverLeavesTheRoot()
    {
        QFETCH(QByteArray, path);
        const Exchange ex = Talk(m_server, { Get(path) });
        // The same 404, byte for byte, as for a file that does not exist.
        QCOMPARE(ex.data, ErrorAnswer(404, "Not Found"));
        QVERIFY(ex.closed);
        // The mapping itself refuses, whatever the caller does with it.
        WebServer::HTTPConnection probe;
        probe.RootDir = m_root;
        QCOMPARE(probe.GetHTTPFileFromPath(path), QString());
    }

    void missingFilesGet404_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("missing file") << Get("/missing.html");
        QTest::newRow("missing folder") << Get("/nodir/x.css");
        // 404, while "/a/../b.css" is served: the steps are checked against folders that exist.
        QTest::newRow("missing step before dot dot") << Get("/nodir/../b.css");
        QTest::newRow("folder without index") << Get("/a/");
        // A folder named without its trailing slash gets no index lookup.
        QTest::newRow("folder without slash") << Get("/docs");
        QTest::newRow("path without slash") << Get("index.html");
        // The two blanks leave the path empty.
        QTest::newRow("empty path") << QByteArray("GET  /b.css HTTP/1.1\r\n\r\n");
        // A "." segment is refused, unlike a ".." that stays inside the root.
        QTest::newRow("dot segment") << Get("/./b.css");
#ifdef Q_OS_UNIX
        // The FIFO gets the same 404 as a missing file.
        QTest::newRow("named pipe") << Get("/pipe.html");
#endif
    }
    void missingFilesGet404()
    {
        QFETCH(QByteArray, request);
        const Exchange ex = Talk(m_server, { request });
        QCOMPARE(ex.data, ErrorAnswer(404, "Not Found"));
        QVERIFY(ex.data.endsWith("Error 404."));
        QVERIFY(ex.closed);
    }

    void otherMethodsGet405_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        // The three body bytes are sent, and the answer is still the plain 405 followed by the
        // close.
        QTest::newRow("POST with a body")
            << QByteArray("POST /b.css HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc") << ErrorAnswer(405, "Method Not Allowed");
        QTest::newRow("HEAD") << QByteArray("HEAD /b.css HTTP/1.1\r\n\r\n") << ErrorAnswer(405, "Method Not Allowed");
        QTest::newRow("PUT") << QByteArray("PUT /new.txt HTTP/1.1\r\n\r\n") << ErrorAnswer(405, "Method Not Allowed");
        QTest::newRow("DELETE") << QByteArray("DELETE /b.css HTTP/1.1\r\n\r\n") << ErrorAnswer(405, "Method Not Allowed");
        // The method must be exactly GET; a longer word starting with GET does not count.
        QTest::newRow("GETX") << QByteArray("GETX /b.css HTTP/1.1\r\n\r\n") << ErrorAnswer(405, "Method Not Allowed");
        // An empty line where the request line should be gets 400 rather than 405.
        QTest::newRow("no request line") << QByteArray("\r\n\r\n") << ErrorAnswer(400, "Bad Request");
    }
    void otherMethodsGet405()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        const Exchange ex = Talk(m_server, { request });
        QCOMPARE(ex.data, answer);
        QVERIFY(ex.closed);
    }

    void requestInChunks_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("inside the method") << QByteArray("GE") << QByteArray("T /b.css HTTP/1.1\r\n\r\n");
        QTest::newRow("inside the path") << QByteArray("GET /b.c") << QByteArray("ss HTTP/1.1\r\n\r\n");
        QTest::newRow("between header lines") << QByteArray("GET /b.css HTTP/1.1\r\n") << QByteArray("Host: x\r\n\r\n");
        // The split falls between the \r and the \n of the closing empty line, so "\r\n\r" alone
        // must not end the request.
        QTest::newRow("inside the empty line") << QByteArray("GET /b.css HTTP/1.1\r\n\r") << QByteArray("\n");
    }
    void requestInChunks()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        const Exchange ex = Talk(m_server, { first, second });
        QCOMPARE(ex.early, QByteArray()); // nothing answered from the first chunk
        QCOMPARE(ex.data, OkHead("text/css", 12) + "b{color:red}");
        QVERIFY(ex.closed);
    }

    void connectionsAreIndependent()
    {
        QTcpSocket slow;
        QByteArray slowData;
        connect(&slow, &QTcpSocket::readyRead, this, [&] { slowData += slow.readAll(); });
        slow.connectToHost(QHostAddress::LocalHost, Port());
        QVERIFY(slow.waitForConnected(kWaitMs));
        slow.write("GET /index");
        slow.flush();

        const Exchange quick = Talk(m_server, { Get("/b.css") });
        QCOMPARE(quick.data, OkHead("text/css", 12) + "b{color:red}");
        // Talk ran the event loop until the quick client was closed, so any answer to the slow
        // client would have arrived by now.
        QVERIFY(slowData.isEmpty());

        slow.write(".html HTTP/1.1\r\n\r\n");
        // The server closes the slow connection once its answer is sent.
        QTRY_VERIFY(slow.state() == QAbstractSocket::UnconnectedState);
        slowData += slow.readAll();
        QCOMPARE(slowData, OkHead("text/html", 11) + "<p>root</p>");
    }

    void overLongRequestsAreRefused_data()
    {
        const qsizetype cap = WebServer::HTTPConnection::kMaxRequestSize;
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray tooLong = ErrorAnswer(431, "Request Header Fields Too Large");

        QTest::newRow("endless request line")
            << QList<QByteArray>{ "GET /" + QByteArray(cap + 100, 'a') } << tooLong;
        // The first chunk is half the cap. The second brings the total to about one and a half
        // times the cap, with no line end anywhere.
        QTest::newRow("endless, in two chunks")
            << QList<QByteArray>{ "GET /" + QByteArray(cap / 2, 'a'), QByteArray(cap, 'a') } << tooLong;
        QTest::newRow("complete but too large")
            << QList<QByteArray>{ "GET /b.css HTTP/1.1\r\nX-Fill: " + QByteArray(cap, 'f') + "\r\n\r\n" } << tooLong;
        // 21 bytes of request line, 8 of "X-Fill: " and 4 of line ends, plus cap - 100, gives cap
        // - 67, under the limit.
        QTest::newRow("just below the limit is served")
            << QList<QByteArray>{ "GET /b.css HTTP/1.1\r\nX-Fill: " + QByteArray(cap - 100, 'f') + "\r\n\r\n" }
            << QByteArray(OkHead("text/css", 12) + "b{color:red}");
    }
    void overLongRequestsAreRefused()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, answer);
        const Exchange ex = Talk(m_server, chunks);
        QCOMPARE(ex.data, answer);
        QVERIFY(ex.closed);
        // Refusing one request leaves the server listening.
        QVERIFY(m_server.isListening());
    }

    void serverErrorsStopListening()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();

        // A second server on a port that is taken.
        WebServer::HTTPServer second;
        second.rootDir = m_root;
        // Binding to the port m_server holds fails with AddressInUseError, and its number appears
        // in the message.
        QVERIFY(!second.Listen(Port()));
        QCOMPARE(dialogs.messages,
                 QStringList{ "Server Error: " + QString::number(int(QAbstractSocket::AddressInUseError)) });
        QVERIFY(!second.isListening());

        // Any error the platform reports.
        WebServer::HTTPServer third;
        third.rootDir = m_root;
        QVERIFY(third.Listen(0));
        // Called directly with a code no socket reported. Any code is expected to be shown and to
        // stop listening.
        third.Event_Error(7);
        QCOMPARE(dialogs.messages.last(), QString("Server Error: 7"));
        QVERIFY(!third.isListening());
        // Cleared so that later tests start with no messages.
        dialogs.Reset();
    }

    // A large file goes out as the client takes it: while the client reads
    // nothing, the server holds at most a few pieces of it, also once the
    // system's buffers are full and the server cannot send on; once the
    // client reads, the whole file arrives intact, and the server never
    // held more on the way.
    void largeFilesAreSentAsTheClientReads()
    {
        // The bytes depend on the position and on the 4096-byte block. Bytes 0 and 4096 are 0 and
        // 1, where i * 131 alone would make both 0. A lost, repeated or shifted block therefore
        // changes the comparison.
        QByteArray big(32 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 131 + i / 4096) & 0xff);
        Write("big.bin", big);
        // The most the server may hold: its pending limit plus one more chunk.
        const qint64 bound = WebServer::HTTPConnection::kMaxPending + WebServer::HTTPConnection::kChunkSize;

        QTcpSocket client;
        // With this small read buffer the socket stops draining the system, so the system buffers
        // fill.
        client.setReadBufferSize(4096); // takes almost nothing from the system
        client.connectToHost(QHostAddress::LocalHost, Port());
        QVERIFY(client.waitForConnected(kWaitMs));
        client.write(Get("/big.bin"));
        client.flush();
        QPointer<WebServer::HTTPConnection> serving;
        // The connection with unwritten data is the one serving big.bin.
        SpinUntil([&] {
            for (auto* c : m_server.findChildren<WebServer::HTTPConnection*>())
                if (c->state() == QAbstractSocket::ConnectedState && c->bytesToWrite() > 0)
                    serving = c;
            return !serving.isNull();
        }, kWaitMs);
        QVERIFY(serving);
        // What the server holds, each time it has given some to the system
        // (and topped up what waits).
        qint64 most = serving->bytesToWrite();
        // serving is the context object, so the lambda is dropped with the connection; unwatch
        // also disconnects it when the test leaves.
        const QMetaObject::Connection watch = connect(serving, &QTcpSocket::bytesWritten, serving, [&most, &serving] {
            most = std::max(most, serving->bytesToWrite());
        });
        const auto unwatch = qScopeGuard([&watch] { QObject::disconnect(watch); });

#ifdef Q_OS_UNIX
        // The system's buffers fill: the server has more to send and the
        // system takes no more of it.
        auto full = [&] {
            if (!serving || serving->bytesToWrite() == 0)
                return false;
            pollfd p{int(serving->socketDescriptor()), POLLOUT, 0};
            // POLLOUT not ready within a zero timeout means the send buffer is full.
            return ::poll(&p, 1, 0) == 0;
        };
        SpinUntil(full, kWaitMs);
        QVERIFY(full());
        // Gives the server one more turn after its last bytesWritten, so that it could refill
        // before being measured.
        QCoreApplication::processEvents(); // the server had its turn once more
#else
        QTest::qWait(1000); // the system's buffers fill; the server must stop there
#endif
        QVERIFY(serving);
        QVERIFY2(serving->bytesToWrite() <= bound, QByteArray::number(serving->bytesToWrite()).constData());
        QVERIFY2(most <= bound, QByteArray::number(most).constData());

        // 0 lifts the limit, so the client drains everything again.
        client.setReadBufferSize(0);
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        // Takes what was already buffered before readyRead was connected.
        received += client.readAll();
        const QByteArray expected = OkHead("text/html", big.size()) + big;
        // However slow the machine, the file keeps coming: only a transfer
        // that stops short fails.
        auto over = [&] { return received.size() >= expected.size() || client.state() != QAbstractSocket::ConnectedState; };
        // The loop goes on as long as each wait brings more data. It stops when the file is
        // complete, when the connection ends, or when a whole kWaitMs passes with no progress.
        for (qsizetype before = -1; !over() && received.size() > before;) {
            before = received.size();
            SpinUntil([&] { return over() || received.size() > before; }, kWaitMs);
        }
        received += client.readAll();
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
        QVERIFY2(most <= bound, QByteArray::number(most).constData());
        // After the last byte the server closes the connection.
        QTRY_VERIFY(client.state() == QAbstractSocket::UnconnectedState);
        // Removed so that the other tests see the tree as initTestCase left it.
        QFile::remove(m_root + "/big.bin");
    }

    void withoutRootNothingIsServed()
    {
        WebServer::HTTPServer bare;
        // No rootDir is set, so every request is expected to get 404.
        QVERIFY(bare.Listen(0));
        const Exchange ex = Talk(bare, { Get("/index.html") });
        QCOMPARE(ex.data, ErrorAnswer(404, "Not Found"));
    }
};

QM_TEST_MAIN(TestStaticFileServer)
#include "test_staticfileserver.moc"
