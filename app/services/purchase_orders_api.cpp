#include "app/services/purchase_orders_api.h"

#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "app/services/list_answer.h"
#include "platform/core/shown_text.h"

QString PurchaseOrdersApi::orderPath(const QString &uid)
{
    return kPath + apiPathSegment(uid) + u'/';
}

QCoro::Task<std::vector<Json>> PurchaseOrdersApi::list(std::optional<QString> estados)
{
    ApiService::QueryParams query;
    if (estados)
        query.append({QStringLiteral("estado"), *estados});
    query.append({QStringLiteral("page_size"), QStringLiteral("200")});
    QCoro::Task<Json> request = m_api.get(kPath, query);
    std::vector<Json> orders = listAnswerObjects(co_await request);
    // The uid names the order in every action and in the purchase made from it: never cut.
    for (const Json &order : orders) {
        if (const Json *uid = json::firstPresent(order, {"uid"}))
            (void)idText(json::textForm(*uid), "uid");
    }
    co_return orders;
}

QCoro::Task<Json> PurchaseOrdersApi::create(Json order)
{
    QCoro::Task<Json> request = m_api.post(kPath, std::move(order));
    co_return co_await request;
}

QCoro::Task<Json> PurchaseOrdersApi::action(QString uid, QString action, Json body)
{
    // The path is made before anything is sent: an id that cannot be a segment fails here.
    const QString path = orderPath(uid) + action + u'/';
    QCoro::Task<Json> request = m_api.post(path, std::move(body));
    co_return co_await request;
}
