// SyncService: the shared push of one batch, the operation pushes (customers, cash cuts,
// purchases, transfers, adjustments, cash movements, customer payments, audit entries) and the
// register heartbeat.

#include "app/services/sync/sync_service.h"

#include <exception>

#include <QDebug>

#include "app/models/audit_log.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/transfer_schema.h"
#include "app/services/sync/sync_lotes.h"

namespace {

void logPushOperaciones(const QString &texto)
{
    qDebug().noquote() << QStringLiteral("[SyncService] ") + texto;
}

// Builds the step for a record type whose batch needs no special key. The preparar lambda reads
// the pending records of T, at most kLimitePorPaso, when _pushLote calls it and not when the step
// is built. Fields left unset here keep their PasoPush defaults, so a caller only changes what
// differs, as _pushCortesCaja does.
template <class T>
SyncService::PasoPush pasoDeOperacion(const char *path, const char *clave, const char *palabras)
{
    SyncService::PasoPush paso;
    paso.path = QString::fromUtf8(path);
    paso.clave = clave;
    paso.palabras = QString::fromUtf8(palabras);
    paso.preparar = [](store::Database &db) {
        return synclotes::lotePendiente<T>(db, SyncService::kLimitePorPaso);
    };
    return paso;
}

// Whatever was recorded in the turn: its cash movements, the sales rung up in it, and the
// customer payments taken at its register since it opened.
bool turnoConRegistros(store::Database &db, const CashCut &corte)
{
    auto movimientos = cashMovements(db).query();
    if (CashMovementQueryFilter::cashCutIdEqualTo(movimientos, corte.uid).count() > 0)
        return true;
    auto ventas = sales(db).query();
    if (ventas.equalTo(u"corteUid", corte.uid).count() > 0)
        return true;
    // Payments are looked up by register rather than by cut, so the opening time has to separate
    // this turn's payments from those of earlier turns.
    auto pagos = customerPayments(db).query();
    for (const CustomerPayment &pago : pagos.equalTo(u"registerId", corte.registerId).findAll()) {
        // A payment at the very instant of opening counts: with a turn opened at 09:00:00, one
        // dated 09:00:00 keeps the turn and one dated 08:59:59 does not.
        if (!pago.date.isBefore(corte.openedAt))
            return true;
    }
    return false;
}

} // namespace

// Sends one batch: preparar collects it, _postSync delivers it, the optional hook edits the
// answer, _pushConfirmado reports rejections and the batch marks its own records. A failure
// normally ends here, so the following steps of the run still take place; only a step with
// relanzar lets it through.
QCoro::Task<void> SyncService::_pushLote(PasoPush paso)
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        synclotes::Lote lote = paso.preparar(db);
        // With nothing pending, no request is made.
        if (lote.vacio())
            co_return;
        Json body = Json::object();
        body[paso.clave] = std::move(lote.lista);
        QCoro::Task<Json> envio = _postSync(paso.path, std::move(body));
        Json respuesta = co_await envio;
        // The service can be destroyed while the request is in flight, so no member may be touched
        // after the wait until this check has passed.
        if (!self)
            co_return;
        // Marks by store id belong to the database the batch came from.
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        // The hook must come before _pushConfirmado: an entry it takes out of the answer is then
        // not reported as a rejection.
        if (paso.antesDeConfirmar)
            paso.antesDeConfirmar(db, respuesta);
        _pushConfirmado(respuesta);
        // Marking comes last, so an exception in any earlier stage leaves the whole batch
        // unmarked.
        lote.marcar(db, respuesta);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const QString texto = synclotes::textoDe(e);
        if (paso.conLog)
            logPushOperaciones(QStringLiteral("Error push %1: %2").arg(paso.palabras, texto));
        // A rethrown failure skips the list below; whoever catches it has to report it.
        if (paso.relanzar)
            throw;
        if (paso.enListaDeErrores)
            m_errores.append(QStringLiteral("push %1: %2").arg(paso.palabras, texto));
    }
}

QCoro::Task<void> SyncService::_pushClientes()
{
    return _pushLote(pasoDeOperacion<Customer>("/api/clientes/sync/push/", "clientes", "clientes"));
}

// Pushes the cash cuts. This is the one operation step with a hook: the server may answer that a
// register already has an open turn, and the local duplicate is then removed before the rejections
// are read.
QCoro::Task<void> SyncService::_pushCortesCaja()
{
    PasoPush paso =
        pasoDeOperacion<CashCut>("/api/ventas/cortes/push/", "cortes", "cortes de caja");
    paso.conLog = false;
    paso.antesDeConfirmar = &SyncService::_descartarTurnosDuplicados;
    return _pushLote(std::move(paso));
}

QCoro::Task<void> SyncService::_pushCompras()
{
    return _pushLote(
        pasoDeOperacion<Purchase>("/api/inventario/compras/push/", "compras", "compras"));
}

QCoro::Task<void> SyncService::_pushTraspasos()
{
    return _pushLote(
        pasoDeOperacion<Transfer>("/api/inventario/traspasos/push/", "traspasos", "traspasos"));
}

QCoro::Task<void> SyncService::_pushAjustes()
{
    return _pushLote(pasoDeOperacion<InventoryAdjustment>("/api/inventario/ajustes/push/",
                                                          "ajustes", "ajustes"));
}

QCoro::Task<void> SyncService::_pushMovimientosCaja()
{
    return _pushLote(pasoDeOperacion<CashMovement>("/api/ventas/movimientos-caja/push/",
                                                   "movimientos_caja", "movimientos caja"));
}

QCoro::Task<void> SyncService::_pushPagosCliente()
{
    return _pushLote(pasoDeOperacion<CustomerPayment>("/api/ventas/pagos-cliente/push/", "pagos",
                                                      "pagos cliente"));
}

// Built by hand instead of through pasoDeOperacion because the batch needs a third argument, the
// function that gives the uid under which the server's answer is matched to each entry.
QCoro::Task<void> SyncService::_pushLogAuditoria()
{
    PasoPush paso;
    paso.path = QStringLiteral("/api/ventas/auditoria/push/");
    paso.clave = "logs";
    paso.palabras = QStringLiteral("log auditoría");
    // The server knows an entry by the first 36 characters of its uid.
    paso.preparar = [](store::Database &db) {
        return synclotes::lotePendiente<AuditLog>(
            db, kLimitePorPaso, [](const AuditLog &entrada) { return entrada.uidServidor(); });
    };
    return _pushLote(std::move(paso));
}

// Removes local turns that the server refused as duplicates and takes their entries out of
// "errores", editing the answer in place. An entry stays, and is reported later, when it has
// another code, lacks a uid, names no local cut, or names one that is closed or has records.
void SyncService::_descartarTurnosDuplicados(store::Database &db, Json &respuesta)
{
    if (!respuesta.is_object())
        return;
    const auto lista = respuesta.find("errores");
    if (lista == respuesta.end() || !lista->is_array())
        return;
    // Entries to keep are moved into a new list, which replaces the old one after the loop;
    // nothing is erased while iterating.
    Json quedan = Json::array();
    for (Json &entrada : *lista) {
        const bool duplicado = entrada.is_object() && entrada.contains("codigo") &&
                               entrada["codigo"] == "turno_duplicado";
        const auto uid = duplicado ? entrada.find("uid") : entrada.end();
        if (!duplicado || uid == entrada.end() || uid->is_null()) {
            quedan.push_back(std::move(entrada));
            continue;
        }
        const QString uidCorte = json::textForm(*uid);
        auto cortes = cashCuts(db);
        const std::optional<CashCut> corte = synclotes::porUid(cortes, uidCorte);
        // A turn in which anything was recorded is never dropped: it is reported instead.
        if (!corte || corte->status != CashCutStatus::open || turnoConRegistros(db, *corte)) {
            quedan.push_back(std::move(entrada));
            continue;
        }
        // Both changes share one transaction, so a register is not left pointing at a cut that no
        // longer exists.
        db.writeTxn([&] {
            cortes.remove(corte->id);
            auto cajas = cashRegisters(db);
            std::optional<CashRegister> caja = synclotes::porUid(cajas, corte->registerId);
            // The register is freed only if it still points at this cut; a pointer to a different
            // cut is left alone.
            if (caja && caja->currentCutId == corte->uid) {
                caja->currentCutId.reset();
                cajas.put(*caja);
            }
        });
        logPushOperaciones(QStringLiteral("Turno local %1 descartado: la caja ya tenía uno abierto "
                                          "en el servidor.")
                               .arg(corte->uid));
    }
    *lista = std::move(quedan);
}

// Tells the server which registers the cut status filter selects. A failure is only written to the
// debug output and does not enter m_errores, so a missed heartbeat does not make the run
// incomplete.
QCoro::Task<void> SyncService::_latidoCajas()
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        auto query = cashCuts(db).query();
        QStringList cajas;
        // Each register goes in once: cuts for registers A, A and B give the list A, B.
        for (const CashCut &corte : CashCutQueryFilter::statusEqualTo(query).findAll()) {
            if (!cajas.contains(corte.registerId))
                cajas.append(corte.registerId);
        }
        if (cajas.isEmpty())
            co_return;
        Json body = Json::object();
        body["cajas"] = json::fromStringList(cajas);
        QCoro::Task<Json> envio = m_api.post(QStringLiteral("/api/caja/latido/"), std::move(body),
                                             false, std::chrono::seconds(30));
        co_await envio;
    } catch (const std::exception &e) {
        if (self)
            qDebug().noquote() << QStringLiteral("Latido de cajas: ") + synclotes::textoDe(e);
    }
}
