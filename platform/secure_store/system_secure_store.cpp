/*
 * Forwards each operation to a single store that is chosen at first use and then kept. Every call
 * first awaits backend(), which on Linux probes the keyring on a pool thread and settles for the
 * private file when that fails; elsewhere it takes the file directly. The pointer it yields is
 * owned by this object, which must outlive the tasks in flight.
 */
#include "platform/secure_store/system_secure_store.h"

#include <utility>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/secure_store/file_secure_store.h"
#include "platform/secure_store/secret_service_store.h"

SystemSecureStore::SystemSecureStore(QString fallbackFilePath)
    : m_fallbackFilePath(std::move(fallbackFilePath))
{}

SystemSecureStore::~SystemSecureStore() = default;

QCoro::Task<std::optional<QString>> SystemSecureStore::read(QString key)
{
    SecureStore *store = co_await backend();
    co_return co_await store->read(std::move(key));
}

QCoro::Task<void> SystemSecureStore::write(QString key, QString value)
{
    SecureStore *store = co_await backend();
    co_await store->write(std::move(key), std::move(value));
}

QCoro::Task<void> SystemSecureStore::remove(QString key)
{
    SecureStore *store = co_await backend();
    co_await store->remove(std::move(key));
}

QCoro::Task<SecureStore *> SystemSecureStore::backend()
{
    if (m_backend)
        co_return m_backend.get();
#ifdef Q_OS_LINUX
    if (!m_probe)
        m_probe = QtConcurrent::run(&SecretServiceStore::probe);
    const bool keyring = co_await *m_probe;
    // Checked again after the await: another caller waiting on the same probe may have resumed
    // first and made the backend. Replacing it would destroy the store that caller is already
    // using.
    if (!m_backend && keyring)
        m_backend = std::make_unique<SecretServiceStore>();
#endif
    if (!m_backend) {
        qDebug().noquote()
            << "[SecureStore] Ningún servicio de secretos respondió; las sesiones se "
               "guardan en un archivo que solo este usuario puede leer:"
            << m_fallbackFilePath;
        m_backend = std::make_unique<FileSecureStore>(m_fallbackFilePath);
    }
    co_return m_backend.get();
}

std::unique_ptr<SecureStore> createSystemSecureStore(const QString &directory)
{
    const QString dir = directory.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            : directory;
    return std::make_unique<SystemSecureStore>(
        QDir(dir).filePath(QStringLiteral("secure_store.json")));
}
