#include "shell_test_helpers.h"

#include "app/providers/enterprise_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    const auto it = m_values.find(key);
    // A missing key gives an empty optional, which callers can tell apart from a stored empty
    // string.
    if (it == m_values.end())
        co_return std::optional<QString>();
    co_return std::optional<QString>(it->second);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    m_values[key] = value;
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    m_values.erase(key);
    co_return;
}

QCoro::Task<QList<ConnectionKind>> OfflineSource::checkConnectivity()
{
    co_return QList<ConnectionKind>{ConnectionKind::none};
}

QCoro::Task<QList<ConnectionKind>> OnlineSource::checkConnectivity()
{
    co_return QList<ConnectionKind>{ConnectionKind::wifi};
}

ShellFixture::ShellFixture()
{
    preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    secureStore = std::make_unique<MemorySecureStore>();
    localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
    localStore->init();
    stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
    api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secureStore,
                                       *preferences);
}

// Defaulted here because the header only forward-declares several of the services, and unique_ptr
// needs the complete type to delete them. Members go in reverse order of declaration, so the
// temporary folder is removed last.
ShellFixture::~ShellFixture() = default;

AppServices ShellFixture::services(const bool online) const
{
    AppServices s;
    s.preferences = preferences.get();
    s.localStore = localStore.get();
    s.api = api.get();
    s.stockAlerts = stockAlerts.get();
    if (online)
        s.connectivitySource = [] { return new OnlineSource; };
    else
        s.connectivitySource = [] { return new OfflineSource; };
    return s;
}

User ShellFixture::addLoggedUser(const UserRole role, const QString &companyName,
                                 const QStringList &permissions)
{
    User user;
    user.uid = QStringLiteral("u-%1").arg(static_cast<int>(role));
    user.name = QStringLiteral("Ana López");
    user.email = QStringLiteral("ana%1@tienda.mx").arg(static_cast<int>(role));
    user.role = role;
    user.companyName = companyName;
    user.permissions = permissions;
    LocalAuthRepository repository(*localStore->store(), *preferences);
    repository.saveUser(user);
    repository.setLoggedUser(user.uid);
    return user;
}

void ShellFixture::setBusiness(const QString &type, const bool easyMode, const bool setupCompleted)
{
    // Only the preferences change here. A provider that has already read them needs a reload or a
    // new init() to notice.
    preferences->setString(EnterpriseProvider::kBusinessTypeKey, type);
    preferences->setBool(EnterpriseProvider::kEasyModeKey, easyMode);
    preferences->setBool(EnterpriseProvider::kInitialSetupKey, setupCompleted);
}
