#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QString>

// A store could not be read or written. The text never holds a stored value.
class SecureStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Key-value store for secrets (login tokens), encrypted or at least private at rest. Never the
// plain preferences. Values are never logged.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // std::nullopt when the key is absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Succeeds also when the key is absent.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The store of this platform: on Linux the Secret Service when one answers, else a file readable
// only by the user in `directory` (the app data folder when empty).
std::unique_ptr<SecureStore> createSystemSecureStore(const QString &directory = {});
