/*
 * Lists parking tickets, registers entries and runs the actions on a ticket. complete(), reopen()
 * and prepareCheckout() share ticketAction() and differ in the end of the path and in the record
 * they build from the answer.
 */
#include "app/services/parking_api.h"

#include <QStringList>

#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "platform/core/fixed_decimal.h"

// Arguments are taken by value, here and in the other calls: the coroutine keeps its own copies,
// which stay valid after a co_await even when the caller's are gone.
QCoro::Task<std::vector<ParkingTicket>> ParkingApi::list(QList<ParkingTicketStatus> estados,
                                                         QString sucursalUid,
                                                         std::optional<DateTime> desde)
{
    QStringList textos;
    for (const ParkingTicketStatus estado : estados)
        textos.append(api(estado));
    ApiService::QueryParams query;
    query.append({QStringLiteral("sucursal"), sucursalUid});
    // Two states whose texts are "a" and "b" give "a,b"; with no states the parameter is still
    // added, empty.
    query.append({QStringLiteral("estado"), textos.join(u',')});
    // Sent in UTC, so the server reads the same instant whatever this machine's time zone.
    if (desde)
        query.append({QStringLiteral("desde"), desde->toUtc().toIso8601String()});
    QCoro::Task<Json> request = m_api.get(kPath, query);
    const Json answer = co_await request;

    // A missing list is an error here and not an empty result, so a malformed answer cannot pass
    // for a branch without tickets.
    const Json *tickets = answer.is_object() ? json::list(answer, {"tickets"}) : nullptr;
    if (!tickets)
        throw JsonTypeError("\"tickets\" is not a list");
    std::vector<ParkingTicket> result;
    result.reserve(tickets->size());
    for (const Json &item : *tickets) {
        if (!item.is_object())
            throw JsonTypeError("a ticket is not an object");
        result.push_back(ParkingTicket::fromJson(item));
    }
    co_return result;
}

QCoro::Task<ParkingTicket> ParkingApi::registerEntry(QString sucursalUid, QString placa,
                                                     QString tarifaUid, QString tarifaNombre,
                                                     double tarifaPrecio, QString notas)
{
    Json body = Json::object();
    body["sucursal_uid"] = json::fromQString(sucursalUid);
    body["placa"] = json::fromQString(placa);
    body["tarifa_uid"] = json::fromQString(tarifaUid);
    body["tarifa_nombre"] = json::fromQString(tarifaNombre);
    // Sent as text with two decimals, not as a JSON number: 25.5 goes out as "25.50".
    body["tarifa_precio"] = json::fromQString(toStringAsFixed(tarifaPrecio, 2));
    body["notas"] = json::fromQString(notas);
    QCoro::Task<Json> request = m_api.post(kPath, std::move(body));
    co_return ParkingTicket::fromJson(co_await request);
}

QCoro::Task<Json> ParkingApi::ticketAction(QString ticketId, QString action)
{
    // `action` is appended as it is, so it must bring its closing slash. The path alone names the
    // ticket and the action, hence the empty body.
    QCoro::Task<Json> request =
        m_api.post(kPath + apiPathSegment(ticketId) + u'/' + action, Json::object());
    co_return co_await request;
}

QCoro::Task<ParkingTicket> ParkingApi::complete(QString ticketId)
{
    QCoro::Task<Json> request = ticketAction(std::move(ticketId), QStringLiteral("completar/"));
    co_return ParkingTicket::fromJson(co_await request);
}

QCoro::Task<ParkingTicket> ParkingApi::reopen(QString ticketId)
{
    QCoro::Task<Json> request = ticketAction(std::move(ticketId), QStringLiteral("reabrir/"));
    co_return ParkingTicket::fromJson(co_await request);
}

QCoro::Task<ParkingCheckout> ParkingApi::prepareCheckout(QString ticketId)
{
    QCoro::Task<Json> request =
        ticketAction(std::move(ticketId), QStringLiteral("preparar-salida/"));
    co_return ParkingCheckout::fromJson(co_await request);
}
