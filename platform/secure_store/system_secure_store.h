#pragma once

#include <memory>

#include <QFuture>

#include "platform/secure_store/secure_store.h"

// Picks the backend at first use: the Secret Service when one answers, else the private file
// (with one warning in the log). The choice holds for the life of the object.
class SystemSecureStore final : public SecureStore
{
public:
    explicit SystemSecureStore(QString fallbackFilePath);
    ~SystemSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QCoro::Task<SecureStore *> backend();

    QString m_fallbackFilePath;
    std::unique_ptr<SecureStore> m_backend;
    std::optional<QFuture<bool>> m_probe; // shared by the callers that arrive while it runs
};
