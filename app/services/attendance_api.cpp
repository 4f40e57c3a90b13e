/*
 * Sends the kiosk's two requests and turns each answer into a record. Both methods build the body
 * from the credential, add their own fields, post it through the shared client and let the
 * record's fromJson check the reply.
 */
#include "app/services/attendance_api.h"

#include <stdexcept>

#include "app/services/api_service.h"

namespace {

// The PIN wins when both are given, and the code is then not sent. With neither, the throw happens
// inside the calling coroutine before the post, so no request goes out and the caller gets the
// exception on awaiting.
Json attendanceCredential(const std::optional<QString> &codigo, const std::optional<QString> &pin)
{
    Json body = Json::object();
    if (pin)
        body["pin"] = json::fromQString(*pin);
    else if (codigo)
        body["codigo"] = json::fromQString(*codigo);
    else
        throw std::invalid_argument("attendance: a credential code or a PIN is required");
    return body;
}

} // namespace

QCoro::Task<Identificacion> AttendanceApi::identificar(std::optional<QString> codigo,
                                                       std::optional<QString> pin,
                                                       QString sucursalUid)
{
    Json body = attendanceCredential(codigo, pin);
    body["sucursal_uid"] = json::fromQString(sucursalUid);
    QCoro::Task<Json> request = m_api.post(kIdentificarPath, std::move(body));
    co_return Identificacion::fromJson(co_await request);
}

QCoro::Task<ChecadaRegistrada> AttendanceApi::checar(std::optional<QString> codigo,
                                                     std::optional<QString> pin,
                                                     std::optional<QString> foto,
                                                     QString sucursalUid, QString tipo)
{
    Json body = attendanceCredential(codigo, pin);
    body["sucursal_uid"] = json::fromQString(sucursalUid);
    body["tipo"] = json::fromQString(tipo);
    // Without a photo the key is left out altogether, not sent as null.
    if (foto)
        body["foto"] = json::fromQString(*foto);
    QCoro::Task<Json> request = m_api.post(kChecarPath, std::move(body));
    co_return ChecadaRegistrada::fromJson(co_await request);
}
