/*
 * Checks which actions a user may perform by putting hand-built users through
 * AuthProvider::userCan and comparing the answers with written-out expectations. A user without a
 * company name is judged by the defaults of the role, a user with one by the permission list it
 * carries, and an admin passes whatever that list says. The first table picks the telling
 * combinations. The second goes through the actions in enum order and tries a holder of each code
 * against every row, so a new or moved action has to be reflected there.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_format.h"
#include "platform/preferences/preferences.h"

namespace {

using PA = PermissionAction;

// The defaults build a local user, with no company and no permissions. Giving a company turns it
// into a server user, whose list then counts even when it is empty.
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
    // The one code covers both opening and closing the cash cut. Selling is refused although a
    // local cashier may sell, so the list replaces the role's defaults instead of adding to them.
    const std::optional<User> turnOnly =
        user(UserRole::cashier, QStringLiteral("tienda"), {QStringLiteral("usuarios.caja_turno")});
    // Differs from localSupervisor only in the company name: an empty server list grants nothing
    // and does not fall back to the role.
    const std::optional<User> serverEmpty = user(UserRole::supervisor, QStringLiteral("tienda"));
    // The listed code matches no row of the table below, so what the admin is granted can only
    // come from the role.
    const std::optional<User> admin =
        user(UserRole::admin, QStringLiteral("tienda"), {QStringLiteral("usuarios.nada")});

    const struct
    {
        // Bound to the optionals declared above, which therefore have to outlive the array.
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
    EXPECT_EQ(permissionText(PA::viewCosts), QStringLiteral("PermissionAction.viewCosts"));

    // Every action in declaration order with its code and what a local supervisor and a local
    // cashier get by default; a server user is granted exactly the actions of the codes it holds.
    const struct
    {
        PA action;
        const char *code;
        bool supervisor;
        bool cashier;
    } table[] = {
        {PA::sell, "pos_vender", true, true},
        {PA::viewSales, "ventas_ver", true, false},
        {PA::viewCustomers, "clientes_ver", true, true},
        {PA::viewProducts, "productos_ver", true, true},
        {PA::viewInventory, "inventario_ver", true, false},
        {PA::viewPurchases, "compras_ver", true, false},
        {PA::viewReports, "reportes_ver", true, false},
        {PA::manageSettings, "configuracion_editar", false, false},
        {PA::manageProducts, "productos_editar", true, false},
        {PA::manageUsers, "usuarios_administrar", false, false},
        {PA::createPurchase, "compras_editar", true, false},
        {PA::createTransfer, "inventario_traspasar", true, false},
        {PA::createAdjustment, "inventario_ajustar", true, false},
        {PA::countInventory, "inventario_contar", true, false},
        {PA::manageCashRegisters, "sucursales_editar", true, false},
        {PA::openCashCut, "caja_turno", true, true},
        {PA::closeCashCut, "caja_turno", true, true},
        {PA::cashMovements, "caja_movimientos", true, false},
        {PA::viewCashHistory, "caja_historial", true, false},
        {PA::useOthersRegister, "caja_ajena", true, false},
        {PA::cancelSales, "ventas_cancelar", true, false},
        {PA::returnSales, "ventas_devolver", true, false},
        {PA::registerPayments, "clientes_abonos", true, true},
        {PA::editCustomers, "clientes_editar", true, false},
        {PA::viewCosts, "productos_costos", true, false},
        {PA::useAi, "ia_usar", true, false},
        {PA::layaway, "pos_apartar", true, false},
        {PA::walletRecharge, "clientes_monedero", true, false},
        {PA::asistenciaChecador, "asistencia_checador", true, false},
    };
    // Stops the test before the loop if a row was lost or added without adjusting the count.
    ASSERT_EQ(std::size(table), 29u);
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto &row = table[i];
        const QString code = QString::fromLatin1(row.code);
        // The row's index has to equal the enum value: openCashCut stands at index 15 and must
        // have value 15. An action inserted in the middle of the enum shifts the later ones and
        // shows up here.
        EXPECT_EQ(static_cast<size_t>(row.action), i) << row.code;
        EXPECT_EQ(permissionCode(row.action), code);
        EXPECT_EQ(AuthProvider::userCan(localSupervisor, row.action), row.supervisor) << row.code;
        EXPECT_EQ(AuthProvider::userCan(localCashier, row.action), row.cashier) << row.code;
        EXPECT_TRUE(AuthProvider::userCan(admin, row.action)) << row.code;

        // Holds this row's code and nothing else, with the prefix that userCan expects in a server
        // list.
        const std::optional<User> holder =
            user(UserRole::cashier, QStringLiteral("tienda"), {QStringLiteral("usuarios.") + code});
        // Compares codes, not rows, because two actions share "caja_turno": its holder is granted
        // rows 15 and 16 and refused the other 27.
        for (const auto &other : table) {
            const bool sameCode = qstrcmp(other.code, row.code) == 0;
            EXPECT_EQ(AuthProvider::userCan(holder, other.action), sameCode)
                << row.code << " / " << other.code;
        }
        // Exact text only: no other case, no missing prefix.
        const std::optional<User> near = user(UserRole::cashier, QStringLiteral("tienda"),
                                              {QStringLiteral("usuarios.") + code.toUpper(), code});
        // For the first row the list is "usuarios.POS_VENDER" and "pos_vender"; neither may count
        // as "usuarios.pos_vender".
        EXPECT_FALSE(AuthProvider::userCan(near, row.action)) << row.code;
    }
}

} // namespace
