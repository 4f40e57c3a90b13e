#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/models/rental.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

class ApiService;

// One page of the rental list: the tab counters, the total count and the rentals.
struct RentalListPage
{
    RentalCounts conteos{};
    qint64 count = 0;
    std::vector<Rental> results{};
};

// A returned line of a rental: the line's uid and how many came back.
struct RentalDevolucion
{
    QString uid{};
    double cantidadDevuelta = 0;
};

// An extra charge made when a rental comes back (damage, cleaning...).
struct RentalCargo
{
    QString nombre{};
    double monto = 0;
};

// The optional arguments of the rental list.
struct RentalListOptions
{
    std::optional<DateTime> desde{};
    std::optional<DateTime> hasta{};
    std::optional<QString> filtro{};
    int page = 1;
    std::optional<QString> search{}; // not sent when empty
    bool todos = false;
};

// The rentals endpoints. Holds the shared API client and nothing else; each screen makes its
// own. Every call fails with ApiException when the request fails or the server refuses it, or
// when an answer about one contract is not that contract, and with JsonTypeError when a
// successful answer lacks what it must hold.
class RentalApi final
{
public:
    using ListOptions = RentalListOptions;

    static inline const QString kPath = QStringLiteral("/api/rentas/");
    // A successful answer that is not the contract asked for (not JSON, another uid).
    static inline const QString kNoEsElContrato =
        QStringLiteral("El servidor respondió algo que no es este contrato. Intenta de nuevo.");

    explicit RentalApi(ApiService &api) : m_api(api) {}

    QCoro::Task<RentalListPage> list(QString sucursalUid, ListOptions options = {});
    // The page of a list answer; fails (JsonTypeError) on an answer of the wrong shape.
    static RentalListPage readList(const Json &answer);
    QCoro::Task<Rental> get(QString uid);
    // Creates or replaces the rental; the body is the rental form's, sent as it is.
    QCoro::Task<Rental> save(QString uid, Json body);
    QCoro::Task<Rental> deliver(QString uid);
    QCoro::Task<RentalCharge> prepareCharge(QString uid);
    QCoro::Task<Rental> cancel(QString uid, QString motivo);
    QCoro::Task<Rental> refundDeposit(QString uid, QString cajaUid);
    QCoro::Task<Rental> returnRental(QString uid, QList<RentalCargo> cargos,
                                     QList<RentalDevolucion> lineas);
    // The contract as PDF bytes. Not a JSON call: its own headers, one renewed attempt after 401,
    // and "El servidor no pudo generar el contrato." for any status but 200.
    QCoro::Task<QByteArray> contractPdf(QString uid);
    QCoro::Task<std::vector<AvailabilityItem>> availability(QString sucursalUid, DateTime inicio,
                                                            DateTime fin, QString excluir);

private:
    QString rentalPath(const QString &uid, const QString &action = {}) const;

    ApiService &m_api;
};
