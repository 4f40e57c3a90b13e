#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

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
    QString path;    // without the query
    QString rawPath; // the same as sent, percent-encoding kept (an id that holds a "/")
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

// Holds back the answers given to it until a test opens it: "the answer is still on its way"
// for as long as the test needs, however slow the machine.
class FakeGate final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool isOpen() const { return m_open; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};

// One answer. `delay` holds it back, and so does a closed `gate`; the faults break the exchange
// on purpose.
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
    std::shared_ptr<FakeGate> gate;
    std::shared_ptr<FakeGate> restGate; // the first half of the body now, the rest once it opens
    Fault fault = Fault::none;
    // A body made while it is sent, in chunked encoding, each call the next piece (empty once
    // done): a big answer starts leaving before it is all built. Copies share the progress.
    std::function<QByteArray()> bodyParts;

    static FakeResponse json(int status, const Json &body);
    static FakeResponse raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    FakeResponse &after(std::chrono::milliseconds wait)
    {
        delay = wait;
        return *this;
    }
    FakeResponse &heldUntil(std::shared_ptr<FakeGate> g)
    {
        gate = std::move(g);
        return *this;
    }
    FakeResponse &restHeldUntil(std::shared_ptr<FakeGate> g)
    {
        restGate = std::move(g);
        return *this;
    }
    FakeResponse &withFault(Fault f)
    {
        fault = f;
        return *this;
    }
};

using FakeHandler = std::function<FakeResponse(const FakeRequest &)>;

// The server's side of the synchronisation: one record store per collection, keyed by uid.
// Every write is stamped with the server's clock (microseconds, strictly increasing), so a pull
// "desde" a cursor answers exactly the records written after it.
class FakeSyncStore final
{
public:
    struct Entry
    {
        Json record;
        qint64 stamp = 0;
    };
    struct Collection
    {
        std::map<QString, Entry> byUid;
        std::map<qint64, QString> byStamp; // one stamp per write, so one uid per stamp
    };

    // A new stamp, later than every earlier one.
    qint64 tick();
    // Stores the record under its uid; a record equal to the stored one changes nothing.
    // Answers true when it was new.
    bool put(const QString &collection, const QString &uid, Json record);
    bool remove(const QString &collection, const QString &uid);
    const Json *get(const QString &collection, const QString &uid) const;
    // In uid order.
    std::vector<Json> all(const QString &collection) const;
    // Written after `since` (every record without it), in the order they were written.
    std::vector<Json> changedSince(const QString &collection, std::optional<qint64> since) const;
    // The same without copies, in the same order.
    void visitChangedSince(const QString &collection, std::optional<qint64> since,
                           const std::function<void(const Json &)> &visit) const;
    const Collection *collection(const QString &name) const;
    QStringList collectionNames() const;

    // For persistence: the whole store as JSON, and back.
    Json toJson() const;
    void fromJson(const Json &state);

private:
    std::map<QString, Collection> m_collections;
    qint64 m_clock = 0;
};

// A small HTTP/1.1 server standing in for the vendor's API, on 127.0.0.1 only.
//
// Each request is answered, in this order, by: the auth model (401 for a protected path without
// a valid access token), the answers queued for its method and path (each used once), the
// route's handler, the handler of the longest route prefix, the fallback handler, else 404.
// Every request is logged first.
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
    // Answers every path that starts with `prefix` (paths that carry an id), when no exact
    // route does; the longest matching prefix wins.
    void routePrefix(const QByteArray &method, const QString &prefix, FakeHandler handler);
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
    const std::map<QString, Json> &salesKept() const;

    // Serves every synchronisation endpoint from the record store: each push keeps its records
    // by uid (a second push of a uid replaces it) and answers refusals only where a push check
    // says so; each pull answers the records written since "desde" with "sync_timestamp";
    // the company settings and the register heartbeat too. Later routes or queued answers for
    // a path take precedence as usual, so a test can still script one answer.
    void serveSync();

    // The record store. Collections are named by the payload keys: "sucursales", "cajas",
    // "almacenes", "impuestos", "proveedores", "listas_precios", "promociones", "categorias",
    // "unidades_medida", "medicos", "productos" (with their "presentaciones"), "clientes",
    // "cortes", "ventas", "devoluciones", "compras", "traspasos", "ajustes",
    // "movimientos_caja", "pagos", "logs".
    FakeSyncStore &store() { return *m_serving; }
    const FakeSyncStore &store() const { return *m_serving; }
    // A record made on the server's side (the web administration, a setup wizard, a test):
    // the next pull brings it. Its uid is its "uid".
    void seedRecord(const QString &collection, const Json &record);
    void seedRecords(const QString &collection, const std::vector<Json> &records);
    // Forgets a record (a deletion made on the server's side); false when there was none.
    bool removeRecord(const QString &collection, const QString &uid);
    const Json *record(const QString &collection, const QString &uid) const
    {
        return m_serving->get(collection, uid);
    }
    std::vector<Json> records(const QString &collection) const
    {
        return m_serving->all(collection);
    }

    // Decides whether a pushed record is taken: nothing to take it, else the "errores" entry
    // that refuses it. A check sees the store as it is before the record is written.
    using PushCheck = std::function<std::optional<Json>(const FakeVendorServer &, const Json &)>;
    void setPushCheck(const QString &collection, PushCheck check);
    // Runs after a pushed record of the collection was taken (`created` when it was new), so
    // that the server can apply what the record does to others (a sale lowering stock).
    using PushApplied = std::function<void(FakeVendorServer &, const Json &record, bool created)>;
    void setPushApplied(const QString &collection, PushApplied applied);
    // The one set for the collection (empty when none), so that another can run it first.
    PushApplied pushApplied(const QString &collection) const;
    // Answered by "/api/inventario/config/" (GET, and POST after merging the body).
    void setSettings(Json settings);
    const Json &settings() const { return *m_servingSettings; }

    // Companies beside the default one, each with its own record store and settings (a
    // company registered while the server runs). A request whose "X-Company-Name" names one
    // (case-blind) is served from it, and what its handlers seed goes to it; every other
    // request uses the default store and settings.
    void addCompany(const QString &schema, Json settings = Json::object());
    bool hasCompany(const QString &schema) const;
    // Null for a company that was not added.
    FakeSyncStore *companyStore(const QString &schema);
    const Json *companySettings(const QString &schema) const;

    // Faults at random: each request, with probability `rate`, gets no answer (before or after
    // it was applied), a closed connection half-way through the answer (after), or a 500
    // (before). Reproducible from `seed`. Rate 0 turns them off.
    void setRandomFaults(double rate, quint32 seed);
    int faultsInjected() const { return m_faultsInjected; }

    // Tokens, users' sessions and the record store as JSON, so a program can keep them across
    // restarts; importState takes back what exportState gave.
    Json exportState() const;
    void importState(const Json &state);

signals:
    void requestReceived(const FakeRequest &request);
    // After the server's state changed: a push, a seeded record, new settings, a new token.
    void stateChanged();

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
    FakeResponse syncPush(const FakeRequest &request, const QString &collection,
                          const char *createdKey, const char *updatedKey);
    FakeResponse syncPull(const FakeRequest &request, const QString &collection);
    FakeResponse catalogsPush(const FakeRequest &request);
    FakeResponse catalogsPull(const FakeRequest &request);
    FakeResponse settingsAnswer(const FakeRequest &request);
    // Applies one pushed record: nothing when taken, else its "errores" entry.
    std::optional<Json> takeRecord(const QString &collection, const Json &record, bool *created);
    std::optional<qint64> sinceOf(const FakeRequest &request) const;
    QString stampText(qint64 stamp) const;
    Json companiesJson() const;
    // Which fault, if any, this request gets.
    enum class RandomFault { none, timeoutBefore, error500Before, timeoutAfter, closeAfter };
    RandomFault drawFault(const FakeRequest &request);
    bool authorized(const FakeRequest &request) const;
    void send(QTcpSocket *socket, const FakeResponse &response, bool keepAlive);
    void sendParts(QTcpSocket *socket, std::function<QByteArray()> parts, bool keepAlive);

    QTcpServer *m_server = nullptr;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::map<std::pair<QByteArray, QString>, FakeHandler> m_routes;
    std::map<std::pair<QByteArray, QString>, FakeHandler> m_prefixRoutes;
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
    FakeSyncStore m_store;
    struct Company
    {
        FakeSyncStore store;
        Json settings = Json::object();
    };
    std::map<QString, Company> m_companies; // by schema in lower case
    // What the request being answered works on: the default store and settings, or those of
    // the company it names.
    FakeSyncStore *m_serving = &m_store;
    Json *m_servingSettings = &m_settings;
    friend class FakeServingScope;
    mutable std::map<QString, Json> m_salesView;
    std::map<QString, PushCheck> m_pushChecks;
    std::map<QString, PushApplied> m_pushApplied;
    Json m_settings = Json::object();
    double m_faultRate = 0;
    std::mt19937 m_random;
    int m_faultsInjected = 0;
    std::chrono::nanoseconds m_busy{0};
};
