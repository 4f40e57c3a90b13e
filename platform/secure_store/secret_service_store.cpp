/*
 * Keeps secrets as keyring items through libsecret's synchronous calls. Each coroutine copies its
 * arguments into a lambda, has a thread of Qt's global pool run the blocking helper, and resumes
 * with the result or the SecureStoreError. The helpers share one schema and the attribute "key",
 * which is how a lookup or removal finds what a store call wrote.
 */
#include "platform/secure_store/secret_service_store.h"

#ifdef Q_OS_LINUX

#include <type_traits>
#include <utility>

#include <QException>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

// GLib names struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const SecretSchema *tokenSchema()
{
    // Built at the first call; static initialisation is thread-safe, which matters as pool threads
    // may arrive together. With SECRET_SCHEMA_NONE the name takes part in matching, so changing it
    // would hide the items already stored.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "mx.velmora.Velmora.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "key";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        // A null name ends the attribute list.
        s.attributes[1].name = nullptr;
        return s;
    }();
    return &schema;
}

// The error text only: libsecret never puts the secret into it.
[[noreturn]] void fail(const char *what, GError *error)
{
    // Takes ownership of `error`; its message is copied before it is freed.
    std::string text = what;
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    throw SecureStoreError(text);
}

std::optional<QString> lookup(const QString &key)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    gchar *secret =
        secret_password_lookup_sync(tokenSchema(), nullptr, &error, "key", k.constData(), nullptr);
    // Null is also what a missing item gives, so the error is tested first to keep the two apart.
    if (error)
        fail("Secret Service lookup failed", error);
    if (!secret)
        return std::nullopt;
    QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

void store(const QString &key, const QString &value)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    // The label is for display in keyring managers; lookups go by the attribute.
    const QByteArray label = "Velmora: " + k;
    QByteArray v = value.toUtf8();
    const bool ok =
        secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   v.constData(), nullptr, &error, "key", k.constData(), nullptr);
    // Overwritten before the result is checked, because fail() throws and would skip it.
    v.fill('\0');
    if (!ok || error)
        fail("Secret Service store failed", error);
}

void clear(const QString &key)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    secret_password_clear_sync(tokenSchema(), nullptr, &error, "key", k.constData(), nullptr);
    // The call also returns false when no item matched, so only the error counts as failure.
    if (error)
        fail("Secret Service delete failed", error);
}

// Runs `work` on the background worker; its exception reaches the awaiting caller as thrown.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work)
{
    try {
        auto future = QtConcurrent::run(std::move(work));
        co_return co_await future;
    } catch (const QUnhandledException &wrapped) {
        // Qt wraps exceptions that do not derive from QException; unwrapping lets callers catch
        // SecureStoreError by its own type.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace

bool SecretServiceStore::probe()
{
    try {
        // An absent key is still an answer: only an error means there is no usable service.
        lookup(QStringLiteral("__velmora_probe__"));
        return true;
    } catch (const SecureStoreError &) {
        return false;
    }
}

// Each task is made before it is awaited: GCC 12 mishandles a lambda temporary inside a co_await
// expression.
QCoro::Task<std::optional<QString>> SecretServiceStore::read(QString key)
{
    auto task = onWorker([key] { return lookup(key); });
    co_return co_await task;
}

QCoro::Task<void> SecretServiceStore::write(QString key, QString value)
{
    auto task = onWorker([key, value] { store(key, value); });
    co_await task;
}

QCoro::Task<void> SecretServiceStore::remove(QString key)
{
    auto task = onWorker([key] { clear(key); });
    co_await task;
}

#endif // Q_OS_LINUX
