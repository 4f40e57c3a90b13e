#pragma once

#include <map>
#include <memory>

#include <QTemporaryDir>

#include "app/models/user.h"
#include "app/providers/app_services.h"
#include "app/services/connectivity_source.h"
#include "platform/secure_store/secure_store.h"

class ApiService;
class LocalStoreService;
class Preferences;
class StockAlertProvider;

// Tests only: a secure store in memory.
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    std::map<QString, QString> m_values;
};

// Tests only: a device without network, so no synchronisation leaves the machine.
class OfflineSource final : public ConnectivitySource
{
    Q_OBJECT

public:
    using ConnectivitySource::ConnectivitySource;
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;
};

// Tests only: a device on Wi-Fi.
class OnlineSource final : public ConnectivitySource
{
    Q_OBJECT

public:
    using ConnectivitySource::ConnectivitySource;
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;
};

// Tests only: the process-wide services of the shell on temporary files, with the active
// company's database open.
class ShellFixture
{
public:
    ShellFixture();
    ~ShellFixture();

    AppServices services(bool online = false) const;

    // Stores a local user and marks it as logged in; a user with no company and no permission
    // list gets its role's defaults.
    User addLoggedUser(UserRole role, const QString &companyName = {},
                       const QStringList &permissions = {});
    void setBusiness(const QString &type, bool easyMode = false, bool setupCompleted = true);

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<MemorySecureStore> secureStore;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
};
