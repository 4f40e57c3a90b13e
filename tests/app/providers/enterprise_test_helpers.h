/*
 * Gives each test a company of its own: preferences, local store and secure store live in a
 * temporary folder, and the API client points at a fake server. SetUp builds them in the order
 * they depend on each other, and make() then puts a provider on top. The PrintTo overloads let a
 * failed comparison show the records as readable text.
 */
#pragma once

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

// GoogleTest finds this overload by argument lookup, so it has to stay in the namespace of the
// record type.
inline void PrintTo(const EnterprisePaymentMethod &m, std::ostream *os)
{
    *os << qPrintable(m.key + u'|' + m.name + u'|' + m.iconKey);
}
inline void PrintTo(const EnterpriseUnit &u, std::ostream *os)
{
    *os << qPrintable(u.key + u'|' + u.name + u'|' + u.symbol);
}
inline void PrintTo(const EnterpriseProductionRecipe &r, std::ostream *os)
{
    *os << json::dump(r.toMap()).toStdString();
}

// A company with its own preferences, database and API client on the fake server.
class EnterpriseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        store = std::make_unique<LocalStoreService>(*preferences, dir.path());
        store->init();
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *preferences);
    }
    void TearDown() override
    {
        // Currency and clock are static state that outlives the fixture, so a test that changed
        // them would leak into the next.
        AppFormat::setCurrency(QStringLiteral("MXN"));
        Clock::setForTesting(nullptr);
    }

    std::unique_ptr<EnterpriseProvider> make()
    {
        // Each call builds a new provider over the same database, preferences and client.
        return std::make_unique<EnterpriseProvider>(db(), *preferences, *api);
    }
    store::Database &db() { return *store->store(); }
    QString text(const QString &key) const
    {
        return preferences->getString(key).value_or("<unset>");
    }

    // Takes a collection's table away (every read or write of it fails) or gives it back.
    void hideTable(const char *collection, bool hidden);

    // Members are destroyed in reverse order: the client and stores go before the preferences they
    // refer to, and the folder goes last.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> store;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
};
