// SyncService: sale returns, which live on this device as stock movements. They get a stable
// return uid, are pushed one per movement, and returns made elsewhere come back as movements.

#include "app/services/sync/sync_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <map>

#include <QDebug>

#include "app/models/branch_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement.h"
#include "app/models/stock_movement_schema.h"
#include "app/services/sync/sync_lotes.h"
#include "platform/core/digest.h"
#include "platform/core/double_text.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"

namespace {

// Keeps sale returns in step with the server, each held as adjustment stock movements. A push
// selects unsynced returns, writes a uid on each before sending, then marks those the answer
// accepts. A pull matches by return uid: a known return is marked or removed, an unknown one
// becomes new movements. Both first run a migration, done once per company, that moves uids and
// confirmations from the preferences into the movements, since selection and matching rely on
// those fields. After the network wait, both check that the service and the same store are still
// there before writing.
const QString kDeviceUidKey = QStringLiteral("sync_device_uid");
const QString kPathDevolucionesPush = QStringLiteral("/api/ventas/devoluciones/push/");
const QString kPathDevolucionesPull = QStringLiteral("/api/ventas/devoluciones/pull/");

// The reason prefix is what separates a return from other adjustments. The migration tests the
// remote prefix only on movements that pass here, so kRemoteReturnReasonPrefix has to begin with
// kSaleReturnReasonPrefix for pulled returns to be recognised.
bool esDevolucion(const StockMovement &movimiento)
{
    return movimiento.type == MovementType::adjustment &&
           movimiento.reason.startsWith(StockMovement::kSaleReturnReasonPrefix);
}

// Each movement travels as a return of its own with a single item, even when several belong to one
// sale. The quantity goes as text with three decimals, so 1.5 is sent as "1.500", and the date
// goes in UTC.
Json formaDeDevolucion(const StockMovement &movimiento)
{
    Json item = Json::object();
    item["producto_uid"] = json::fromQString(movimiento.productId);
    item["cantidad_base"] = json::fromQString(toStringAsFixed(movimiento.quantity, 3));
    Json out = Json::object();
    out["uid"] = json::fromQString(movimiento.returnUid.value_or(QString()));
    out["venta_uid"] = json::fromQString(movimiento.referenceId);
    out["fecha"] = json::fromQString(movimiento.date.toUtc().toIso8601String());
    out["items"] = Json::array({std::move(item)});
    return out;
}

// Takes at most kLimitePorPaso movements; those beyond the limit stay unsynced and are left for a
// later push.
std::vector<StockMovement> devolucionesSinSubir(store::Database &db)
{
    auto query = stockMovements(db).query();
    StockMovementQueryWhere::returnSyncedEqualTo(query);
    StockMovementQueryFilter::typeEqualTo(query, MovementType::adjustment);
    StockMovementQueryFilter::reasonStartsWith(query);
    return query.limit(SyncService::kLimitePorPaso).findAll();
}

// Stores the uids before the request leaves, so a push whose answer is lost is repeated with the
// same uid. The vector is changed in place because formaDeDevolucion and marcarDevoluciones read
// the uid from it.
void darUids(store::Database &db, std::vector<StockMovement> &movimientos, const QString &deviceUid)
{
    auto coleccion = stockMovements(db);
    db.writeTxn([&] {
        for (StockMovement &movimiento : movimientos) {
            // A uid already given is kept, as the server may know the return by it.
            if (!movimiento.returnUid || movimiento.returnUid->isEmpty())
                movimiento.returnUid = SyncService::_returnUid(deviceUid, movimiento);
            coleccion.put(movimiento);
        }
    });
}

void marcarDevoluciones(store::Database &db, const std::vector<StockMovement> &enviados,
                        const Json &respuesta)
{
    auto coleccion = stockMovements(db);
    db.writeTxn([&] {
        for (const StockMovement &enviado : enviados) {
            const QString uid = enviado.returnUid.value_or(QString());
            if (!PushProtocol::_registroAceptado(respuesta, uid))
                continue;
            // The movement is read again because it may have changed or gone while the request was
            // out; putting back the sent copy would undo that. One that now carries another uid is
            // not the return the server accepted and stays unmarked.
            std::optional<StockMovement> guardado = coleccion.get(enviado.id);
            if (!guardado || guardado->returnUid != enviado.returnUid)
                continue;
            guardado->returnSynced = true;
            coleccion.put(*guardado);
        }
    });
}

// Can find several movements: a pulled return is stored as one per product, all with the same uid.
std::vector<StockMovement> movimientosDeDevolucion(store::Database &db, const QString &uid)
{
    auto query = stockMovements(db).query();
    return StockMovementQueryWhere::returnUidEqualTo(query, uid).findAll();
}

// The warehouse a pulled return went back to: where the sale took that product from, else
// the sale's branch's default, else the product's own.
QString almacenDeDevolucion(store::Database &db, const QString &ventaUid,
                            const QString &productoUid, const std::optional<Branch> &sucursal,
                            const std::optional<Product> &producto)
{
    auto query = stockMovements(db).query();
    StockMovementQueryWhere::referenceIdEqualTo(query, ventaUid);
    // Returns carry the sale's uid as their reference too, so without this filter an earlier
    // return could be taken for the sale's own stock exit.
    StockMovementQueryFilter::typeEqualTo(query, MovementType::sale);
    StockMovementQueryFilter::productIdEqualTo(query, productoUid);
    if (const std::optional<StockMovement> salida = query.findFirst())
        return salida->warehouseId;
    if (sucursal && sucursal->defaultWarehouseId)
        return *sucursal->defaultWarehouseId;
    if (producto && producto->detail->warehouseId)
        return *producto->detail->warehouseId;
    // With no warehouse known the movement is still stored, with an empty warehouse id.
    return QString();
}

// Has to run inside the caller's write transaction, as it opens none. Every field and item is read
// before the first put, so a malformed return throws without adding any movement of its own.
void agregarDevolucion(store::Database &db, const Json &entrada, const QString &uid)
{
    const QString ventaUid = idText(json::requiredText(entrada, {"venta_uid"}), "venta_uid");
    const Json *items = json::list(entrada, {"items"});
    if (!items)
        throw JsonTypeError("return: \"items\" is not a list");
    const DateTime fecha = DateTime::parse(json::requiredText(entrada, {"fecha"}));

    // Sums the items per product, in order of first appearance: lines of 2 and 1.5 for the same
    // product give one movement of 3.5.
    std::vector<std::pair<QString, double>> totales;
    for (const Json &item : *items) {
        const Json *producto =
            item.is_object() ? json::firstPresent(item, {"producto_uid"}) : nullptr;
        // An item that names no product is skipped, whereas one with a product but a missing or
        // unreadable quantity makes the whole return fail.
        if (!producto || producto->is_null())
            continue;
        const QString productoUid = idText(json::toQString(*producto), "producto_uid");
        const Json *cantidad = json::firstPresent(item, {"cantidad_base"});
        const std::optional<double> valor =
            cantidad ? parseDouble(json::textForm(*cantidad)) : std::nullopt;
        if (!valor)
            throw std::invalid_argument("return: \"cantidad_base\" is not a number");
        auto it = std::find_if(totales.begin(), totales.end(),
                               [&productoUid](const auto &t) { return t.first == productoUid; });
        if (it == totales.end())
            totales.emplace_back(productoUid, *valor);
        else
            it->second += *valor;
    }

    auto ventas = sales(db);
    const std::optional<Sale> venta = synclotes::porUid(ventas, ventaUid);
    std::optional<Branch> sucursal;
    // The sale may not be stored on this device; the branch then stays empty and the warehouse is
    // sought without it.
    if (venta) {
        auto sucursales = branchs(db);
        sucursal = synclotes::porUid(sucursales, venta->branchId);
    }
    auto productos = products(db);
    auto movimientos = stockMovements(db);
    for (const auto &[productoUid, total] : totales) {
        const std::optional<Product> producto = synclotes::porUid(productos, productoUid);
        const QString almacen = almacenDeDevolucion(db, ventaUid, productoUid, sucursal, producto);
        // The balance is the stock the product record shows now, without adding the total, or 0
        // for an unknown product. Being created as synced keeps the movement out of the next push,
        // and the uid is repeated in the reason, where the migration can recover it.
        StockMovement movimiento(StockMovement::Args{
            .productId = productoUid,
            .warehouseId = almacen,
            .type = MovementType::adjustment,
            .quantity = total,
            .balanceAfter = producto ? producto->getStockForWarehouse(almacen) : 0,
            .referenceId = ventaUid,
            .reason = StockMovement::kRemoteReturnReasonPrefix + uid,
            .date = fecha,
            .returnUid = uid,
            .returnSynced = true,
        });
        movimientos.put(movimiento);
    }
}

// Applies the whole list in one write transaction.
void aplicarDevoluciones(store::Database &db, const Json &lista)
{
    auto coleccion = stockMovements(db);
    db.writeTxn([&] {
        for (const Json &entrada : lista) {
            if (!entrada.is_object())
                throw JsonTypeError("return is not an object");
            const QString uid = idText(json::requiredText(entrada, {"uid"}), "uid");
            const Json *cancelado = json::firstPresent(entrada, {"cancelado_en"});
            std::vector<StockMovement> guardados = movimientosDeDevolucion(db, uid);
            // Cancellation is tested first, so a cancelled return that was never stored here is
            // not added: there is nothing to remove and the loop moves on.
            if (cancelado && !cancelado->is_null()) {
                for (const StockMovement &movimiento : guardados)
                    coleccion.remove(movimiento.id);
                continue;
            }
            // A return already stored is not added twice. This covers one pushed from here whose
            // answer never arrived: finding it in the pull confirms it.
            if (!guardados.empty()) {
                for (StockMovement &movimiento : guardados) {
                    if (movimiento.returnSynced)
                        continue;
                    movimiento.returnSynced = true;
                    coleccion.put(movimiento);
                }
                continue;
            }
            agregarDevolucion(db, entrada, uid);
        }
    });
}

} // namespace

// Hashes the joined fields and keeps the first 32 hex digits, 128 bits, so equal input gives an
// equal uid. The date enters in local time, so a change of time zone can alter the result; that is
// why an assigned uid is stored and not computed again.
QString SyncService::_returnUid(const QString &deviceUid, const StockMovement &movimiento)
{
    const QString texto = QStringList{deviceUid,
                                      QString::number(movimiento.id),
                                      movimiento.date.toLocal().toIso8601String(),
                                      movimiento.referenceId,
                                      movimiento.productId,
                                      doubleToText(movimiento.quantity)}
                              .join(QLatin1Char('/'));
    return digest::sha256Hex(texto.toUtf8()).left(32);
}

// Made from 16 random bytes on first use and saved at once, so later calls answer the same text.
// It keeps uids apart when two devices have movements with the same store id.
QString SyncService::_returnDeviceUid()
{
    if (const std::optional<QString> guardado = m_preferences.getString(kDeviceUidKey))
        return *guardado;
    const QString nuevo = digest::base64Url(digest::secureRandomBytes(16));
    m_preferences.setString(kDeviceUidKey, nuevo);
    return nuevo;
}

// Without a company the text is "null", which still gives the migration's preference keys a
// definite ending.
QString SyncService::empresaTexto() const
{
    return m_empresa.value_or(QStringLiteral("null"));
}

// The done flag is written last and the old keys are removed only after the transaction, so a
// failure before that leaves the old data in place for the next push or pull to try again.
void SyncService::_migrarDevoluciones()
{
    const QString empresa = empresaTexto();
    const QString claveMigrada = QStringLiteral("sync_returns_migrated_") + empresa;
    if (m_preferences.getBool(claveMigrada) == true)
        return;
    const QString claveUids = QStringLiteral("sync_return_uids_") + empresa;
    const QString claveConfirmadas = QStringLiteral("sync_returns_confirmed_") + empresa;

    Json mapa = Json::object();
    if (const std::optional<QString> texto = m_preferences.getString(claveUids)) {
        mapa = json::parse(*texto);
        if (!mapa.is_object())
            throw JsonTypeError("sync_return_uids is not a JSON object");
    }
    const QStringList confirmadas =
        m_preferences.getStringList(claveConfirmadas).value_or(QStringList());
    const QString deviceUid = _returnDeviceUid();

    store::Database &db = baseAbierta();
    auto coleccion = stockMovements(db);
    db.writeTxn([&] {
        auto query = coleccion.query();
        std::vector<StockMovement> pendientes =
            StockMovementQueryWhere::returnSyncedEqualTo(query).findAll();
        for (StockMovement &movimiento : pendientes) {
            // Pulled returns are tested before the general case, which would otherwise treat them
            // as local and could leave them waiting to be pushed.
            if (esDevolucion(movimiento) &&
                movimiento.reason.startsWith(StockMovement::kRemoteReturnReasonPrefix)) {
                // The reason of a pulled return is the prefix followed by its uid, so the uid is
                // what remains after the prefix.
                if (!movimiento.returnUid || movimiento.returnUid->isEmpty())
                    movimiento.returnUid =
                        movimiento.reason.mid(StockMovement::kRemoteReturnReasonPrefix.size());
                movimiento.returnSynced = true;
            } else if (esDevolucion(movimiento)) {
                if (!movimiento.returnUid || movimiento.returnUid->isEmpty()) {
                    // The old map is keyed by the store id as text: movement 42 is looked up under
                    // "42". Without a text entry there, the uid is computed.
                    const auto it = mapa.find(QString::number(movimiento.id).toStdString());
                    movimiento.returnUid = it != mapa.end() && it->is_string()
                                               ? json::toQString(*it)
                                               : _returnUid(deviceUid, movimiento);
                }
                // The uid is set by this point in either case, so the optional can be
                // dereferenced. Returns not listed as confirmed stay unsynced and go out with the
                // next push.
                movimiento.returnSynced = confirmadas.contains(*movimiento.returnUid);
            } else {
                // Movements that are not returns are marked too, which takes them out of the
                // unsynced selection.
                movimiento.returnSynced = true;
            }
            coleccion.put(movimiento);
        }
    });
    // If the run stops between these steps, a second pass loses nothing: the uids are already on
    // the movements and the confirmed ones are no longer selected.
    m_preferences.remove(claveUids);
    m_preferences.remove(claveConfirmadas);
    m_preferences.setBool(claveMigrada, true);
}

QCoro::Task<void> SyncService::_pushDevoluciones()
{
    const QPointer<SyncService> self(this);
    try {
        _migrarDevoluciones();
        const QString deviceUid = _returnDeviceUid();
        store::Database &db = baseAbierta();
        std::vector<StockMovement> seleccion = devolucionesSinSubir(db);
        if (seleccion.empty())
            co_return;
        // Must come before the list is built, since the JSON form would otherwise carry an empty
        // uid.
        darUids(db, seleccion, deviceUid);

        Json lista = Json::array();
        for (const StockMovement &movimiento : seleccion)
            lista.push_back(formaDeDevolucion(movimiento));
        Json body = Json::object();
        body["devoluciones"] = std::move(lista);
        QCoro::Task<Json> envio = _postSync(kPathDevolucionesPush, std::move(body));
        const Json respuesta = co_await envio;
        // The service may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        // Another store may have been opened meanwhile; the answer belongs to the earlier one, and
        // db must not be used any more.
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _pushConfirmado(respuesta);
        marcarDevoluciones(db, seleccion, respuesta);
    } catch (const std::exception &e) {
        // The failure goes into the run's error list and does not reach the caller. Movements not
        // yet marked stay unsynced and keep their uid for the next push.
        if (self)
            m_errores.append(QStringLiteral("push devoluciones: ") + synclotes::textoDe(e));
    }
}

QCoro::Task<void> SyncService::_pullDevoluciones(std::optional<QString> cursor)
{
    const QPointer<SyncService> self(this);
    try {
        // Needed before matching: a local return whose uid is not yet on its movement would not be
        // found and would be added again.
        _migrarDevoluciones();
        store::Database &db = baseAbierta();
        QCoro::Task<Json> lectura = m_api.get(kPathDevolucionesPull, consultaDesde(cursor));
        const Json respuesta = co_await lectura;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _registrarCursorServidor(respuesta);
        // The list is required here: absent, null or not an array all fail, unlike
        // synclotes::listaDe, which reads absent or null as empty.
        const auto lista = respuesta.is_object() ? respuesta.find("devoluciones") : respuesta.end();
        if (!respuesta.is_object() || lista == respuesta.end() || !lista->is_array())
            throw ApiException(QStringLiteral("Respuesta de devoluciones inválida."),
                               TipoError::solicitud);
        aplicarDevoluciones(db, *lista);
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(QStringLiteral("devoluciones"), synclotes::textoDe(e), false);
    }
}
