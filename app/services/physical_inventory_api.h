#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/core/json.h"

class ApiService;

// Physical inventory counts held on the server. Counts, captures and results have no record
// type: every call answers the server's JSON objects. Holds the shared API client and nothing
// else. Failures are ApiException (request) or JsonTypeError (an answer of the wrong shape).
class PhysicalInventoryApi final
{
public:
    static inline const QString kPath = QStringLiteral("/api/inventario-fisico/");

    explicit PhysicalInventoryApi(ApiService &api) : m_api(api) {}

    QCoro::Task<std::vector<Json>> list();
    // `alcance`: "todo" or "categorias" (then with the category uids).
    QCoro::Task<Json> create(QString alcance, QString almacenUid,
                             std::optional<QStringList> categoriaUids = std::nullopt,
                             std::optional<QString> nombre = std::nullopt);
    QCoro::Task<Json> detail(QString uid);
    QCoro::Task<Json> capture(QString uid, std::optional<QString> codigo,
                              std::optional<QString> presentacionUid, double cantidad);
    QCoro::Task<std::vector<Json>> myCaptures(QString uid);
    // `captureId` as the server gave it (a number or a text).
    QCoro::Task<Json> undoCapture(QString uid, Json captureId);
    QCoro::Task<Json> apply(QString uid);
    QCoro::Task<Json> cancel(QString uid, QString motivo);
    QCoro::Task<std::vector<Json>> notCounted(QString uid);
    QCoro::Task<Json> recount(QString uid, QStringList productoUids);

private:
    QString countPath(const QString &uid) const;

    ApiService &m_api;
};
