#include "shell/core/StaticFileServer.h"

#include "data/Dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

namespace WebServer {

namespace {

struct ContentTypeRule {
    const char* extension;
    const char* type;
};

// Searched in this order; a later match replaces an earlier one, so ".json"
// wins over ".js" and ".woff2" over ".woff". The blank before "image/png" is
// what existing pages have always been served with.
const ContentTypeRule kContentTypes[] = {
    { ".htm", "text/html" },
    { ".css", "text/css" },
    { ".js", "application/javascript" },
    { ".png", " image/png" },
    { ".woff", "font/woff" },
    { ".woff2", "font/woff2" },
    { ".ttf", "font/ttf" },
    { ".svg", "font/svg" },
    { ".json", "application/json" },
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// End of the header block (index just after the empty line), or -1. Lines may
// end with CR LF or with LF alone. The search starts at `from`.
qsizetype HeaderEnd(const QByteArray& data, qsizetype from)
{
    const qsizetype lf = data.indexOf("\n\n", from);
    const qsizetype crlf = data.indexOf("\n\r\n", from);
    if (lf < 0 && crlf < 0)
        return -1;
    if (crlf < 0 || (lf >= 0 && lf < crlf))
        return lf + 2;
    return crlf + 3;
}

bool IsInside(const QString& canonical, const QString& root)
{
    if (canonical == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return canonical.startsWith(prefix);
}

} // namespace

// ---------------------------------------------------------------- connection

HTTPConnection::HTTPConnection(QObject* parent)
    : QTcpSocket(parent)
{
    // Bounds what one read can hand us; the request itself is capped below.
    setReadBufferSize(4 * kMaxRequestSize);

    connect(this, &QTcpSocket::readyRead, this, &HTTPConnection::Event_DataAvailable);
    connect(this, &QTcpSocket::bytesWritten, this, [this](qint64) {
        if (m_file)
            SendMore();
        else if (m_answered && bytesToWrite() == 0)
            Event_SendComplete();
    });
    connect(this, &QTcpSocket::disconnected, this, &QObject::deleteLater);

    // A client that never completes its request does not keep the
    // connection (and its buffer) forever.
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(kRequestTimeoutMs);
    connect(&m_requestTimer, &QTimer::timeout, this, [this] {
        abort();
        deleteLater();
    });
    m_requestTimer.start();
}

void HTTPConnection::Event_DataAvailable()
{
    const QByteArray chunk = readAll();
    if (m_answered)
        return; // one answer per connection; anything after it is dropped

    // The empty line may straddle two chunks: look back two bytes.
    const qsizetype from = qMax<qsizetype>(0, m_received.size() - 2);
    m_received += chunk;
    const qsizetype end = HeaderEnd(m_received, from);
    if (end < 0) {
        if (m_received.size() > kMaxRequestSize)
            SendError(431, "Request Header Fields Too Large");
        return;
    }
    if (end > kMaxRequestSize) {
        SendError(431, "Request Header Fields Too Large");
        return;
    }
    const QByteArray request = m_received.left(end);
    m_received.clear();
    ProcessHeaders(request);
}

void HTTPConnection::Event_SendComplete()
{
    // Read away what the client may still have sent (a body, the rest of an
    // over-long request) so closing does not reset the connection under the
    // answer.
    readAll();
    disconnectFromHost();
}

QByteArray HTTPConnection::ConvertURLString(const QByteArray& text)
{
    if (!text.contains('%'))
        return text;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text.at(i + 1));
            const int lo = HexValue(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QByteArray HTTPConnection::ContentTypeForPath(const QByteArray& path)
{
    const QByteArray lower = path.toLower();
    QByteArray type = "text/html";
    for (const ContentTypeRule& rule : kContentTypes) {
        // A match at the very first character of the path does not count.
        if (lower.indexOf(rule.extension) > 0)
            type = rule.type;
    }
    return type;
}

QString HTTPConnection::GetHTTPFileFromPath(const QByteArray& path) const
{
    if (RootDir.isEmpty())
        return {};
    const QFileInfo rootInfo(RootDir);
    const QString root = rootInfo.canonicalFilePath();
    if (root.isEmpty() || !rootInfo.isDir())
        return {};

    QByteArray target = path;
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);

    const QList<QByteArray> fields = target.split('/');
    // The field before the first "/" is not walked.
    QString current = root;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        QByteArray field = fields.at(i);
        if (field == "..") {
            if (current == root)
                return {}; // never above the root
            current = QFileInfo(current).path();
            continue;
        }
        if (field.isEmpty()) {
            if (i != fields.size() - 1)
                continue; // "//" in the middle of a path
            field = "index.html";
        }
        const QByteArray name = ConvertURLString(field);
        if (name == "." || name == ".." || name.contains('/') || name.contains('\\')
            || name.contains('\0'))
            return {};
        const QFileInfo child(current + QLatin1Char('/') + QFile::decodeName(name));
        if (!child.exists())
            return {};
        // Symbolic links are followed; where they lead must still be inside.
        const QString canonical = child.canonicalFilePath();
        if (canonical.isEmpty() || !IsInside(canonical, root))
            return {};
        current = canonical;
    }
    return current;
}

void HTTPConnection::ProcessHeaders(const QByteArray& request)
{
    qsizetype lineEnd = request.indexOf('\n');
    if (lineEnd < 0)
        lineEnd = request.size();
    QByteArray requestLine = request.left(lineEnd);
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    const qsizetype cr = requestLine.indexOf('\r');
    if (cr >= 0)
        requestLine.truncate(cr);

    // Fields are separated by single blanks; two blanks make an empty field.
    const QList<QByteArray> fields = requestLine.split(' ');
    const QByteArray method = fields.value(0);
    const QByteArray path = fields.value(1);

    if (method.isEmpty()) {
        SendError(400, "Bad Request");
        return;
    }
    if (method.compare("GET", Qt::CaseInsensitive) != 0) {
        SendError(405, "Method Not Allowed");
        return;
    }

    const QByteArray contentType = ContentTypeForPath(path);
    const QString file = GetHTTPFileFromPath(path);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        SendError(404, "Not Found");
        return;
    }
    auto f = std::make_unique<QFile>(file);
    if (!f->open(QIODevice::ReadOnly)) {
        SendError(404, "Not Found");
        return;
    }
    const qint64 length = f->size();

    QByteArray head;
    head += "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n";
    head += "\r\n";
    SendAnswer(head);
    if (state() != QAbstractSocket::ConnectedState)
        return;
    m_file = std::move(f);
    m_remaining = length;
    SendMore();
}

void HTTPConnection::SendMore()
{
    while (m_file && m_remaining > 0 && bytesToWrite() < kMaxPending) {
        QByteArray piece(qMin(kChunkSize, m_remaining), Qt::Uninitialized);
        const qint64 n = m_file->read(piece.data(), piece.size());
        if (n <= 0) {
            // Unreadable, or shorter than announced: the answer cannot be
            // completed, so the client must not take it as whole.
            m_file.reset();
            abort();
            deleteLater();
            return;
        }
        piece.truncate(n);
        if (write(piece) != n) {
            m_file.reset();
            abort();
            deleteLater();
            return;
        }
        m_remaining -= n;
    }
    if (m_file && m_remaining == 0)
        m_file.reset();
    if (!m_file && bytesToWrite() == 0)
        Event_SendComplete();
}

void HTTPConnection::SendError(int code, const QByteArray& reason)
{
    const QByteArray body = "Error " + QByteArray::number(code) + ".";
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(code) + " " + reason + "\r\n";
    if (code == 405)
        answer += "Allow: GET\r\n";
    answer += "Content-Type: text/plain\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer += "Connection: close\r\n";
    answer += "\r\n";
    answer += body;
    SendAnswer(answer);
}

void HTTPConnection::SendAnswer(const QByteArray& answer)
{
    m_answered = true;
    m_received.clear();
    m_requestTimer.stop();
    if (write(answer) < 0) {
        abort();
        deleteLater();
    }
}

// ---------------------------------------------------------------- server

HTTPServer::HTTPServer(QObject* parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError error) { Event_Error(int(error)); });
}

bool HTTPServer::Listen(quint16 port)
{
    if (listen(QHostAddress::LocalHost, port))
        return true;
    Event_Error(int(serverError()));
    return false;
}

HTTPConnection* HTTPServer::Event_AddSocket()
{
    auto* connection = new HTTPConnection(this);
    connection->RootDir = rootDir;
    return connection;
}

void HTTPServer::Event_Error(int code)
{
    Dialogs::MessageBox(QStringLiteral("Server Error: ") + QString::number(code));
    close();
}

void HTTPServer::incomingConnection(qintptr socketDescriptor)
{
    HTTPConnection* connection = Event_AddSocket();
    if (!connection->setSocketDescriptor(socketDescriptor))
        delete connection;
}

} // namespace WebServer
