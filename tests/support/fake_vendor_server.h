#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include "platform/core/json.h"

class QTcpServer;
class QTcpSocket;

// One request as the fake server received it.
struct FakeRequest
{
    struct Part
    {
        QByteArray name;
        QString fileName; // empty for a text field
        QByteArray contentType;
        QByteArray data;
    };

    QByteArray method;
    QString path; // without the query
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QList<Part> parts; // multipart/form-data bodies, in order

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QString queryValue(const QString &key) const
    {
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }
    // The body as JSON; null when it is not JSON.
    Json json() const;
    const Part *part(const QByteArray &name) const;
};

// One answer. `delay` holds it back; the faults break the exchange on purpose.
struct FakeResponse
{
    enum class Fault {
        none,
        closeMidAnswer, // status line, headers and half the body, then the connection closes
        noAnswer,       // the request is read and never answered
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};
    Fault fault = Fault::none;

    static FakeResponse json(int status, const Json &body);
    static FakeResponse raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    FakeResponse &after(std::chrono::milliseconds wait)
    {
        delay = wait;
        return *this;
    }
    FakeResponse &withFault(Fault f)
    {
        fault = f;
        return *this;
    }
};

using FakeHandler = std::function<FakeResponse(const FakeRequest &)>;

// A small HTTP/1.1 server standing in for the vendor's API, on 127.0.0.1 only.
//
// Each request is answered, in this order, by: the auth model (401 for a protected path without
// a valid access token), the answers queued for its method and path (each used once), the
// route's handler, the fallback handler, else 404. Every request is logged first.
//
// Auth model: paths are protected unless made public (login, Google login and the token refresh
// are public from the start). The refresh endpoint answers a known refresh token with a new
// access token, after the refresh delay; an unknown one with 401.
class FakeVendorServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeVendorServer)

public:
    static inline const QString kRefreshPath = QStringLiteral("/api/auth/token/refresh/");
    static inline const QString kLoginPath = QStringLiteral("/api/auth/login/");
    static inline const QString kSalesPushPath = QStringLiteral("/api/ventas/sync/push/");

    explicit FakeVendorServer(QObject *parent = nullptr);
    ~FakeVendorServer() override;

    // 0 picks a free port.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    void route(const QByteArray &method, const QString &path, FakeHandler handler);
    void enqueue(const QByteArray &method, const QString &path, FakeResponse response);
    void setFallback(FakeHandler handler) { m_fallback = std::move(handler); }

    // Auth model.
    void setAuthRequired(bool required) { m_authRequired = required; }
    void makePublic(const QString &path) { m_publicPaths.insert(path); }
    void addAccessToken(const QString &token) { m_accessTokens.insert(token); }
    void addRefreshToken(const QString &token) { m_refreshTokens.insert(token); }
    void revokeAccessTokens() { m_accessTokens.clear(); }
    // A valid access and refresh pair, new each call.
    std::pair<QString, QString> issueTokens();
    void setRefreshDelay(std::chrono::milliseconds delay) { m_refreshDelay = delay; }
    // When on, a refresh also answers a new refresh token and retires the old one.
    void setRotateRefreshTokens(bool rotate) { m_rotateRefresh = rotate; }

    // Login at "/api/auth/login/" for the demo run and the login tests: the company may be
    // named by its name or schema, case-blind.
    void addUser(const QString &companyName, const QString &schema, const QString &email,
                 const QString &password);

    // Request log.
    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Time spent serving requests (reading, parsing, handlers, writing the answer), so that a
    // benchmark can tell the server's share of a round trip from the client's.
    std::chrono::nanoseconds busyTime() const { return m_busy; }
    void resetBusyTime() { m_busy = {}; }

    // The sales push "/api/ventas/sync/push/": keeps every sale by uid and answers no refusal,
    // the counts and each sale's uid and total echoed back. Later routes or queued answers for
    // the path take precedence as usual.
    void serveSalesPush();
    const std::map<QString, Json> &salesKept() const { return m_sales; }

signals:
    void requestReceived(const FakeRequest &request);

private:
    struct User
    {
        QString companyName;
        QString schema;
        QString email;
        QString password;
    };

    void onNewConnection();
    void processBuffer(QTcpSocket *socket);
    FakeResponse answer(const FakeRequest &request);
    FakeResponse refresh(const FakeRequest &request);
    FakeResponse login(const FakeRequest &request);
    FakeResponse salesPush(const FakeRequest &request);
    bool authorized(const FakeRequest &request) const;
    void send(QTcpSocket *socket, const FakeResponse &response, bool keepAlive);

    QTcpServer *m_server = nullptr;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::map<std::pair<QByteArray, QString>, FakeHandler> m_routes;
    std::map<std::pair<QByteArray, QString>, std::deque<FakeResponse>> m_queued;
    FakeHandler m_fallback;
    QList<FakeRequest> m_requests;

    bool m_authRequired = true;
    std::set<QString> m_publicPaths;
    std::set<QString> m_accessTokens;
    std::set<QString> m_refreshTokens;
    std::chrono::milliseconds m_refreshDelay{0};
    bool m_rotateRefresh = false;
    int m_tokenCounter = 0;
    QList<User> m_users;
    std::map<QString, Json> m_sales;
    std::chrono::nanoseconds m_busy{0};
};
