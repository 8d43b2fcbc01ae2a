// A small HTTP server for the static files under one root folder.
//
// Every connection carries exactly one answer: a GET of an existing file gets
// "HTTP/1.1 200 OK" with the file's content type, its length and
// "Connection: close", then the whole file; anything else gets a short error
// answer. The connection is closed once the answer has been sent. A file is
// read and sent a piece at a time as the client takes it, so a client that
// reads slowly or not at all never makes the server hold the whole file.
//
// Safety rules of this server:
//  - it listens on the loopback interface only;
//  - it never serves anything outside its root folder: ".." never climbs
//    above the root, a path segment that decodes to ".", ".." or to a text
//    with a slash is refused, and every step is resolved through symbolic
//    links and must stay inside the (resolved) root folder;
//  - a request is collected until its header block is complete (it may
//    arrive in several chunks) and may not exceed kMaxRequestSize bytes;
//  - methods other than GET get "405 Method Not Allowed".
//
// Nothing in the program starts a server; whoever starts one sets rootDir and
// calls Listen.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace WebServer {

// One client connection: collects the request, answers it once, closes.
class HTTPConnection : public QTcpSocket {
    Q_OBJECT
public:
    // Largest request (request line plus header lines) accepted, in bytes.
    static constexpr qsizetype kMaxRequestSize = 16 * 1024;
    // A connection whose request is not complete after this time is dropped.
    static constexpr int kRequestTimeoutMs = 30 * 1000;
    // A file is sent in pieces of this size, the next one read only when
    // less than kMaxPending bytes wait to go out.
    static constexpr qint64 kChunkSize = 64 * 1024;
    static constexpr qint64 kMaxPending = 256 * 1024;

    explicit HTTPConnection(QObject* parent = nullptr);

    // The root folder of the served files (the server's rootDir).
    QString RootDir;

    // Reads what has arrived and answers once the request is complete.
    void Event_DataAvailable();
    // The answer has been written out: close the connection.
    void Event_SendComplete();

    // Percent-decodes one path segment in a single left-to-right pass:
    // "%" and two hex digits become that byte, everything else (also a "%"
    // without two hex digits) stays; decoded bytes are never decoded again.
    static QByteArray ConvertURLString(const QByteArray& text);

    // The content type for a request path (as received, query included).
    static QByteArray ContentTypeForPath(const QByteArray& path);

    // Maps a request path to the canonical path of an existing item inside
    // RootDir; empty when there is none or the path leaves the root.
    QString GetHTTPFileFromPath(const QByteArray& path) const;

    // Answers one complete request (request line and header lines).
    void ProcessHeaders(const QByteArray& request);

private:
    void SendAnswer(const QByteArray& answer);
    void SendError(int code, const QByteArray& reason);
    // Tops up what waits to go out with the next pieces of the file.
    void SendMore();

    QByteArray m_received;
    std::unique_ptr<QFile> m_file; // the file being sent, until its last piece
    qint64 m_remaining = 0;        // bytes of it still to send
    bool m_answered = false;
    QTimer m_requestTimer;
};

// The listening server; creates one HTTPConnection per accepted client.
class HTTPServer : public QTcpServer {
    Q_OBJECT
public:
    explicit HTTPServer(QObject* parent = nullptr);

    // The root folder of the served files; set it before Listen.
    QString rootDir;

    // Starts listening on 127.0.0.1 at the given port (0: any free port).
    // On failure reports the error through Event_Error and returns false.
    bool Listen(quint16 port = 0);

    // A fresh connection object bound to this server's root folder.
    HTTPConnection* Event_AddSocket();

    // Shows "Server Error: " and the code, then stops listening.
    void Event_Error(int code);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

} // namespace WebServer
