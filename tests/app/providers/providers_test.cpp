#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_format.h"
#include "platform/preferences/preferences.h"

namespace {

using PA = PermissionAction;

User user(const UserRole role, const QString &company = {}, const QStringList &permissions = {})
{
    User u;
    u.role = role;
    u.companyName = company;
    u.permissions = permissions;
    return u;
}

TEST(AuthPermissions, RoleDefaultsServerListsAndAdmins)
{
    const std::optional<User> nobody;
    const std::optional<User> localSupervisor = user(UserRole::supervisor);
    const std::optional<User> localCashier = user(UserRole::cashier);
    const std::optional<User> turnOnly =
        user(UserRole::cashier, QStringLiteral("tienda"), {QStringLiteral("usuarios.caja_turno")});
    const std::optional<User> serverEmpty = user(UserRole::supervisor, QStringLiteral("tienda"));
    const std::optional<User> admin =
        user(UserRole::admin, QStringLiteral("tienda"), {QStringLiteral("usuarios.nada")});

    const struct
    {
        const std::optional<User> &who;
        PA action;
        bool expected;
    } cases[] = {
        {nobody, PA::sell, false},
        {localSupervisor, PA::closeCashCut, true},
        {localSupervisor, PA::manageSettings, false},
        {localSupervisor, PA::manageUsers, false},
        {localSupervisor, PA::viewReports, true},
        {localCashier, PA::sell, true},
        {localCashier, PA::registerPayments, true},
        {localCashier, PA::viewSales, false},
        {turnOnly, PA::openCashCut, true},
        {turnOnly, PA::closeCashCut, true},
        {turnOnly, PA::sell, false},
        {serverEmpty, PA::sell, false},
        {admin, PA::manageSettings, true},
        {admin, PA::asistenciaChecador, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthProvider::userCan(c.who, c.action), c.expected)
            << qPrintable(permissionText(c.action));
    EXPECT_EQ(permissionCode(PA::asistenciaChecador), QStringLiteral("asistencia_checador"));
    EXPECT_EQ(permissionText(PA::viewCosts), QStringLiteral("PermissionAction.viewCosts"));
}

class EnterpriseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        store = std::make_unique<LocalStoreService>(*preferences, dir.path());
        store->init();
    }
    void TearDown() override { AppFormat::setCurrency(QStringLiteral("MXN")); }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> store;
};

TEST_F(EnterpriseTest, DefaultsWhenNothingIsStored)
{
    EnterpriseProvider enterprise(*store->store(), *preferences);
    EXPECT_FALSE(enterprise.isLoading());
    EXPECT_EQ(enterprise.businessType(), QStringLiteral("general"));
    EXPECT_FALSE(enterprise.easyModeEnabled());
    EXPECT_TRUE(enterprise.initialSetupCompleted());
    EXPECT_TRUE(enterprise.hiddenModuleRoutes().empty());
    EXPECT_EQ(AppFormat::currency().code, QStringLiteral("MXN"));
}

TEST_F(EnterpriseTest, ReadsAndNormalisesTheStoredSettings)
{
    preferences->setString(EnterpriseProvider::kBusinessTypeKey, QStringLiteral(" Parking "));
    preferences->setBool(EnterpriseProvider::kEasyModeKey, true);
    preferences->setBool(EnterpriseProvider::kInitialSetupKey, false);
    preferences->setString(EnterpriseProvider::kMonedaKey, QStringLiteral("EUR"));
    preferences->setString(EnterpriseProvider::kHiddenModulesKey,
                           QStringLiteral("[\" /quotes \", \"\", \"/quotes\", 7]"));
    EnterpriseProvider enterprise(*store->store(), *preferences);
    EXPECT_EQ(enterprise.businessType(), QStringLiteral("estacionamiento"));
    // The normalised type is written back.
    EXPECT_EQ(preferences->getString(EnterpriseProvider::kBusinessTypeKey),
              QStringLiteral("estacionamiento"));
    EXPECT_TRUE(enterprise.easyModeEnabled());
    EXPECT_FALSE(enterprise.initialSetupCompleted());
    EXPECT_EQ(enterprise.hiddenModuleRoutes(), (std::set<QString>{"/quotes", "7"}));
    EXPECT_FALSE(enterprise.isModuleVisible(QStringLiteral("/quotes")));
    EXPECT_FALSE(enterprise.isModuleVisible(QStringLiteral("  ")));
    EXPECT_EQ(AppFormat::money(-5), QStringLiteral("-5,00 €"));
}

TEST_F(EnterpriseTest, AnUnreadableHiddenListHidesNothing)
{
    preferences->setString(EnterpriseProvider::kHiddenModulesKey, QStringLiteral("{no"));
    EnterpriseProvider enterprise(*store->store(), *preferences);
    EXPECT_TRUE(enterprise.hiddenModuleRoutes().empty());
    EXPECT_EQ(EnterpriseProvider::normalizeBusinessType(QStringLiteral(" Restaurante ")),
              QStringLiteral("general"));
    EXPECT_EQ(EnterpriseProvider::normalizeBusinessType(QStringLiteral("Ferreteria")),
              QStringLiteral("ferreteria"));
}

} // namespace
