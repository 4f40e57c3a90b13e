/*
 * Wraps each operation on an inventory count in one request, with paths built on countPath(). The
 * methods that return a list pass the answer through listAnswerObjects(), which checks its shape;
 * the others return the JSON as it came, so their callers must check what they read from it.
 */
#include "app/services/physical_inventory_api.h"

#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "app/services/list_answer.h"

// Ends in a slash, so callers append parts such as "capturas/" without a leading one.
QString PhysicalInventoryApi::countPath(const QString &uid) const
{
    return kPath + apiPathSegment(uid) + u'/';
}

QCoro::Task<std::vector<Json>> PhysicalInventoryApi::list()
{
    QCoro::Task<Json> request = m_api.get(kPath);
    // An answer object without a list gives an empty vector, not an error.
    co_return listAnswerObjects(co_await request);
}

QCoro::Task<Json> PhysicalInventoryApi::create(QString alcance, QString almacenUid,
                                               std::optional<QStringList> categoriaUids,
                                               std::optional<QString> nombre)
{
    Json body = Json::object();
    body["almacen_uid"] = json::fromQString(almacenUid);
    body["alcance"] = json::fromQString(alcance);
    // Optional fields are left out when absent, not sent as null. The caller has to match the
    // categories to `alcance`; they are not compared here.
    if (categoriaUids)
        body["categoria_uids"] = json::fromStringList(*categoriaUids);
    if (nombre)
        body["nombre"] = json::fromQString(*nombre);
    QCoro::Task<Json> request = m_api.post(kPath, std::move(body));
    co_return co_await request;
}

QCoro::Task<Json> PhysicalInventoryApi::detail(QString uid)
{
    QCoro::Task<Json> request = m_api.get(countPath(uid));
    co_return co_await request;
}

QCoro::Task<Json> PhysicalInventoryApi::capture(QString uid, std::optional<QString> codigo,
                                                std::optional<QString> presentacionUid,
                                                double cantidad)
{
    Json body = Json::object();
    // Code and presentation are independent: either, both or neither can be sent, and the quantity
    // always goes along.
    if (codigo)
        body["codigo"] = json::fromQString(*codigo);
    if (presentacionUid)
        body["presentacion_uid"] = json::fromQString(*presentacionUid);
    body["cantidad"] = cantidad;
    QCoro::Task<Json> request =
        m_api.post(countPath(uid) + QStringLiteral("capturas/"), std::move(body));
    co_return co_await request;
}

QCoro::Task<std::vector<Json>> PhysicalInventoryApi::myCaptures(QString uid)
{
    ApiService::QueryParams query;
    // Same path that capture() posts to; the GET and this parameter make it a listing.
    query.append({QStringLiteral("mias"), QStringLiteral("1")});
    QCoro::Task<Json> request = m_api.get(countPath(uid) + QStringLiteral("capturas/"), query);
    co_return listAnswerObjects(co_await request);
}

QCoro::Task<Json> PhysicalInventoryApi::undoCapture(QString uid, Json captureId)
{
    // The id stays Json up to this point, so a caller can hand back what it read without knowing
    // its kind; textForm() makes the text for the path.
    QCoro::Task<Json> request = m_api.del(countPath(uid) + QStringLiteral("capturas/") +
                                          apiPathSegment(json::textForm(captureId)) + u'/');
    co_return co_await request;
}

QCoro::Task<Json> PhysicalInventoryApi::apply(QString uid)
{
    QCoro::Task<Json> request =
        m_api.post(countPath(uid) + QStringLiteral("aplicar/"), Json::object());
    co_return co_await request;
}

QCoro::Task<Json> PhysicalInventoryApi::cancel(QString uid, QString motivo)
{
    Json body = Json::object();
    // The key is sent even when the reason is empty.
    body["motivo"] = json::fromQString(motivo);
    QCoro::Task<Json> request =
        m_api.post(countPath(uid) + QStringLiteral("cancelar/"), std::move(body));
    co_return co_await request;
}

QCoro::Task<std::vector<Json>> PhysicalInventoryApi::notCounted(QString uid)
{
    QCoro::Task<Json> request = m_api.get(countPath(uid) + QStringLiteral("sin-contar/"));
    co_return listAnswerObjects(co_await request);
}

QCoro::Task<Json> PhysicalInventoryApi::recount(QString uid, QStringList productoUids)
{
    Json body = Json::object();
    // Always sent, also for an empty list, unlike the optional categories of create().
    body["producto_uids"] = json::fromStringList(productoUids);
    QCoro::Task<Json> request =
        m_api.post(countPath(uid) + QStringLiteral("recontar/"), std::move(body));
    co_return co_await request;
}
