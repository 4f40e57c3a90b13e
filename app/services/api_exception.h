#pragma once

#include <exception>
#include <optional>
#include <string>

#include <QString>

#include "platform/core/json.h"

// Kind of a failed server call.
enum class TipoError {
    solicitud,      // refused: status below 500, a session change, a local check
    sesionExpirada, // the login is no longer valid
    sinConexion,    // no connection could be made, or it broke
    red,            // time-out, other network or protocol failure
    servidor,       // status 500 or above
};

// "TipoError." followed by the value's name.
QString tipoErrorText(TipoError tipo);

// The one failure type of the server client; `mensaje` is shown to the user unchanged.
class ApiException : public std::exception
{
public:
    ApiException(QString mensaje, TipoError tipo, std::optional<int> statusCode = std::nullopt,
                 std::optional<Json> body = std::nullopt);

    const QString &mensaje() const { return m_mensaje; }
    std::optional<int> statusCode() const { return m_statusCode; }
    TipoError tipo() const { return m_tipo; }
    // The decoded answer of a failed request; the sync push reads "errores" and counts from it.
    const std::optional<Json> &body() const { return m_body; }

    // "ApiException: <mensaje> (statusCode: <status or null>)"
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_mensaje;
    TipoError m_tipo;
    std::optional<int> m_statusCode;
    std::optional<Json> m_body;
    std::string m_what;
};
