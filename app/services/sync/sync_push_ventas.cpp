// SyncService: the push request shared by the push steps, and the sales push.

#include "app/services/sync/sync_service.h"

#include <cmath>
#include <exception>
#include <map>
#include <string>

#include <QDebug>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/sync/push_protocol.h"
#include "app/services/sync/ventas_por_subir.h"
#include "platform/store/database.h"

namespace {

const QString kPathVentas = QStringLiteral("/api/ventas/sync/push/");

// The echoed sales of the answer by uid; a later entry with the same uid wins.
std::map<QString, Json> tablaDeEco(const Json &respuesta)
{
    // An absent or null "ventas" gives an empty table, which means no totals to compare. Any other
    // value that is not a list throws, before _marcarVentas opens its transaction, so no sale of
    // the batch is marked.
    std::map<QString, Json> eco;
    const auto it = respuesta.find("ventas");
    if (it == respuesta.end() || it->is_null())
        return eco;
    if (!it->is_array())
        throw JsonTypeError("Push answer: \"ventas\" is not a list");
    for (const Json &venta : *it) {
        if (!venta.is_object())
            continue;
        const auto uid = venta.find("uid");
        eco[uid == venta.end() ? QStringLiteral("null") : json::textForm(*uid)] = venta;
    }
    return eco;
}

// Totals compare in cents, halves away from zero; a total that is not a number is a conflict.
bool totalEnConflicto(const Json &eco, const double totalLocal)
{
    const auto it = eco.find("total");
    const std::optional<double> remoto = json::numberFromText(it == eco.end() ? nullptr : &*it);
    // The rounding below needs a finite number, so a missing, unreadable or infinite total ends
    // here as a conflict.
    if (!remoto || !std::isfinite(*remoto))
        return true;
    // For a local total of 10.00, a remote 10.004 rounds to 1000 cents and agrees, while 10.01
    // gives 1001 against 1000 and is a conflict.
    return std::round(*remoto * 100) != std::round(totalLocal * 100);
}

// Takes at most kLimitePorPaso sales per run; any beyond that wait for a later run.
std::vector<Sale> seleccionarPendientes(store::Database &db)
{
    auto query = sales(db).query();
    return VentasPorSubir::soloPendientes(query).limit(SyncService::kLimitePorPaso).findAll();
}

} // namespace

// Posts one batch and returns the server's answer. Callers see a partially accepted batch as a
// normal answer and have to look up each record in it; all other API failures reach them as
// exceptions.
QCoro::Task<Json> SyncService::_postSync(QString path, Json body)
{
    try {
        QCoro::Task<Json> envio = m_api.post(std::move(path), std::move(body));
        Json respuesta = co_await envio;
        co_return Json(std::move(respuesta));
    } catch (const ApiException &e) {
        // A 400 that still says what was taken is an answer, not a failure.
        if (std::optional<Json> parcial = PushProtocol::respuestaParcial(e))
            co_return Json(std::move(*parcial));
        throw;
    }
}

// Adds the rejections in the answer to m_errores as a single text. The result is true even when
// there are some, so it says nothing about whether the records were accepted.
bool SyncService::_pushConfirmado(const Json &respuesta)
{
    if (const std::optional<QString> rechazos = PushProtocol::textoDeRechazos(respuesta))
        m_errores.append(*rechazos);
    return true;
}

// Pushes the pending sales. It does not go through _pushLote because each sale needs its own
// comparison with what was sent and with the total the server echoes, which _marcarVentas does.
QCoro::Task<void> SyncService::_pushVentas()
{
    const QPointer<SyncService> self(this);
    try {
        store::Database *db = m_localStore.store();
        if (!db)
            throw LocalStoreError(QStringLiteral("La base de datos local no está abierta."));

        const std::vector<Sale> enviadas = seleccionarPendientes(*db);
        if (enviadas.empty())
            co_return;

        // The text of each sale as sent: a sale whose text changes while in flight stays pending.
        std::vector<std::string> textos;
        // Kept in the same order as enviadas: _marcarVentas pairs the two by index, so no sale may
        // be skipped in this loop.
        textos.reserve(enviadas.size());
        Json lista = Json::array();
        for (const Sale &venta : enviadas) {
            Json forma = venta.toJson();
            // The text has to be taken before forma is moved into the list.
            textos.push_back(forma.dump());
            lista.push_back(std::move(forma));
        }
        Json body = Json::object();
        body["ventas"] = std::move(lista);

        QCoro::Task<Json> envio = _postSync(kPathVentas, std::move(body));
        const Json respuesta = co_await envio;
        // The wait may have outlived the service; the steps below use its members.
        if (!self)
            co_return;
        _pushConfirmado(respuesta);

        _marcarVentas(*db, enviadas, textos, respuesta);
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePaso(QStringLiteral("ventas"), SyncService::textoDeFallo(e));
    }
}

// Kept out of the coroutine: GCC 12 mis-sizes the locals of a lambda inside a coroutine body.
void SyncService::_marcarVentas(store::Database &db, const std::vector<Sale> &enviadas,
                                const std::vector<std::string> &textos, const Json &respuesta)
{
    const std::map<QString, Json> eco = tablaDeEco(respuesta);
    auto coleccion = sales(db);
    // One transaction covers the whole batch, including the writes made by _resubirPresentaciones.
    db.writeTxn([&] {
        for (std::size_t i = 0; i < enviadas.size(); ++i) {
            const Sale &enviada = enviadas[i];
            if (PushProtocol::_registroAceptado(respuesta, enviada.uid)) {
                // The sale is read again because enviada is the copy from before the request. If
                // it was sent with a total of 50 and edited to 60 meanwhile, the texts differ and
                // it is left as stored, so the edit is not marked as sent.
                std::optional<Sale> guardada = coleccion.get(enviada.id);
                if (!guardada || guardada->toJson().dump() != textos[i])
                    continue;
                const auto entrada = eco.find(enviada.uid);
                // The comparison is made only for sales the server echoed; an accepted sale
                // without an echo becomes "sincronizado".
                if (entrada != eco.end() && totalEnConflicto(entrada->second, guardada->total)) {
                    guardada->lastSyncError =
                        QStringLiteral("El total cobrado de la venta %1 difiere del servidor. "
                                       "Requiere revisión.")
                            .arg(enviada.uid);
                    guardada->syncStatus = QStringLiteral("conflicto");
                } else {
                    // Clears the reason left by an earlier rejected attempt.
                    guardada->lastSyncError = QString();
                    guardada->syncStatus = QStringLiteral("sincronizado");
                }
                coleccion.put(*guardada);
                continue;
            }

            // From here on the sale was not accepted. Its syncStatus is not changed, only the
            // reason is recorded.
            const std::optional<QString> motivo =
                PushProtocol::_motivoRechazo(respuesta, enviada.uid);
            const Json *rechazo = PushProtocol::entradaDe(respuesta, enviada.uid);
            // A rejection that mentions presentacion_uid points to a presentation the server does
            // not know, so the products of this sale are queued again. The search covers the whole
            // text of the entry, not one field.
            if (rechazo && json::textForm(*rechazo).contains(QStringLiteral("presentacion_uid")))
                _resubirPresentaciones(db, enviada);
            std::optional<Sale> guardada = coleccion.get(enviada.id);
            if (!motivo || !guardada)
                continue;
            const QString texto = QStringLiteral("Venta %1: %2").arg(enviada.uid, *motivo);
            // The same reason as last time is not written again, which spares a store write on
            // every retry.
            if (guardada->lastSyncError == texto)
                continue;
            guardada->lastSyncError = texto;
            coleccion.put(*guardada);
        }
    });
}

// Queues the products of a sale for another push and recreates any presentation this device has
// lost. It opens no transaction of its own: _marcarVentas calls it inside one. As products go
// before sales in the run, the next run can deliver the presentation ahead of the sale.
void SyncService::_resubirPresentaciones(store::Database &db, const Sale &venta)
{
    auto productos = products(db);
    auto presentaciones = productPresentations(db);
    for (const CartItem &linea : venta.items) {
        const QString productId = linea.productId.value_or(QString());
        const QString presentationId = linea.presentationId.value_or(QString());
        // Both ids are needed: one finds the product to queue, the other is the uid the server is
        // asking for.
        if (productId.isEmpty() || presentationId.isEmpty())
            continue;
        auto porUid = productos.query();
        std::optional<Product> producto =
            ProductQueryFilter::uidEqualTo(porUid, productId).findFirst();
        if (!producto)
            continue;

        auto existente = presentaciones.query();
        if (ProductPresentationQueryFilter::uidEqualTo(existente, presentationId).count() == 0) {
            // Counted before the new presentation is stored, since otherwise it would count
            // itself.
            auto delProducto = presentaciones.query();
            const bool teniaOtras =
                ProductPresentationQueryFilter::productUidEqualTo(delProducto, producto->uid)
                    .count() > 0;
            ProductPresentation nueva;
            // The uid from the sale line is reused, because a new one would not satisfy the
            // reference in the sale.
            nueva.uid = presentationId;
            nueva.productUid = producto->uid;
            nueva.nombre = producto->kind->unitName;
            nueva.unitKey = producto->kind->unitKey;
            nueva.unitName = producto->kind->unitName;
            // The symbol on the sale line takes precedence; the product's own is used if that is
            // absent or empty.
            nueva.unitSymbol = linea.unitSymbol && !linea.unitSymbol->isEmpty()
                                   ? *linea.unitSymbol
                                   : producto->kind->unitSymbol;
            nueva.factorConversion = linea.factorConversion;
            nueva.precio = linea.productPrice;
            nueva.costo = 0;
            nueva.barcode = std::nullopt;
            nueva.isBulk = linea.isBulk;
            nueva.esVendible = true;
            nueva.esComprable = true;
            // A product with no presentations gets this one as its active default. If it already
            // has two, the recreated one is neither default nor active, so the existing choice
            // stands.
            nueva.esPredeterminada = !teniaOtras;
            nueva.isActive = !teniaOtras;
            nueva.priceListPrices = {};
            nueva.syncStatus = QStringLiteral("pendiente");
            presentaciones.put(nueva);
        }
        // The server lacks the presentation even when this device has it: the product push
        // sends a product with all its presentations.
        producto->syncStatus = QStringLiteral("pendiente");
        productos.put(*producto);
    }
}
