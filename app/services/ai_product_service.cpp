/*
 * Sends a file or a product name to the server and returns one named object from its answer. The
 * three file readers differ only in endpoint, form fields and key and share one upload helper; the
 * product draft posts JSON instead but unwraps its answer the same way.
 */
#include "app/services/ai_product_service.h"

#include <string>

#include "app/services/api_service.h"

namespace {

const QString kAiFileField = QStringLiteral("archivo");

Json aiRequiredObject(const Json &answer, const char *key)
{
    // An answer that is no object, such as an array, skips the lookup and ends in the same
    // exception as a missing key.
    const Json *found = answer.is_object() ? json::map(answer, {key}) : nullptr;
    if (!found)
        throw JsonTypeError(std::string("\"") + key + "\" is not an object");
    return *found;
}

// Strings and fields are taken by value so the coroutine frame owns them across the wait; `key` is
// a bare pointer, so callers must pass a literal or something equally lasting.
QCoro::Task<Json> aiUpload(ApiService &api, QString path, QString archivo,
                           ApiService::Campos campos, const char *key)
{
    QCoro::Task<Json> request =
        api.enviarMultipart("POST", path, kAiFileField, archivo, std::move(campos));
    co_return aiRequiredObject(co_await request, key);
}

} // namespace

QCoro::Task<Json> AiProductService::leerAjuste(ApiService &api, QString archivo)
{
    QCoro::Task<Json> task =
        aiUpload(api, QStringLiteral("/api/ia/ajuste/"), std::move(archivo), {}, "ajuste");
    co_return co_await task;
}

QCoro::Task<Json> AiProductService::leerTicket(ApiService &api, QString archivo)
{
    QCoro::Task<Json> task =
        aiUpload(api, QStringLiteral("/api/ia/compra-foto/"), std::move(archivo), {}, "compra");
    co_return co_await task;
}

QCoro::Task<Json> AiProductService::leerHojaTransferencia(ApiService &api, QString traspasoUid,
                                                          QString archivo)
{
    ApiService::Campos campos;
    campos.append({QStringLiteral("traspaso_uid"), traspasoUid});
    QCoro::Task<Json> task = aiUpload(api, QStringLiteral("/api/ia/traspaso-recepcion/"),
                                      std::move(archivo), std::move(campos), "recepcion");
    co_return co_await task;
}

QCoro::Task<Json> AiProductService::generarProducto(ApiService &api, QString nombre)
{
    Json body = Json::object();
    body["nombre"] = json::fromQString(nombre);
    QCoro::Task<Json> request = api.post(QStringLiteral("/api/ia/producto/"), std::move(body));
    co_return aiRequiredObject(co_await request, "producto");
}
