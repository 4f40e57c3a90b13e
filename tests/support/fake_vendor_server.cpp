/*
 * Speaks enough HTTP/1.1 over loopback sockets to answer API calls from scripted replies, handlers
 * and built-in login and refresh endpoints. Bytes gather in a buffer per socket; processBuffer
 * cuts complete requests out of it, logs them, asks answer() for a response and passes that to
 * send(), at once or after a delay or gate. While answer() runs, a scope object points the serving
 * store and settings at the company the request names. Everything is driven by signals and timers,
 * so the owner's event loop must run for anything to be answered.
 */
#include "tests/support/fake_vendor_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

QByteArray reasonPhrase(const int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The value of `param` in a header such as `form-data; name="x"` (quotes removed).
QByteArray headerParam(const QByteArray &header, const QByteArray &param)
{
    // Only the header's side is lowered, so `param` must be passed in lower case. For `form-data;
    // name="x"` and "name", the first piece has no "=" and is skipped; the second gives `"x"`,
    // returned as x.
    for (const QByteArray &piece : header.split(';')) {
        const QByteArray p = piece.trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != param)
            continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// Walks from delimiter to delimiter; at the top of each turn `pos` stands on one. With boundary B,
// the body "--B", headers, blank line, "1", "--B--" gives one part whose data is "1", and the two
// dashes after the second delimiter end the loop. A last part with no delimiter after it is
// dropped.
QList<FakeRequest::Part> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<FakeRequest::Part> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(pos, next - pos);
        const qsizetype headersEnd = chunk.indexOf("\r\n\r\n");
        FakeRequest::Part part;
        const QByteArray headers = headersEnd >= 0 ? chunk.left(headersEnd) : QByteArray();
        // The 4 skips the blank line's "\r\n\r\n". A chunk without one is taken as data alone,
        // with no name or type.
        part.data = headersEnd >= 0 ? chunk.mid(headersEnd + 4) : chunk;
        for (const QByteArray &line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParam(value, "name");
                part.fileName = QString::fromUtf8(headerParam(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        parts.append(part);
        // Steps over the line break only, which puts `pos` back on the delimiter as the next turn
        // expects.
        pos = next + 2;
    }
    return parts;
}

} // namespace

// Points the server at the store and settings of the company a request names, for as long as
// the request is being answered.
class FakeServingScope
{
public:
    // A missing or unknown company leaves the pointers alone, so the default store and settings
    // serve the request. The pointers reach into map nodes, which std::map does not move when a
    // handler adds another company.
    FakeServingScope(FakeVendorServer &server, const FakeRequest &request) : m_server(server)
    {
        const QString company =
            QString::fromUtf8(request.header("x-company-name")).trimmed().toLower();
        const auto it = server.m_companies.find(company);
        if (company.isEmpty() || it == server.m_companies.end())
            return;
        server.m_serving = &it->second.store;
        server.m_servingSettings = &it->second.settings;
    }
    ~FakeServingScope()
    {
        // Goes back to the default store, not to whatever was set before, so these scopes must not
        // be nested.
        m_server.m_serving = &m_server.m_store;
        m_server.m_servingSettings = &m_server.m_settings;
    }
    FakeServingScope(const FakeServingScope &) = delete;
    FakeServingScope &operator=(const FakeServingScope &) = delete;

private:
    FakeVendorServer &m_server;
};

Json FakeRequest::json() const
{
    try {
        return Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::exception &) {
        // An empty body ends up here too, since the parser rejects empty input. The result is a
        // JSON null, which is why refresh and login check is_object() before they look up a key.
        return nullptr;
    }
}

// Answers the first part of that name, or null. The pointer leads into this request's own list, so
// it must not outlive the request or a change to `parts`.
const FakeRequest::Part *FakeRequest::part(const QByteArray &name) const
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

FakeResponse FakeResponse::json(const int status, const Json &body)
{
    FakeResponse response;
    response.status = status;
    // dump() throws when a string in `body` is not valid UTF-8, so text has to be converted before
    // it is put in.
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

FakeResponse FakeResponse::raw(const int status, QByteArray body, QByteArray contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

FakeVendorServer::FakeVendorServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    // A client calls these while it has no valid access token, so asking for one would lock it
    // out. Paths are compared whole, final slash included.
    m_publicPaths = {kRefreshPath, kLoginPath, QStringLiteral("/api/auth/google/")};
    connect(m_server, &QTcpServer::newConnection, this, &FakeVendorServer::onNewConnection);
}

FakeVendorServer::~FakeVendorServer() = default;

bool FakeVendorServer::listen(const quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeVendorServer::port() const
{
    return m_server->serverPort();
}

QString FakeVendorServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeVendorServer::route(const QByteArray &method, const QString &path, FakeHandler handler)
{
    // A second handler for the same method and path replaces the first, whereas enqueue() below
    // lines its answers up and they are used in the order given.
    m_routes[{method, path}] = std::move(handler);
}

void FakeVendorServer::routePrefix(const QByteArray &method, const QString &prefix,
                                   FakeHandler handler)
{
    m_prefixRoutes[{method, prefix}] = std::move(handler);
}

void FakeVendorServer::enqueue(const QByteArray &method, const QString &path, FakeResponse response)
{
    m_queued[{method, path}].push_back(std::move(response));
}

std::pair<QString, QString> FakeVendorServer::issueTokens()
{
    // refresh() draws on the same counter, which keeps token names distinct: from a counter of 0
    // this call gives access-1 and refresh-1, and a refresh after it gives access-2.
    ++m_tokenCounter;
    const QString access = QStringLiteral("access-%1").arg(m_tokenCounter);
    const QString refresh = QStringLiteral("refresh-%1").arg(m_tokenCounter);
    m_accessTokens.insert(access);
    m_refreshTokens.insert(refresh);
    emit stateChanged();
    return {access, refresh};
}

void FakeVendorServer::addUser(const QString &companyName, const QString &schema,
                               const QString &email, const QString &password)
{
    m_users.append({companyName, schema, email, password});
}

QList<FakeRequest> FakeVendorServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_requests) {
        if (request.method == method && request.path == path)
            found.append(request);
    }
    return found;
}

// Counts arrivals, not successes: a request refused with 401 or hit by a fault was logged before
// that was decided.
int FakeVendorServer::count(const QByteArray &method, const QString &path) const
{
    return static_cast<int>(requestsTo(method, path).size());
}

void FakeVendorServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { processBuffer(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The entry goes before the socket does, so m_buffers holds no pointer to a deleted
            // socket and a late processBuffer call finds nothing to do.
            m_buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

// One readyRead may bring part of a request or several at once. The loop answers each complete
// request in the buffer and returns when the rest is too short, leaving it for the next readyRead.
void FakeVendorServer::processBuffer(QTcpSocket *socket)
{
    QElapsedTimer clock;
    clock.start();
    // Adds the elapsed time in a destructor because the function leaves from several places, and
    // each of them has to be counted.
    struct AddOnExit
    {
        QElapsedTimer &clock;
        std::chrono::nanoseconds &total;
        ~AddOnExit() { total += std::chrono::nanoseconds(clock.nsecsElapsed()); }
    } addOnExit{clock, m_busy};

    const auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = it->second;
    buffer += socket->readAll();

    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // value() gives an empty item where an index is out of range, so a malformed request line
        // yields an empty method or target instead of an out-of-bounds access.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        FakeRequest request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or non-numeric length counts as 0. With 100 bytes of headers and a length of
        // 20, the request needs 100 + 4 + 20 = 124 bytes; if 150 are buffered, 26 stay for the
        // next turn.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // The target is only a path and query, so a placeholder host is put in front to let QUrl
        // split and decode it.
        const QUrl url(QString::fromLatin1("http://localhost") + QString::fromLatin1(target));
        request.path = url.path();
        request.rawPath = url.path(QUrl::FullyEncoded);
        request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
        const QByteArray contentType = request.header("content-type");
        if (contentType.toLower().startsWith("multipart/"))
            request.parts = parseMultipart(request.body, headerParam(contentType, "boundary"));

        m_requests.append(request);
        emit requestReceived(request);
        const bool keepAlive = request.header("connection").toLower() != "close";
        // Drawn before answer() because the kinds differ in what the server keeps. The "before"
        // faults skip answer(), so no handler runs and no queued answer is used up; the "after"
        // faults let it run and then spoil the reply, so a client that retries meets a request
        // already applied.
        const RandomFault fault = drawFault(request);
        if (fault == RandomFault::timeoutBefore)
            continue;
        FakeResponse response = fault == RandomFault::error500Before
                                    ? FakeResponse::json(500, {{"detail", "Error interno."}})
                                    : answer(request);
        if (fault == RandomFault::timeoutAfter)
            response.fault = FakeResponse::Fault::noAnswer;
        else if (fault == RandomFault::closeAfter)
            response.fault = FakeResponse::Fault::closeMidAnswer;
        // The connection stays open without a reply, so the client has to reach its own timeout.
        if (response.fault == FakeResponse::Fault::noAnswer)
            continue;
        if (response.gate && !response.gate->isOpen()) {
            const QPointer<QTcpSocket> waiting(socket);
            FakeResponse later = response;
            // The lambda lives in the gate's own connection. If its copy still held the gate, the
            // two would keep each other alive. The test must therefore keep its own pointer to the
            // gate, or the answer goes away with it. A delay set on the same response is not
            // applied after the gate opens.
            later.gate.reset();
            connect(response.gate.get(), &FakeGate::opened, socket,
                    [this, waiting, later, keepAlive] {
                        if (waiting)
                            send(waiting, later, keepAlive);
                    });
            continue;
        }
        if (response.delay.count() > 0) {
            // With the socket as context, the timer's call is dropped if the socket is deleted
            // first.
            QTimer::singleShot(response.delay, socket, [this, socket, response, keepAlive] {
                send(socket, response, keepAlive);
            });
        } else {
            send(socket, response, keepAlive);
        }
    }
}

bool FakeVendorServer::authorized(const FakeRequest &request) const
{
    if (!m_authRequired || m_publicPaths.contains(request.path))
        return true;
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return false;
    // Skips the 7 characters of "Bearer ", so "Bearer access-1" is looked up as "access-1".
    return m_accessTokens.contains(QString::fromUtf8(authorization.mid(7)));
}

FakeResponse FakeVendorServer::answer(const FakeRequest &request)
{
    // Has to live until the return, so that the handlers called below see the named company's
    // store through store() and settings(). Authorization comes next, before the queue, so a
    // refused request does not use up a scripted answer.
    const FakeServingScope serving(*this, request);
    if (!authorized(request)) {
        return FakeResponse::json(
            401, {{"detail", "El token no es válido o ha expirado"}, {"code", "token_not_valid"}});
    }
    const std::pair<QByteArray, QString> key{request.method, request.path};
    // A used-up queue stays in the map as an empty deque, hence the second test before front().
    if (const auto queued = m_queued.find(key);
        queued != m_queued.end() && !queued->second.empty()) {
        FakeResponse response = std::move(queued->second.front());
        queued->second.pop_front();
        return response;
    }
    if (const auto routed = m_routes.find(key); routed != m_routes.end())
        return routed->second(request);
    const FakeHandler *byPrefix = nullptr;
    // Starts at -1 so that even an empty prefix, of length 0, can match. For "/api/ventas/7/", the
    // prefix "/api/ventas/" (12) beats "/api/" (5), whatever order the map gives them in.
    qsizetype longest = -1;
    for (const auto &[prefixKey, handler] : m_prefixRoutes) {
        if (prefixKey.first == request.method && request.path.startsWith(prefixKey.second) &&
            prefixKey.second.size() > longest) {
            byPrefix = &handler;
            longest = prefixKey.second.size();
        }
    }
    if (byPrefix)
        return (*byPrefix)(request);
    // The built-in endpoints come after the routes, so a test can replace them with a handler of
    // its own.
    if (request.method == "POST" && request.path == kRefreshPath)
        return refresh(request);
    if (request.method == "POST" && request.path == kLoginPath)
        return login(request);
    if (m_fallback)
        return m_fallback(request);
    return FakeResponse::json(404, {{"detail", "No encontrado."}});
}

FakeResponse FakeVendorServer::refresh(const FakeRequest &request)
{
    const Json body = request.json();
    const QString token =
        body.is_object() && body.contains("refresh") && body["refresh"].is_string()
            ? QString::fromStdString(body["refresh"].get<std::string>())
            : QString();
    // The refusal waits out the refresh delay as well, so both outcomes take equally long to
    // leave.
    if (!m_refreshTokens.contains(token)) {
        return FakeResponse::json(401, {{"detail", "El token no es válido o ha expirado"},
                                        {"code", "token_not_valid"}})
            .after(m_refreshDelay);
    }
    ++m_tokenCounter;
    const QString access = QStringLiteral("access-%1").arg(m_tokenCounter);
    m_accessTokens.insert(access);
    Json answerBody = {{"access", access.toStdString()}};
    // With rotation, refresh-1 used at counter 1 gives access-2 and refresh-2, and using refresh-1
    // again gets a 401. Without it the answer has no "refresh" key and the old token stays valid.
    // Earlier access tokens are kept either way.
    if (m_rotateRefresh) {
        const QString rotated = QStringLiteral("refresh-%1").arg(m_tokenCounter);
        m_refreshTokens.erase(token);
        m_refreshTokens.insert(rotated);
        answerBody["refresh"] = rotated.toStdString();
    }
    emit stateChanged();
    return FakeResponse::json(200, answerBody).after(m_refreshDelay);
}

FakeResponse FakeVendorServer::login(const FakeRequest &request)
{
    const Json body = request.json();
    // A missing key or a value that is not a string reads as empty text, so a malformed login
    // falls through to the 400 below instead of throwing.
    const auto text = [&body](const char *key) {
        return body.is_object() && body.contains(key) && body[key].is_string()
                   ? QString::fromStdString(body[key].get<std::string>())
                   : QString();
    };
    const QString company = text("company_name").trimmed().toLower();
    const QString username = text("username").trimmed().toLower();
    const QString password = text("password");
    for (const User &user : std::as_const(m_users)) {
        // Company and email are compared in lower case and the request's side is also trimmed; the
        // password has to match exactly.
        const bool companyMatches =
            company == user.companyName.toLower() || company == user.schema.toLower();
        if (!companyMatches || username != user.email.toLower() || password != user.password)
            continue;
        // Tokens are made only after a full match, so a failed login leaves the counter and the
        // token sets as they were.
        const auto [access, refresh] = issueTokens();
        return FakeResponse::json(200, {{"access", access.toStdString()},
                                        {"refresh", refresh.toStdString()},
                                        {"empresa",
                                         {{"schema", user.schema.toStdString()},
                                          {"nombre", user.companyName.toStdString()}}},
                                        {"usuario",
                                         {{"id", 1},
                                          {"nombre", "Demo"},
                                          {"apellido", ""},
                                          {"email", user.email.toStdString()},
                                          {"es_admin", true},
                                          {"permisos", Json::array()},
                                          {"rol", "Administrador"}}}});
    }
    return FakeResponse::json(400, {{"error", "Usuario o contraseña incorrectos."}});
}

void FakeVendorServer::send(QTcpSocket *socket, const FakeResponse &response, const bool keepAlive)
{
    // The client may have hung up while a delay or a gate held the answer.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    const bool noBody = response.status == 204 || response.status == 304;
    // A fault or a held half is cut from the whole body.
    if (response.bodyParts &&
        (noBody || response.fault != FakeResponse::Fault::none || response.restGate)) {
        // Half of a body can only be cut once its full size is known, so the pieces are joined
        // first. Clearing bodyParts on the copy makes the nested call take the plain path instead
        // of coming back here.
        FakeResponse whole = response;
        whole.bodyParts = {};
        for (QByteArray part = response.bodyParts(); !part.isEmpty(); part = response.bodyParts())
            whole.body += part;
        send(socket, whole, keepAlive);
        return;
    }
    const QByteArray body = noBody ? QByteArray() : response.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    if (!noBody)
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // The client finds the end of the body by one of these two: chunks when the size is not known
    // yet, otherwise a length.
    if (response.bodyParts)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (response.bodyParts) {
        socket->write(head);
        sendParts(socket, response.bodyParts, keepAlive);
        return;
    }

    if (response.fault == FakeResponse::Fault::closeMidAnswer) {
        // The headers already announce the full length, so the client can tell the body was cut:
        // of 101 bytes it gets 50. disconnectFromHost() sends what is pending before it closes.
        socket->write(head + body.left(body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    if (response.restGate && !response.restGate->isOpen()) {
        // 101 bytes split into 50 now and 51 when the gate opens. As with `gate`, the connection
        // does not keep restGate alive, so the test has to. Closing waits for the second half.
        const qsizetype half = body.size() / 2;
        socket->write(head + body.left(half));
        const QPointer<QTcpSocket> waiting(socket);
        connect(response.restGate.get(), &FakeGate::opened, socket,
                [waiting, rest = body.mid(half), keepAlive] {
                    if (!waiting)
                        return;
                    waiting->write(rest);
                    if (!keepAlive)
                        waiting->disconnectFromHost();
                });
        return;
    }
    socket->write(head);
    socket->write(body);
    if (!keepAlive)
        socket->disconnectFromHost();
}

void FakeVendorServer::sendParts(QTcpSocket *socket, std::function<QByteArray()> parts,
                                 const bool keepAlive)
{
    // A few pieces ahead of what the socket has sent: the next ones are made as it drains. The
    // feeder goes with the socket, and so does what it would still send.
    constexpr qint64 kAhead = 1 << 20;
    // The context of both connections below, so deleting it ends the feeding while the socket can
    // live on for further requests.
    auto *feeder = new QObject(socket);
    // Shared because `feed` is copied into both connections. deleteLater() acts only later, and a
    // bytesWritten arriving before that would otherwise write a second end marker. The copies of
    // `parts` must share their progress for the same reason.
    const auto done = std::make_shared<bool>(false);
    const auto feed = [this, socket, feeder, parts, keepAlive, done] {
        if (*done)
            return;
        QElapsedTimer clock;
        clock.start();
        // A client that hung up gets nothing more made for it.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kAhead) {
            const QByteArray part = parts();
            // An empty piece means the end, as a chunk of size zero closes the body in chunked
            // encoding. `parts` must not return one midway.
            if (part.isEmpty()) {
                *done = true;
                socket->write("0\r\n\r\n");
                feeder->deleteLater();
                if (!keepAlive)
                    socket->disconnectFromHost();
                // Leaves the loop rather than the function, so that the last turn's time is still
                // added to m_busy.
                break;
            }
            // Chunk sizes are written in hexadecimal: a piece of 26 bytes is preceded by "1a".
            socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
        }
        m_busy += std::chrono::nanoseconds(clock.nsecsElapsed());
    };
    // Feeding goes on each time the socket has written something, which keeps about 1 MiB waiting,
    // plus at most the piece that crossed the limit.
    connect(socket, &QTcpSocket::bytesWritten, feeder, feed);
    // Made in the next turn, so that it is not counted twice in the request's own time.
    QTimer::singleShot(0, feeder, feed);
}
