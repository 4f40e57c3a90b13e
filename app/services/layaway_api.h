#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/models/cart_item.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

class ApiService;

// The layaway ("apartado") endpoints. Layaways live on the server only and have no record type:
// every call answers the server's JSON objects. Holds the shared API client and nothing else.
// Failures are ApiException (request) or JsonTypeError (an answer of the wrong shape).
class LayawayApi final
{
public:
    // A new layaway made from the ticket, with its down payment.
    struct NuevoApartado
    {
        QString uid{}; // made by the caller
        QString clienteUid{};
        QString sucursalUid{};
        QString cajaUid{};
        DateTime fechaLimite{}; // sent as its own calendar date, "YYYY-MM-DD"
        QList<CartItem> lineas{};
        QString anticipoUid{};
        double monto = 0;       // the down payment
        QString metodoPago{};   // payment method key
        QString etiquetaPago{}; // payment method label, sent in upper case
    };

    static inline const QString kPath = QStringLiteral("/api/apartados/");

    explicit LayawayApi(ApiService &api) : m_api(api) {}

    // The list under "resultados", else "results", else empty; each element an object.
    QCoro::Task<std::vector<Json>> list(QString estado,
                                        std::optional<QString> sucursalUid = std::nullopt);
    QCoro::Task<Json> create(NuevoApartado apartado);
    QCoro::Task<Json> detail(QString uid);
    // `destinoDevolucion`: "efectivo" or "monedero".
    QCoro::Task<Json> cancelar(QString uid, std::optional<QString> cajaUid,
                               QString destinoDevolucion, QString motivo);
    QCoro::Task<Json> abonar(QString uid, QString pagoUid, QString cajaUid, QString etiquetaPago,
                             QString metodoPago, double monto);

    // A money value of a layaway answer: its text form parsed as a number, 0 when it is none
    // or is not finite.
    static double monto(const Json &value);

    // The "YYYY-MM-DD" of a date, in its own zone.
    static QString fechaTexto(const DateTime &date);

private:
    QString layawayPath(const QString &uid) const;

    ApiService &m_api;
};
