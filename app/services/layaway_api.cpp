/*
 * Builds the paths and bodies of the layaway requests and hands back the server's JSON. Down
 * payments and later payments share one builder, so both carry the same fields, and amounts leave
 * as text with two decimals rather than as JSON numbers. Nothing here catches errors, so those of
 * the client or of reading the list reach whoever awaits the call. The client is held by reference
 * and must outlive every pending call.
 */
#include "app/services/layaway_api.h"

#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "app/services/list_answer.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/tolerant_json.h"

namespace {

Json layawayPaymentJson(const QString &uid, const double monto, const QString &metodoPago,
                        const QString &etiquetaPago)
{
    Json pago = Json::object();
    pago["uid"] = json::fromQString(uid);
    // An amount of 150 is sent as "150.00".
    pago["monto"] = json::fromQString(toStringAsFixed(monto, 2));
    pago["metodo_pago"] = json::fromQString(metodoPago);
    pago["etiqueta_pago"] = json::fromQString(etiquetaPago.toUpper());
    pago["referencia"] = "";
    return pago;
}

} // namespace

QString LayawayApi::layawayPath(const QString &uid) const
{
    // The uid is encoded as a single path segment. The closing slash lets callers append an
    // action: uid "a1" gives "/api/apartados/a1/", then "cancelar/".
    return kPath + apiPathSegment(uid) + u'/';
}

QString LayawayApi::fechaTexto(const DateTime &date)
{
    // Zero padding keeps the widths fixed: month 3 and day 7 become "03" and "07".
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<std::vector<Json>> LayawayApi::list(QString estado, std::optional<QString> sucursalUid)
{
    ApiService::QueryParams query;
    query.append({QStringLiteral("estado"), estado});
    // Without a branch the parameter is left out, so the request does not filter by one.
    if (sucursalUid)
        query.append({QStringLiteral("sucursal_uid"), *sucursalUid});
    QCoro::Task<Json> request = m_api.get(kPath, query);
    co_return listAnswerObjects(co_await request);
}

QCoro::Task<Json> LayawayApi::create(NuevoApartado apartado)
{
    Json lineas = Json::array();
    // A line priced 100 with 16 of tax gets the unit price "116.00"; a missing price or tax counts
    // as 0. A missing presentation keeps its key with a null value.
    for (const CartItem &item : apartado.lineas) {
        Json linea = Json::object();
        linea["presentacion_uid"] =
            item.presentationId ? json::fromQString(*item.presentationId) : Json();
        linea["cantidad"] = item.quantity;
        // What one unit costs the customer: where prices leave tax out the ticket adds it, and
        // the layaway's balance is the ticket's total.
        linea["precio_unitario"] = json::fromQString(
            toStringAsFixed(item.productPrice.value_or(0.0) + item.taxAmount.value_or(0.0), 2));
        lineas.push_back(std::move(linea));
    }
    Json body = Json::object();
    // This uid and the down payment's come from the caller, so sending the same NuevoApartado
    // again repeats both instead of making new ones.
    body["uid"] = json::fromQString(apartado.uid);
    body["cliente_uid"] = json::fromQString(apartado.clienteUid);
    body["sucursal_uid"] = json::fromQString(apartado.sucursalUid);
    body["caja_uid"] = json::fromQString(apartado.cajaUid);
    body["fecha_limite"] = json::fromQString(fechaTexto(apartado.fechaLimite));
    body["notas"] = "";
    body["lineas"] = std::move(lineas);
    body["anticipo"] = layawayPaymentJson(apartado.anticipoUid, apartado.monto, apartado.metodoPago,
                                          apartado.etiquetaPago);
    QCoro::Task<Json> request = m_api.post(kPath, std::move(body));
    co_return co_await request;
}

QCoro::Task<Json> LayawayApi::detail(QString uid)
{
    QCoro::Task<Json> request = m_api.get(layawayPath(uid));
    co_return co_await request;
}

QCoro::Task<Json> LayawayApi::cancelar(QString uid, std::optional<QString> cajaUid,
                                       QString destinoDevolucion, QString motivo)
{
    Json body = Json::object();
    body["motivo"] = json::fromQString(motivo);
    body["destino_devolucion"] = json::fromQString(destinoDevolucion);
    // No register is sent as empty text; the key is present either way.
    body["caja_uid"] = json::fromQString(cajaUid.value_or(QString()));
    QCoro::Task<Json> request = m_api.post(layawayPath(uid) + QStringLiteral("cancelar/"), body);
    co_return co_await request;
}

QCoro::Task<Json> LayawayApi::abonar(QString uid, QString pagoUid, QString cajaUid,
                                     QString etiquetaPago, QString metodoPago, double monto)
{
    // The payment's fields are the body itself here, with the register added beside them; in
    // create they sit under "anticipo" and the register belongs to the layaway.
    Json body = layawayPaymentJson(pagoUid, monto, metodoPago, etiquetaPago);
    body["caja_uid"] = json::fromQString(cajaUid);
    QCoro::Task<Json> request = m_api.post(layawayPath(uid) + QStringLiteral("abonar/"), body);
    co_return co_await request;
}

double LayawayApi::monto(const Json &value)
{
    return rNum(value);
}
