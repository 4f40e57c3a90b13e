#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// Rentals live on the server only: these records are read from its answers and never stored.

enum class RentalStatus { reservada, entregada, devuelta, cancelada };

QString api(RentalStatus status);   // the server's text: "reservada", "entregada", ...
QString label(RentalStatus status); // "Reservada", "Entregada", "Devuelta", "Cancelada"
// The value whose server text equals `text` exactly; reservada when none does.
RentalStatus rentalStatusFromApi(const QString &text);

// One line of a rental contract: a rented article ("articulo"), an extra charge ("cargo") or the
// deposit ("deposito").
struct RentalLine
{
    QString uid{};
    QString tipo{};
    QString productoUid{};
    QString presentacionUid{};
    QString nombre{};
    double cantidad = 0;
    double precioUnitario = 0; // per unit and day for an article
    double importe = 0;
    std::optional<double> cantidadDevuelta{};
    bool cobrado = false;
    QString ventaUid{};
    double costoReposicion = 0; // per unit
    // False when an amount of the line was present but unreadable (it then reads 0).
    bool importesLegibles = true;
    // False when its name was too long to show and was cut.
    bool textosCompletos = true;

    static RentalLine fromJson(const Json &json);
    // The line as sent when a rental is saved; what the server computes is not sent.
    Json toInputJson() const;

    bool operator==(const RentalLine &other) const = default;
};

struct Rental
{
    QString uid{};
    QString folio{};
    std::optional<QString> clienteUid{};
    QString clienteNombre{};
    QString clienteTelefono{};
    RentalStatus estado = RentalStatus::reservada;
    DateTime inicio{};
    DateTime fin{};
    qint64 dias = 1;
    double deposito = 0;
    QString direccionEntrega{};
    QString notas{};
    std::optional<DateTime> entregadaEn{};
    std::optional<DateTime> devueltaEn{};
    std::optional<DateTime> depositoDevueltoEn{};
    std::vector<RentalLine> detalles{};
    double total = 0;
    double cobrado = 0;
    double pendiente = 0;
    bool atrasada = false;
    qint64 diasRetraso = 0;
    // False when "inicio" or "fin" was missing or unreadable: both then hold the time of
    // reading, which must never be saved back as the contract's dates.
    bool fechasLegibles = true;
    // False when an amount of the contract or of a line was present but unreadable
    // ("1,500.00", "10 pzas"): it reads 0, which must never be saved back over the server's.
    bool importesLegibles = true;
    // False when a text of the contract or of a line (folio, customer, address, notes, a name)
    // was too long to show and was cut: the cut text must never be saved back over the whole one.
    bool textosCompletos = true;

    // Fails on a value of a kind it cannot take ("cliente_uid", "dias", "dias_retraso",
    // "detalles"), on an identifier longer than any is, and with NumberFormatError when the
    // figures made of its amounts overflow; any other missing or malformed value takes its
    // default.
    static Rental fromJson(const Json &json);

    bool operator==(const Rental &other) const = default;
};

// The counters that come with the rental list.
struct RentalCounts
{
    qint64 hoySalen = 0;
    qint64 hoyRegresan = 0;
    qint64 enCurso = 0;
    qint64 atrasadas = 0;
    qint64 reservadas = 0;

    // A null value counts as an empty object.
    static RentalCounts fromJson(const Json &json);

    bool operator==(const RentalCounts &other) const = default;
};

// One line to charge in the sale screen.
struct RentalChargeLine
{
    QString presentationUid{};
    QString productUid{};
    QString name{};
    double quantity = 0;
    double unitPrice = 0;

    static RentalChargeLine fromJson(const Json &json);

    bool operator==(const RentalChargeLine &other) const = default;
};

// The answer to charging a rental: its lines and, when readable, the server's total of them.
struct RentalCharge
{
    std::vector<RentalChargeLine> lines{};
    std::optional<double> total{};
    // The products of the contract's deposit lines.
    QStringList depositProducts{};

    static RentalCharge fromJson(const Json &json);
};

// One rentable article and how many are free over the asked period.
struct AvailabilityItem
{
    QString productUid{};
    QString presentationUid{};
    QString name{};
    QString category{};
    double price = 0;
    double stock = 0;
    double available = 0;

    static AvailabilityItem fromJson(const Json &json);

    bool operator==(const AvailabilityItem &other) const = default;
};

// The days a rental spans: whole minutes from start to end, in days rounded up, at least 1.
qint64 rentalDays(const DateTime &start, const DateTime &end);

// "REN-" + the local date as YYMMDD + "-" + 4 random characters without I, O, 0 or 1.
QString newRentalFolio();
