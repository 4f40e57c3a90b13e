// The fake vendor server's synchronisation state: the record store, the push and pull
// endpoints served from it, the company settings, random faults and the state as JSON.

#include "tests/support/fake_vendor_server.h"

#include <algorithm>
#include <limits>

#include <QDateTime>

#include "platform/core/date_time.h"

namespace {

struct SyncRoute
{
    const char *collection;
    const char *pushPath;
    const char *pullPath; // nullptr: pushed only
    const char *createdKey;
    const char *updatedKey;
};

const SyncRoute kSyncRoutes[] = {
    {"sucursales", "/api/sucursales/sync/push/", "/api/sucursales/sync/pull/", "creadas",
     "actualizadas"},
    {"cajas", "/api/ventas/cajas/push/", "/api/ventas/cajas/pull/", "creadas", "actualizadas"},
    {"productos", "/api/inventario/sync/push/", "/api/inventario/sync/pull/", "creados",
     "actualizados"},
    {"clientes", "/api/clientes/sync/push/", "/api/clientes/sync/pull/", "creados", "actualizados"},
    {"cortes", "/api/ventas/cortes/push/", "/api/ventas/cortes/pull/", "creados", "actualizados"},
    {"ventas", "/api/ventas/sync/push/", "/api/ventas/sync/pull/", "creadas", "actualizadas"},
    {"devoluciones", "/api/ventas/devoluciones/push/", "/api/ventas/devoluciones/pull/", "creadas",
     "actualizadas"},
    {"compras", "/api/inventario/compras/push/", "/api/inventario/compras/pull/", "creadas",
     "actualizadas"},
    {"traspasos", "/api/inventario/traspasos/push/", "/api/inventario/traspasos/pull/", "creados",
     "actualizados"},
    {"ajustes", "/api/inventario/ajustes/push/", "/api/inventario/ajustes/pull/", "creados",
     "actualizados"},
    {"movimientos_caja", "/api/ventas/movimientos-caja/push/", "/api/ventas/movimientos-caja/pull/",
     "creados", "actualizados"},
    {"pagos", "/api/ventas/pagos-cliente/push/", "/api/ventas/pagos-cliente/pull/", "creados",
     "actualizados"},
    {"logs", "/api/ventas/auditoria/push/", nullptr, "creados", "actualizados"},
};

// The catalogues pushed together, and pulled together with the promotions.
const char *const kCatalogKeys[] = {"almacenes",      "impuestos",  "proveedores",
                                    "listas_precios", "categorias", "unidades_medida",
                                    "medicos"};

const QString kCatalogsPushPath = QStringLiteral("/api/inventario/catalogos/push/");
const QString kCatalogsPullPath = QStringLiteral("/api/inventario/catalogos/");
const QString kSettingsPath = QStringLiteral("/api/inventario/config/");
const QString kHeartbeatPath = QStringLiteral("/api/caja/latido/");

// The uid of a pushed record as text: a text or a number; nothing otherwise.
std::optional<QString> fakeUidOf(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find("uid");
    if (it == record.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return std::nullopt;
}

qint64 fakeNowMicros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

} // namespace

qint64 FakeSyncStore::tick()
{
    m_clock = std::max(m_clock + 1, fakeNowMicros());
    return m_clock;
}

bool FakeSyncStore::put(const QString &collection, const QString &uid, Json record)
{
    Collection &c = m_collections[collection];
    const auto it = c.byUid.find(uid);
    if (it != c.byUid.end()) {
        if (it->second.record == record)
            return false;
        c.byStamp.erase(it->second.stamp);
        it->second.record = std::move(record);
        it->second.stamp = tick();
        c.byStamp[it->second.stamp] = uid;
        return false;
    }
    const qint64 stamp = tick();
    c.byUid[uid] = {std::move(record), stamp};
    c.byStamp[stamp] = uid;
    return true;
}

bool FakeSyncStore::remove(const QString &collection, const QString &uid)
{
    const auto c = m_collections.find(collection);
    if (c == m_collections.end())
        return false;
    const auto it = c->second.byUid.find(uid);
    if (it == c->second.byUid.end())
        return false;
    c->second.byStamp.erase(it->second.stamp);
    c->second.byUid.erase(it);
    return true;
}

const Json *FakeSyncStore::get(const QString &collection, const QString &uid) const
{
    const auto c = m_collections.find(collection);
    if (c == m_collections.end())
        return nullptr;
    const auto it = c->second.byUid.find(uid);
    return it == c->second.byUid.end() ? nullptr : &it->second.record;
}

std::vector<Json> FakeSyncStore::all(const QString &collection) const
{
    std::vector<Json> out;
    if (const Collection *c = this->collection(collection)) {
        out.reserve(c->byUid.size());
        for (const auto &[uid, entry] : c->byUid)
            out.push_back(entry.record);
    }
    return out;
}

std::vector<Json> FakeSyncStore::changedSince(const QString &collection,
                                              const std::optional<qint64> since) const
{
    std::vector<Json> out;
    visitChangedSince(collection, since, [&out](const Json &record) { out.push_back(record); });
    return out;
}

void FakeSyncStore::visitChangedSince(const QString &collection, const std::optional<qint64> since,
                                      const std::function<void(const Json &)> &visit) const
{
    const Collection *c = this->collection(collection);
    if (!c)
        return;
    // Through the stamp index: a pull of a few changes costs the same in a large store.
    auto it = since ? c->byStamp.upper_bound(*since) : c->byStamp.begin();
    for (; it != c->byStamp.end(); ++it)
        visit(c->byUid.at(it->second).record);
}

const FakeSyncStore::Collection *FakeSyncStore::collection(const QString &name) const
{
    const auto it = m_collections.find(name);
    return it == m_collections.end() ? nullptr : &it->second;
}

QStringList FakeSyncStore::collectionNames() const
{
    QStringList names;
    for (const auto &[name, c] : m_collections)
        names.append(name);
    return names;
}

Json FakeSyncStore::toJson() const
{
    Json collections = Json::object();
    for (const auto &[name, c] : m_collections) {
        Json entries = Json::array();
        for (const auto &[stamp, uid] : c.byStamp) {
            entries.push_back(
                {{"uid", uid.toStdString()}, {"stamp", stamp}, {"record", c.byUid.at(uid).record}});
        }
        collections[name.toStdString()] = std::move(entries);
    }
    return {{"clock", m_clock}, {"collections", std::move(collections)}};
}

void FakeSyncStore::fromJson(const Json &state)
{
    m_collections.clear();
    m_clock = state.value("clock", qint64(0));
    const auto collections = state.find("collections");
    if (collections == state.end() || !collections->is_object())
        return;
    for (const auto &[name, entries] : collections->items()) {
        Collection &c = m_collections[QString::fromStdString(name)];
        for (const Json &entry : entries) {
            const QString uid = QString::fromStdString(entry.at("uid").get<std::string>());
            const qint64 stamp = entry.at("stamp").get<qint64>();
            c.byUid[uid] = {entry.at("record"), stamp};
            c.byStamp[stamp] = uid;
            m_clock = std::max(m_clock, stamp);
        }
    }
}

const std::map<QString, Json> &FakeVendorServer::salesKept() const
{
    // The store's sales as a plain map, for the tests written before the store.
    m_salesView.clear();
    if (const FakeSyncStore::Collection *sales = m_store.collection(QStringLiteral("ventas"))) {
        for (const auto &[uid, entry] : sales->byUid)
            m_salesView[uid] = entry.record;
    }
    return m_salesView;
}

void FakeVendorServer::serveSalesPush()
{
    route("POST", kSalesPushPath, [this](const FakeRequest &request) {
        return syncPush(request, QStringLiteral("ventas"), "creadas", "actualizadas");
    });
}

void FakeVendorServer::serveSync()
{
    for (const SyncRoute &r : kSyncRoutes) {
        const QString collection = QString::fromLatin1(r.collection);
        const char *created = r.createdKey;
        const char *updated = r.updatedKey;
        route("POST", QString::fromLatin1(r.pushPath),
              [this, collection, created, updated](const FakeRequest &request) {
                  return syncPush(request, collection, created, updated);
              });
        if (r.pullPath) {
            route("GET", QString::fromLatin1(r.pullPath),
                  [this, collection](const FakeRequest &request) {
                      return syncPull(request, collection);
                  });
        }
    }
    route("POST", kCatalogsPushPath,
          [this](const FakeRequest &request) { return catalogsPush(request); });
    route("GET", kCatalogsPullPath,
          [this](const FakeRequest &request) { return catalogsPull(request); });
    route("GET", kSettingsPath,
          [this](const FakeRequest &request) { return settingsAnswer(request); });
    route("POST", kSettingsPath,
          [this](const FakeRequest &request) { return settingsAnswer(request); });
    route("POST", kHeartbeatPath, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"ok", true}});
    });

    // A register has one open turn on the server: a second one is a duplicate.
    setPushCheck(QStringLiteral("cortes"), [](const FakeVendorServer &server, const Json &cut) {
        if (!cut.value("esta_abierto", false))
            return std::optional<Json>();
        const Json registerUid = cut.value("caja_uid", Json());
        for (const Json &stored : server.records(QStringLiteral("cortes"))) {
            if (stored.value("uid", Json()) != cut.value("uid", Json()) &&
                stored.value("esta_abierto", false) &&
                stored.value("caja_uid", Json()) == registerUid) {
                return std::optional<Json>(Json{{"uid", cut.value("uid", Json())},
                                                {"codigo", "turno_duplicado"},
                                                {"mensaje", "La caja ya tiene un turno abierto."}});
            }
        }
        return std::optional<Json>();
    });
}

void FakeVendorServer::seedRecord(const QString &collection, const Json &record)
{
    const std::optional<QString> uid = fakeUidOf(record);
    if (!uid)
        return;
    m_serving->put(collection, *uid, record);
    emit stateChanged();
}

void FakeVendorServer::seedRecords(const QString &collection, const std::vector<Json> &records)
{
    for (const Json &record : records) {
        if (const std::optional<QString> uid = fakeUidOf(record))
            m_serving->put(collection, *uid, record);
    }
    emit stateChanged();
}

bool FakeVendorServer::removeRecord(const QString &collection, const QString &uid)
{
    if (!m_serving->remove(collection, uid))
        return false;
    emit stateChanged();
    return true;
}

void FakeVendorServer::setPushCheck(const QString &collection, PushCheck check)
{
    m_pushChecks[collection] = std::move(check);
}

void FakeVendorServer::setPushApplied(const QString &collection, PushApplied applied)
{
    m_pushApplied[collection] = std::move(applied);
}

FakeVendorServer::PushApplied FakeVendorServer::pushApplied(const QString &collection) const
{
    const auto found = m_pushApplied.find(collection);
    return found == m_pushApplied.end() ? PushApplied() : found->second;
}

void FakeVendorServer::setSettings(Json settings)
{
    *m_servingSettings = std::move(settings);
    emit stateChanged();
}

std::optional<Json> FakeVendorServer::takeRecord(const QString &collection, const Json &record,
                                                 bool *created)
{
    const std::optional<QString> uid = fakeUidOf(record);
    if (!uid)
        return Json{{"uid", nullptr}, {"codigo", "sin_uid"}, {"mensaje", "Registro sin uid."}};
    if (const auto check = m_pushChecks.find(collection);
        check != m_pushChecks.end() && check->second) {
        if (std::optional<Json> refusal = check->second(*this, record))
            return refusal;
    }
    *created = m_serving->put(collection, *uid, record);
    if (const auto applied = m_pushApplied.find(collection);
        applied != m_pushApplied.end() && applied->second)
        applied->second(*this, record, *created);
    return std::nullopt;
}

FakeResponse FakeVendorServer::syncPush(const FakeRequest &request, const QString &collection,
                                        const char *createdKey, const char *updatedKey)
{
    const Json body = request.json();
    const std::string key = collection.toStdString();
    const auto list = body.is_object() ? body.find(key) : body.end();
    if (!body.is_object() || list == body.end() || !list->is_array())
        return FakeResponse::json(400, {{"detail", "Se esperaba la lista \"" + key + "\"."}});
    int created = 0;
    int updated = 0;
    Json errors = Json::array();
    Json echoed = Json::array();
    for (const Json &record : *list) {
        bool isNew = false;
        if (std::optional<Json> refusal = takeRecord(collection, record, &isNew)) {
            errors.push_back(std::move(*refusal));
            continue;
        }
        ++(isNew ? created : updated);
        echoed.push_back({{"uid", record["uid"]}, {"total", record.value("total", Json())}});
    }
    emit stateChanged();
    Json answer = {{"errores", std::move(errors)}, {createdKey, created}, {updatedKey, updated}};
    if (collection == QLatin1String("ventas"))
        answer["ventas"] = std::move(echoed);
    return FakeResponse::json(200, answer);
}

std::optional<qint64> FakeVendorServer::sinceOf(const FakeRequest &request) const
{
    if (!request.query.hasQueryItem(QStringLiteral("desde")))
        return std::nullopt;
    const std::optional<DateTime> since = DateTime::tryParse(request.queryValue("desde"));
    if (!since)
        return std::numeric_limits<qint64>::min();
    return since->microsecondsSinceEpoch();
}

QString FakeVendorServer::stampText(const qint64 stamp) const
{
    return DateTime::fromMicrosecondsSinceEpoch(stamp, true).toIso8601String();
}

FakeResponse FakeVendorServer::syncPull(const FakeRequest &request, const QString &collection)
{
    if (request.query.hasQueryItem(QStringLiteral("desde")) &&
        !DateTime::tryParse(request.queryValue("desde")))
        return FakeResponse::json(400, {{"detail", "\"desde\" no es una fecha."}});
    const std::optional<qint64> since = sinceOf(request);
    // Written record by record, and sent while it is written: a first pull of a large catalogue
    // is one answer of 100,000 records, which a tree of copies made several times as costly to
    // build and which the device would otherwise wait for whole. The records are those written
    // up to now; one changed meanwhile goes as it is then (its stamp is past the answer's, so
    // the next pull brings it again), one removed meanwhile not at all.
    struct Parts
    {
        FakeSyncStore *store = nullptr;
        QString collection;
        std::vector<QString> uids;
        std::size_t next = 0;
        std::string head;
        std::string tail;
        bool opened = false;
        bool closed = false;
        bool first = true;
    };
    auto parts = std::make_shared<Parts>();
    parts->store = m_serving;
    parts->collection = collection;
    if (const FakeSyncStore::Collection *c = m_serving->collection(collection)) {
        auto it = since ? c->byStamp.upper_bound(*since) : c->byStamp.begin();
        for (; it != c->byStamp.end(); ++it)
            parts->uids.push_back(it->second);
    }
    parts->head = '{' + Json(collection.toStdString()).dump() + ":[";
    parts->tail =
        "],\"sync_timestamp\":" + Json(stampText(m_serving->tick()).toStdString()).dump() + '}';
    FakeResponse response = FakeResponse::raw(200, {}, "application/json");
    response.bodyParts = [parts]() -> QByteArray {
        constexpr std::size_t kPiece = 256 * 1024;
        std::string text;
        if (!parts->opened) {
            parts->opened = true;
            text = parts->head;
        }
        while (text.size() < kPiece && parts->next < parts->uids.size()) {
            const Json *record = parts->store->get(parts->collection, parts->uids[parts->next++]);
            if (!record)
                continue;
            if (!parts->first)
                text += ',';
            parts->first = false;
            text += record->dump();
        }
        if (parts->next >= parts->uids.size() && !parts->closed && text.size() < kPiece) {
            parts->closed = true;
            text += parts->tail;
        }
        return QByteArray::fromStdString(text);
    };
    return response;
}

FakeResponse FakeVendorServer::catalogsPush(const FakeRequest &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return FakeResponse::json(400, {{"detail", "Se esperaba un objeto."}});
    Json answer = Json::object();
    for (const char *key : kCatalogKeys) {
        const auto list = body.find(key);
        if (list == body.end() || !list->is_array())
            continue;
        int created = 0;
        int updated = 0;
        Json errors = Json::array();
        for (const Json &record : *list) {
            bool isNew = false;
            if (std::optional<Json> refusal =
                    takeRecord(QString::fromLatin1(key), record, &isNew)) {
                errors.push_back(std::move(*refusal));
                continue;
            }
            ++(isNew ? created : updated);
        }
        answer[key] = {
            {"errores", std::move(errors)}, {"creados", created}, {"actualizados", updated}};
    }
    emit stateChanged();
    return FakeResponse::json(200, answer);
}

FakeResponse FakeVendorServer::catalogsPull(const FakeRequest &request)
{
    if (request.query.hasQueryItem(QStringLiteral("desde")) &&
        !DateTime::tryParse(request.queryValue("desde")))
        return FakeResponse::json(400, {{"detail", "\"desde\" no es una fecha."}});
    const std::optional<qint64> since = sinceOf(request);
    Json answer = Json::object();
    for (const char *key : kCatalogKeys) {
        Json list = Json::array();
        for (Json &record : m_serving->changedSince(QString::fromLatin1(key), since))
            list.push_back(std::move(record));
        answer[key] = std::move(list);
    }
    Json promotions = Json::array();
    for (Json &record : m_serving->changedSince(QStringLiteral("promociones"), since))
        promotions.push_back(std::move(record));
    answer["promociones"] = std::move(promotions);
    answer["sync_timestamp"] = stampText(m_serving->tick()).toStdString();
    return FakeResponse::json(200, answer);
}

FakeResponse FakeVendorServer::settingsAnswer(const FakeRequest &request)
{
    Json &settings = *m_servingSettings;
    if (request.method == "POST") {
        const Json body = request.json();
        if (!body.is_object())
            return FakeResponse::json(400, {{"detail", "Se esperaba un objeto."}});
        for (const auto &[key, value] : body.items()) {
            if (key != "catalogos_eliminados")
                settings[key] = value;
        }
        settings["actualizado_en"] = stampText(m_serving->tick()).toStdString();
        emit stateChanged();
    } else if (!settings.contains("actualizado_en")) {
        settings["actualizado_en"] = stampText(m_serving->tick()).toStdString();
    }
    return FakeResponse::json(200, settings);
}

void FakeVendorServer::setRandomFaults(const double rate, const quint32 seed)
{
    m_faultRate = rate;
    m_random.seed(seed);
}

FakeVendorServer::RandomFault FakeVendorServer::drawFault(const FakeRequest &request)
{
    if (m_faultRate <= 0 || m_publicPaths.contains(request.path))
        return RandomFault::none;
    std::uniform_real_distribution<double> chance(0, 1);
    if (chance(m_random) >= m_faultRate)
        return RandomFault::none;
    ++m_faultsInjected;
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(m_random)) {
    case 0:
        return RandomFault::timeoutBefore;
    case 1:
        return RandomFault::error500Before;
    case 2:
        return RandomFault::timeoutAfter;
    default:
        return RandomFault::closeAfter;
    }
}

Json FakeVendorServer::exportState() const
{
    Json access = Json::array();
    for (const QString &token : m_accessTokens)
        access.push_back(token.toStdString());
    Json refresh = Json::array();
    for (const QString &token : m_refreshTokens)
        refresh.push_back(token.toStdString());
    return {{"tokens",
             {{"access", std::move(access)},
              {"refresh", std::move(refresh)},
              {"counter", m_tokenCounter}}},
            {"settings", m_settings},
            {"store", m_store.toJson()},
            {"companies", companiesJson()}};
}

void FakeVendorServer::importState(const Json &state)
{
    if (!state.is_object())
        return;
    if (const auto tokens = state.find("tokens"); tokens != state.end() && tokens->is_object()) {
        for (const Json &token : tokens->value("access", Json::array()))
            m_accessTokens.insert(QString::fromStdString(token.get<std::string>()));
        for (const Json &token : tokens->value("refresh", Json::array()))
            m_refreshTokens.insert(QString::fromStdString(token.get<std::string>()));
        m_tokenCounter = std::max(m_tokenCounter, tokens->value("counter", 0));
    }
    if (const auto settings = state.find("settings");
        settings != state.end() && settings->is_object())
        m_settings = *settings;
    if (const auto store = state.find("store"); store != state.end() && store->is_object())
        m_store.fromJson(*store);
    if (const auto companies = state.find("companies");
        companies != state.end() && companies->is_object()) {
        for (const auto &[schema, company] : companies->items()) {
            if (!company.is_object())
                continue;
            Company &kept = m_companies[QString::fromStdString(schema)];
            kept.settings = company.value("settings", Json::object());
            if (const auto store = company.find("store");
                store != company.end() && store->is_object())
                kept.store.fromJson(*store);
        }
    }
}

void FakeVendorServer::addCompany(const QString &schema, Json settings)
{
    Company &company = m_companies[schema.trimmed().toLower()];
    company.settings = std::move(settings);
    emit stateChanged();
}

bool FakeVendorServer::hasCompany(const QString &schema) const
{
    return m_companies.contains(schema.trimmed().toLower());
}

FakeSyncStore *FakeVendorServer::companyStore(const QString &schema)
{
    const auto it = m_companies.find(schema.trimmed().toLower());
    return it == m_companies.end() ? nullptr : &it->second.store;
}

const Json *FakeVendorServer::companySettings(const QString &schema) const
{
    const auto it = m_companies.find(schema.trimmed().toLower());
    return it == m_companies.end() ? nullptr : &it->second.settings;
}

Json FakeVendorServer::companiesJson() const
{
    Json companies = Json::object();
    for (const auto &[schema, company] : m_companies) {
        companies[schema.toStdString()] = {{"settings", company.settings},
                                           {"store", company.store.toJson()}};
    }
    return companies;
}
