/*
 * Carries a failed call's user message, kind, status and decoded answer, with its what() text
 * built once at construction.
 */
#include "app/services/api_exception.h"

#include <utility>

QString tipoErrorText(const TipoError tipo)
{
    switch (tipo) {
    case TipoError::solicitud:
        return QStringLiteral("TipoError.solicitud");
    case TipoError::sesionExpirada:
        return QStringLiteral("TipoError.sesionExpirada");
    case TipoError::sinConexion:
        return QStringLiteral("TipoError.sinConexion");
    case TipoError::red:
        return QStringLiteral("TipoError.red");
    case TipoError::servidor:
        return QStringLiteral("TipoError.servidor");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// m_what is initialised from toString(), which reads the message and status, so it must stay
// declared after them.
ApiException::ApiException(QString mensaje, const TipoError tipo,
                           const std::optional<int> statusCode, std::optional<Json> body)
    : m_mensaje(std::move(mensaje)), m_tipo(tipo), m_statusCode(statusCode),
      m_body(std::move(body)), m_what(toString().toStdString())
{}

QString ApiException::toString() const
{
    const QString status = m_statusCode ? QString::number(*m_statusCode) : QStringLiteral("null");
    // Both values are filled in one pass, so a "%2" inside the message stays as written.
    return QStringLiteral("ApiException: %1 (statusCode: %2)").arg(m_mensaje, status);
}
