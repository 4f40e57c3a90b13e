// ApiService: the stored login tokens, the session counter and the local database's owner.

#include "app/services/api_service.h"

#include <exception>

#include <QCoro/QCoroFuture>
#include <QPointer>

#include "app/repositories/company_identity.h"
#include "app/services/api_exception.h"
#include "app/services/shared_operation.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/secure_store.h"

QString ApiService::slugEmpresa(const QString &text)
{
    return CompanyIdentity::slug(text);
}

QCoro::Task<void> ApiService::migrarDesdePrefsSiHaceFalta()
{
    QFuture<void> migracion;
    if (m_migracion) {
        migracion = *m_migracion;
    } else {
        const QPointer<ApiService> self(this);
        migracion = shared_operation::share(migrarTokens(), [self](const bool ok) {
            if (self && !ok)
                self->m_migracion.reset();
        });
        // A failed run is not kept, so the next caller tries again.
        if (!(migracion.isFinished() && migracion.isCanceled()))
            m_migracion = migracion;
    }
    co_await migracion;
}

// Older builds kept the tokens in the plain preferences: move them into the secure store.
QCoro::Task<void> ApiService::migrarTokens()
{
    static const QString keys[] = {kAccessTokenKey, kRefreshTokenKey, kCompanyNameKey};
    for (const QString &key : keys) {
        const std::optional<QString> seguro = co_await m_secureStore.read(key);
        if (!m_preferences.containsKey(key))
            continue;
        const std::optional<QString> enPreferencias = m_preferences.getString(key);
        if (!seguro && enPreferencias)
            co_await m_secureStore.write(key, *enPreferencias);
        // Removed whether copied or not: a token never stays in the plain preferences.
        m_preferences.remove(key);
    }
}

QCoro::Task<std::optional<QString>> ApiService::leerSeguro(QString key)
{
    co_await migrarDesdePrefsSiHaceFalta();
    co_return co_await m_secureStore.read(key);
}

QCoro::Task<std::optional<QString>> ApiService::obtenerAccessToken()
{
    co_return co_await leerSeguro(kAccessTokenKey);
}

QCoro::Task<std::optional<QString>> ApiService::obtenerRefreshToken()
{
    co_return co_await leerSeguro(kRefreshTokenKey);
}

QCoro::Task<std::optional<QString>> ApiService::obtenerCompanyName()
{
    co_return co_await leerSeguro(kCompanyNameKey);
}

QCoro::Task<void> ApiService::guardarTokens(QString access, QString company, QString refresh)
{
    co_await migrarDesdePrefsSiHaceFalta();
    co_await verificarEmpresaLocal(company);
    m_preferences.setString(kLocalDatabaseCompanyKey, CompanyIdentity::localId(company));
    // Raised before the writes: a request of the old login that returns meanwhile is refused.
    ++m_sesion;
    co_await m_secureStore.write(kAccessTokenKey, access);
    co_await m_secureStore.write(kRefreshTokenKey, refresh);
    co_await m_secureStore.write(kCompanyNameKey, company);
}

QCoro::Task<void> ApiService::limpiarSesion()
{
    co_await migrarDesdePrefsSiHaceFalta();
    ++m_sesion;
    // Started together; every one is awaited before the first failure, if any, is passed on.
    QCoro::Task<void> deletions[] = {m_secureStore.remove(kAccessTokenKey),
                                     m_secureStore.remove(kRefreshTokenKey),
                                     m_secureStore.remove(kCompanyNameKey)};
    std::exception_ptr failure;
    for (QCoro::Task<void> &deletion : deletions) {
        try {
            co_await deletion;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The owner is compared by identity, not only by slug: "mi_tienda" and "mi-tienda" share a slug
// but must never share a database.
QCoro::Task<void> ApiService::verificarEmpresaLocal(QString company)
{
    QString owner;
    if (const auto stored = m_preferences.getString(kLocalDatabaseCompanyKey)) {
        owner = *stored;
    } else if (const auto identifier = co_await obtenerCompanyName()) {
        owner = CompanyIdentity::localId(*identifier);
    } else {
        co_return;
    }
    if (owner != CompanyIdentity::localId(company))
        throw ApiException(QStringLiteral("La base local no corresponde a esta empresa."),
                           TipoError::solicitud);
}
