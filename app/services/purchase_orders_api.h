#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/core/json.h"

class ApiService;

// The purchase order endpoints. Orders live on the server only and have no record type: every
// call answers the server's JSON objects. Failures are ApiException (request) or JsonTypeError
// (an answer of the wrong shape).
class PurchaseOrdersApi final
{
public:
    static inline const QString kPath = QStringLiteral("/api/ordenes-compra/");
    // The states an order can still be received in, as the list filter takes them.
    static inline const QString kOpenStates = QStringLiteral("borrador,enviada,parcial");

    explicit PurchaseOrdersApi(ApiService &api) : m_api(api) {}

    // At most 200 orders, filtered by `estados` when given; the list under "results" (a bare
    // list answer arrives there), empty when missing.
    QCoro::Task<std::vector<Json>> list(std::optional<QString> estados = std::nullopt);
    // The new order as the server answers it (with its "folio").
    QCoro::Task<Json> create(Json order);
    // POST of the order's action ("enviar", "cancelar") with `body`.
    QCoro::Task<Json> action(QString uid, QString action, Json body = Json::object());

    // The order's own path: its uid as one percent-encoded segment.
    static QString orderPath(const QString &uid);

private:
    ApiService &m_api;
};
