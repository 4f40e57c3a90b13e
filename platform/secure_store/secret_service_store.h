#pragma once

#include "platform/secure_store/secure_store.h"

// Secrets in the desktop keyring through the Secret Service (libsecret), one item per key under
// the attribute "key". The blocking D-Bus calls run on the background worker, never on the UI
// thread. Linux only.
class SecretServiceStore final : public SecureStore
{
public:
    // True when a Secret Service answers on the session bus. Blocking: call it off the UI thread.
    static bool probe();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
};
