#pragma once

#include <map>

#include "platform/secure_store/secure_store.h"

// Secrets in one JSON file that only the user may read (mode 0600), written atomically. The
// fallback where no system keyring answers, and the store of the tests.
class FileSecureStore final : public SecureStore
{
public:
    explicit FileSecureStore(QString filePath);

    QString filePath() const { return m_filePath; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    void load();
    // Writes `values` whole; throws before anything in memory changes.
    void save(const std::map<QString, QString> &values) const;

    QString m_filePath;
    bool m_loaded = false;
    std::map<QString, QString> m_values;
};
