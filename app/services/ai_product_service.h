#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/core/json.h"

class ApiService;

// The server's AI readers: an adjustment sheet, a purchase ticket or a transfer receipt sheet
// from a photo or file (multipart, 60 s), and a product draft from a product name. Each answers
// a copy of the answer's object and fails with ApiException when the request fails, with
// JsonTypeError when the answer lacks its object, and with std::runtime_error when the file
// cannot be read.
class AiProductService final
{
public:
    AiProductService() = delete;

    // "ajuste": {"motivo", "renglones": [{"texto", "producto_uid", "tipo", "cantidad"}]}.
    static QCoro::Task<Json> leerAjuste(ApiService &api, QString archivo);
    // "compra".
    static QCoro::Task<Json> leerTicket(ApiService &api, QString archivo);
    // "recepcion".
    static QCoro::Task<Json> leerHojaTransferencia(ApiService &api, QString traspasoUid,
                                                   QString archivo);
    // "producto": the draft the product editor and the quick product sheet fill in.
    static QCoro::Task<Json> generarProducto(ApiService &api, QString nombre);
};
