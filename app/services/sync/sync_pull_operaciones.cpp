// SyncService: the pulls of sales, customers, purchases, transfers, adjustments, cash movements,
// cash cuts and customer payments. They only store records; stock comes with the products.

#include "app/services/sync/sync_service.h"

#include <exception>

#include <QDebug>

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/transfer_schema.h"
#include "app/repositories/inventory_repo/pulled_adjustment_kardex.h"
#include "app/services/sync/sync_lotes.h"
#include "platform/preferences/preferences.h"

namespace {

const QString kAjustesReleidosKey = QStringLiteral("sync_ajustes_sin_produccion_v1");

void logPullOperaciones(const QString &texto)
{
    qDebug().noquote() << QStringLiteral("[SyncService] ") + texto;
}

bool protegidaVenta(const std::optional<QString> &estado)
{
    return estado == synclotes::kPendiente || estado == QStringLiteral("conflicto");
}

template <class T>
SyncService::PasoPull
pasoDePull(const char *path, const char *clave, const char *palabras, const char *conteo,
           const char *sufijo, const bool aceptaId,
           bool (*protegido)(const std::optional<QString> &) = &synclotes::protegidoSiPendiente)
{
    SyncService::PasoPull paso;
    paso.path = QString::fromUtf8(path);
    paso.clave = clave;
    paso.palabras = QString::fromUtf8(palabras);
    paso.aceptaId = aceptaId;
    paso.conteo = QString::fromUtf8(conteo);
    paso.sufijo = QString::fromUtf8(sufijo);
    paso.guardar = [protegido](store::Database &db, const Json &elemento, const QString &uid) {
        T registro = T::fromJson(elemento);
        registro.uid = uid;
        synclotes::guardarSiLibre(db, std::move(registro), protegido);
    };
    return paso;
}

// Keeps the register's open turn in step with a stored cut, inside the cut's transaction.
void ajustarTurno(store::Database &db, const CashCut &corte)
{
    auto cajas = cashRegisters(db);
    std::optional<CashRegister> caja = synclotes::porUid(cajas, corte.registerId);
    if (!caja)
        return;
    if (corte.status == CashCutStatus::open && !caja->currentCutId) {
        caja->currentCutId = corte.uid;
        cajas.put(*caja);
    } else if (corte.status == CashCutStatus::closed && caja->currentCutId == corte.uid) {
        caja->currentCutId.reset();
        cajas.put(*caja);
    }
}

// What a pulled customer keeps of the stored one. The server's form carries no wallet balance
// (a recharge answers it apart): without one the stored wallet stays. Loyalty points ride on
// running totals that only grow: a copy whose totals are behind the stored ones has not seen
// this device's sales yet, so the stored points, totals and purchases stay. The credit balance is
// the server's, which works it out from the credit sales and payments pushed before the pull.
void conservarSaldosLocales(const Customer &guardado, Customer &recibido, const bool traeMonedero)
{
    if (!traeMonedero)
        recibido.saldoMonedero = guardado.saldoMonedero;
    if (recibido.totalPointsEarned < guardado.totalPointsEarned ||
        recibido.totalPointsRedeemed < guardado.totalPointsRedeemed) {
        recibido.loyaltyPoints = guardado.loyaltyPoints;
        recibido.totalPointsEarned = guardado.totalPointsEarned;
        recibido.totalPointsRedeemed = guardado.totalPointsRedeemed;
    }
    if (recibido.totalPurchases < guardado.totalPurchases) {
        recibido.totalPurchases = guardado.totalPurchases;
        recibido.lastPurchase = guardado.lastPurchase;
    }
}

void guardarElementos(store::Database &db, const SyncService::PasoPull &paso, const Json &lista)
{
    for (const Json &elemento : lista) {
        const std::optional<QString> uid = synclotes::uidDeElemento(elemento, paso.aceptaId);
        if (uid)
            paso.guardar(db, elemento, *uid);
    }
}

void borrarAjustesSincronizados(store::Database &db)
{
    db.writeTxn([&] {
        auto query = inventoryAdjustments(db).query();
        query.equalTo(u"syncStatus", synclotes::kSincronizado).deleteAll();
    });
}

SyncService::PasoPull pasoDeAjustes()
{
    return pasoDePull<InventoryAdjustment>("/api/inventario/ajustes/pull/", "ajustes", "ajustes",
                                           "ajustes", "recibidos", false);
}

// An adjustment that arrives new since the last run was made elsewhere (a count applied on the
// server): its stock came with the products, its lines go into the kardex with it.
SyncService::PasoPull pasoDeAjustesConKardex()
{
    SyncService::PasoPull paso = pasoDeAjustes();
    paso.guardar = [](store::Database &db, const Json &elemento, const QString &uid) {
        InventoryAdjustment ajuste = InventoryAdjustment::fromJson(elemento);
        ajuste.uid = uid;
        bool nuevo = false;
        synclotes::guardarSiLibre<InventoryAdjustment>(
            db, std::move(ajuste), &synclotes::protegidoSiPendiente,
            [&nuevo](const std::optional<InventoryAdjustment> &guardado, InventoryAdjustment &) {
                nuevo = !guardado;
            },
            [&db, &nuevo](const InventoryAdjustment &guardado) {
                if (nuevo)
                    writePulledAdjustmentKardex(db, guardado);
            });
    };
    return paso;
}

} // namespace

QCoro::Task<void> SyncService::_pullLote(PasoPull paso, std::optional<QString> cursor)
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        QCoro::Task<Json> lectura = m_api.get(paso.path, consultaDesde(cursor));
        const Json respuesta = co_await lectura;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _registrarCursorServidor(respuesta);
        const Json &lista = synclotes::listaDe(respuesta, paso.clave);
        guardarElementos(db, paso, lista);
        logPullOperaciones(
            QStringLiteral("Pull %1: %2 %3").arg(paso.conteo).arg(lista.size()).arg(paso.sufijo));
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(paso.palabras, synclotes::textoDe(e));
    }
}

QCoro::Task<void> SyncService::_pullVentas(std::optional<QString> cursor)
{
    return _pullLote(pasoDePull<Sale>("/api/ventas/sync/pull/", "ventas", "ventas", "ventas",
                                      "recibidas", true, &protegidaVenta),
                     std::move(cursor));
}

QCoro::Task<void> SyncService::_pullClientes(std::optional<QString> cursor)
{
    PasoPull paso = pasoDePull<Customer>("/api/clientes/sync/pull/", "clientes", "clientes",
                                         "clientes", "recibidos", true);
    paso.guardar = [](store::Database &db, const Json &elemento, const QString &uid) {
        Customer cliente = Customer::fromJson(elemento);
        cliente.uid = uid;
        const bool traeMonedero = elemento.contains("saldo_monedero");
        synclotes::guardarSiLibre<Customer>(
            db, std::move(cliente), &synclotes::protegidoSiPendiente,
            [traeMonedero](const std::optional<Customer> &guardado, Customer &recibido) {
                if (guardado)
                    conservarSaldosLocales(*guardado, recibido, traeMonedero);
            });
    };
    return _pullLote(std::move(paso), std::move(cursor));
}

QCoro::Task<void> SyncService::_pullCompras(std::optional<QString> cursor)
{
    PasoPull paso = pasoDePull<Purchase>("/api/inventario/compras/pull/", "compras", "compras",
                                         "compras", "recibidas", false);
    // A purchase cancelled here already gave its stock back: an active copy pulled later (sent
    // before the server took the cancellation) must not bring it back to life.
    paso.guardar = [](store::Database &db, const Json &elemento, const QString &uid) {
        Purchase compra = Purchase::fromJson(elemento);
        compra.uid = uid;
        synclotes::guardarSiLibre<Purchase>(
            db, std::move(compra), &synclotes::protegidoSiPendiente,
            [](const std::optional<Purchase> &guardada, Purchase &recibida) {
                if (guardada && guardada->status == TransactionStatus::cancelled &&
                    recibida.status != TransactionStatus::cancelled)
                    recibida = *guardada;
            });
    };
    return _pullLote(std::move(paso), std::move(cursor));
}

QCoro::Task<void> SyncService::_pullTraspasos(std::optional<QString> cursor)
{
    return _pullLote(pasoDePull<Transfer>("/api/inventario/traspasos/pull/", "traspasos",
                                          "traspasos", "traspasos", "recibidos", false),
                     std::move(cursor));
}

QCoro::Task<void> SyncService::_pullMovimientosCaja(std::optional<QString> cursor)
{
    return _pullLote(pasoDePull<CashMovement>("/api/ventas/movimientos-caja/pull/",
                                              "movimientos_caja", "movimientos caja",
                                              "movimientos caja", "recibidos", false),
                     std::move(cursor));
}

QCoro::Task<void> SyncService::_pullCortesCaja(std::optional<QString> cursor)
{
    PasoPull paso = pasoDePull<CashCut>("/api/ventas/cortes/pull/", "cortes", "cortes caja",
                                        "cortes de caja", "recibidos", false);
    paso.guardar = [](store::Database &db, const Json &elemento, const QString &uid) {
        CashCut corte = CashCut::fromJson(elemento);
        corte.uid = uid;
        synclotes::guardarSiLibre<CashCut>(
            db, std::move(corte), &synclotes::protegidoSiPendiente, {},
            [&db](const CashCut &guardado) { ajustarTurno(db, guardado); });
    };
    return _pullLote(std::move(paso), std::move(cursor));
}

QCoro::Task<void> SyncService::_pullPagosCliente(std::optional<QString> cursor)
{
    return _pullLote(pasoDePull<CustomerPayment>("/api/ventas/pagos-cliente/pull/", "pagos",
                                                 "pagos cliente", "pagos cliente", "recibidos",
                                                 false),
                     std::move(cursor));
}

QCoro::Task<void> SyncService::_pullAjustes(std::optional<QString> cursor)
{
    const QPointer<SyncService> self(this);
    const PasoPull paso = pasoDeAjustes();
    try {
        if (m_preferences.getBool(kAjustesReleidosKey) == true) {
            // A run without a cursor reads everything the server has ever held: no kardex
            // lines are made up for the past.
            QCoro::Task<void> pull = _pullLote(cursor ? pasoDeAjustesConKardex() : paso, cursor);
            co_await pull;
            co_return;
        }
        // Once per company: every adjustment is read again from the server.
        store::Database &db = baseAbierta();
        QCoro::Task<Json> lectura = m_api.get(paso.path);
        const Json respuesta = co_await lectura;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _registrarCursorServidor(respuesta);
        const Json &lista = synclotes::listaDe(respuesta, paso.clave);
        borrarAjustesSincronizados(db);
        guardarElementos(db, paso, lista);
        logPullOperaciones(
            QStringLiteral("Pull %1: %2 %3").arg(paso.conteo).arg(lista.size()).arg(paso.sufijo));
        m_preferences.setBool(kAjustesReleidosKey, true);
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(paso.palabras, synclotes::textoDe(e));
    }
}
