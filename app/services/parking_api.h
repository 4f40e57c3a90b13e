#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/models/parking.h"
#include "platform/core/date_time.h"

class ApiService;

// The parking tickets endpoints. Holds the shared API client and nothing else. Failures are
// ApiException (request) or JsonTypeError (an answer of the wrong shape).
class ParkingApi final
{
public:
    static inline const QString kPath = QStringLiteral("/api/estacionamiento/tickets/");

    explicit ParkingApi(ApiService &api) : m_api(api) {}

    // The branch's tickets in the given states ("estado" joined by "," in this order).
    QCoro::Task<std::vector<ParkingTicket>> list(QList<ParkingTicketStatus> estados,
                                                 QString sucursalUid,
                                                 std::optional<DateTime> desde = std::nullopt);
    QCoro::Task<ParkingTicket> registerEntry(QString sucursalUid, QString placa, QString tarifaUid,
                                             QString tarifaNombre, double tarifaPrecio,
                                             QString notas);
    QCoro::Task<ParkingTicket> complete(QString ticketId);
    QCoro::Task<ParkingTicket> reopen(QString ticketId);
    QCoro::Task<ParkingCheckout> prepareCheckout(QString ticketId);

private:
    QCoro::Task<Json> ticketAction(QString ticketId, QString action);

    ApiService &m_api;
};
