// AuthProvider: the logged user's avatar and the scheduled deletion of the company.

#include "app/providers/auth_provider.h"

#include <exception>

#include <QFile>
#include <QPointer>

#include "app/repositories/auth_repository.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"

// Picks the message in three steps: a connection failure first, then the server's "codigo", and
// last the exception's own text. A body that is missing, is not an object or has a "codigo" that
// is not a string leaves codigo empty, which matches none of the known codes and so reaches the
// last step.
QString AuthProvider::_mensajeEliminarEmpresa(const ApiException &exception)
{
    if (exception.tipo() == TipoError::sinConexion || exception.tipo() == TipoError::red)
        return QStringLiteral("Necesitas conexión a internet para eliminar la cuenta.");
    QString codigo;
    if (const std::optional<Json> &body = exception.body(); body && body->is_object()) {
        const auto found = body->find("codigo");
        if (found != body->end() && found->is_string())
            codigo = json::toQString(*found);
    }
    if (codigo == QLatin1String("solo_administrador"))
        return QStringLiteral("Solo el administrador de la cuenta puede eliminar la empresa.");
    if (codigo == QLatin1String("confirmacion_incorrecta"))
        return QStringLiteral("El nombre de la empresa no coincide.");
    if (codigo == QLatin1String("contrasena_incorrecta"))
        return QStringLiteral("La contraseña es incorrecta.");
    return exception.mensaje();
}

// Answers the scheduled moment in local time, or nothing with m_error set. Nothing without an
// error means the provider was destroyed during the request. The session itself is left as it is.
QCoro::Task<std::optional<DateTime>> AuthProvider::eliminarEmpresa(QString confirmacion,
                                                                   QString password)
{
    // The coroutine's frame can outlive the provider. The pointer turns null when that happens, so
    // it is tested after the await, on the normal path and in both handlers, before a member is
    // touched.
    const QPointer<AuthProvider> self(this);
    m_error.reset();
    try {
        const Json body = {{"confirmacion", json::fromQString(confirmacion)},
                           {"password", json::fromQString(password)}};
        QCoro::Task<Json> request = m_api.post(kDeleteCompanyPath, body);
        const Json answer = co_await request;
        if (!self)
            co_return std::optional<DateTime>();
        std::optional<DateTime> fecha;
        // By now the server has accepted the request. A wrongly typed date is absorbed here so
        // that it ends in the same message as a missing or unreadable one, not in the handler
        // below that says the request failed.
        try {
            if (const auto text = json::text(answer, {"eliminacion_programada_para"}))
                fecha = DateTime::tryParse(*text);
        } catch (const JsonTypeError &) {
        }
        if (fecha)
            co_return std::optional<DateTime>(fecha->toLocal());
        m_error = QStringLiteral("No se pudo leer la fecha de eliminación.");
    } catch (const ApiException &e) {
        if (!self)
            co_return std::optional<DateTime>();
        m_error = _mensajeEliminarEmpresa(e);
    } catch (const std::exception &) {
        if (!self)
            co_return std::optional<DateTime>();
        m_error = QStringLiteral("No se pudo solicitar la eliminación de la empresa.");
    }
    emit changed();
    co_return std::optional<DateTime>();
}

// A photo wins over a preset; with neither, an empty "avatar" field is sent. Without a logged user
// it answers false at once and leaves m_error alone.
QCoro::Task<bool> AuthProvider::updateAvatar(std::optional<QString> preset,
                                             std::optional<QString> photoPath)
{
    if (!m_user)
        co_return false;
    const QPointer<AuthProvider> self(this);
    // Copied before the await, because m_user may be empty or name someone else when the answer
    // arrives.
    const QString uid = m_user->uid;
    m_error.reset();
    try {
        ApiService::Campos campos;
        if (photoPath) {
            // Opened only to find out, before any request, whether the photo can be read; the
            // upload itself is given the path.
            QFile photo(*photoPath);
            if (!photo.open(QIODevice::ReadOnly)) {
                m_error = QStringLiteral("No se pudo leer la foto.");
                emit changed();
                co_return false;
            }
        } else {
            campos.append({QStringLiteral("avatar"), preset.value_or(QString())});
        }
        QCoro::Task<Json> request = m_api.patchMultipart(campos, photoPath);
        const Json answer = co_await request;
        if (!self)
            co_return false;
        // What gets stored is the avatar named in the server's answer, not the preset or path that
        // was sent.
        const QString avatar = json::text(answer, {"avatar"}).value_or(QString());
        // A logout or another login meanwhile: the answer belongs to nobody here.
        if (!m_user || m_user->uid != uid)
            co_return false;
        // Saved first and assigned afterwards: if the save throws, m_user still shows the old
        // avatar and the handler reports the failure.
        User updated = m_user->copyWith({.avatar = avatar});
        m_repository->saveUser(updated);
        m_user = std::move(updated);
        emit changed();
        co_return true;
    } catch (const ApiException &e) {
        if (!self)
            co_return false;
        m_error = e.mensaje();
    } catch (const std::exception &) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("No se pudo actualizar el avatar.");
    }
    emit changed();
    co_return false;
}
