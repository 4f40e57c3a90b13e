#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// Parking tickets live on the server only: these records are read from its answers.

enum class ParkingTicketStatus { activo, porCobrar, completado };

QString api(ParkingTicketStatus status); // "activo", "por_cobrar", "completado"
// The value whose server text equals `text` exactly; activo when none does.
ParkingTicketStatus parkingTicketStatusFromApi(const QString &text);

struct ParkingTicket
{
    QString uid{};
    QString placa{};
    QString tarifaNombre{};
    double tarifaPrecio = 0;
    QString notas{};
    ParkingTicketStatus estado = ParkingTicketStatus::activo;
    DateTime entradaEn{};
    std::optional<DateTime> cobroPreparadoEn{};
    std::optional<DateTime> salidaEn{};
    std::optional<double> totalEstimado{};
    // The sale that paid the prepared exit; empty while it is unpaid.
    QString ventaUid{};

    // Never fails: every missing or malformed value takes its default.
    static ParkingTicket fromJson(const Json &json);

    bool operator==(const ParkingTicket &other) const = default;
};

// One product to charge for a ticket's stay.
struct ParkingLinea
{
    QString productUid{};
    qint64 quantity = 0;

    // "cantidad" must be a JSON number.
    static ParkingLinea fromJson(const Json &json);

    bool operator==(const ParkingLinea &other) const = default;
};

// The answer to preparing a ticket's exit: its lines and the server's total, which the lines
// must add up to.
struct ParkingCheckout
{
    std::vector<ParkingLinea> lines{};
    std::optional<double> total{};

    // "ticket" must be an object and "lineas" a list of objects.
    static ParkingCheckout fromJson(const Json &json);
};
