/*
 * Tests the navigation rules as plain functions, without opening a window. A Who value is turned
 * into a user, and access() joins that user with the business type, easy mode, setup state and
 * hidden modules into the one input that the rules take. From it the tests ask whether a route is
 * allowed, which route is home, and which items the bottom bar and the menu groups keep. The last
 * tests cover the history that navigation passes from page to page and the fixed order of the
 * route table.
 */
#include <gtest/gtest.h>

#include "app/providers/app_routes.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_router.h"

namespace {

// With the defaults the user has no company and no permission list, a combination the rules treat
// differently from a company user with an empty list.
User user(const UserRole role, const QString &company = {}, const QStringList &permissions = {})
{
    User u;
    u.uid = QStringLiteral("u");
    u.role = role;
    u.companyName = company;
    u.permissions = permissions;
    return u;
}

// The failure message of the route table prints these as numbers counted from 0, so reportsOnly
// appears as who=4. Inserting a value in the middle shifts the ones after it.
enum class Who {
    nobody,
    admin,
    supervisor,
    cashier,
    reportsOnly,
    returnsOnly,
    serverSupervisorSettings,
    customersOnly,
    sellAndProducts,
    noRights
};

std::optional<User> who(const Who w)
{
    switch (w) {
    case Who::nobody:
        return std::nullopt;
    case Who::admin:
        return user(UserRole::admin, QStringLiteral("tienda"));
    case Who::supervisor:
        return user(UserRole::supervisor);
    // Without a company the role alone decides: this cashier gets "/products" in the bottom bar.
    case Who::cashier:
        return user(UserRole::cashier);
    case Who::reportsOnly:
        return user(UserRole::cashier, QStringLiteral("tienda"),
                    {QStringLiteral("usuarios.reportes_ver")});
    case Who::returnsOnly:
        return user(UserRole::cashier, QStringLiteral("tienda"),
                    {QStringLiteral("usuarios.ventas_devolver")});
    case Who::serverSupervisorSettings:
        return user(UserRole::supervisor, QStringLiteral("tienda"),
                    {QStringLiteral("usuarios.configuracion_editar")});
    case Who::customersOnly:
        return user(UserRole::cashier, QStringLiteral("tienda"),
                    {QStringLiteral("usuarios.clientes_ver")});
    case Who::sellAndProducts:
        return user(
            UserRole::cashier, QStringLiteral("tienda"),
            {QStringLiteral("usuarios.pos_vender"), QStringLiteral("usuarios.productos_ver")});
    // Same role as the plain cashier, but with a company and no permissions, so "/products" is
    // refused. The pair shows that an empty list takes rights away once a company is set.
    case Who::noRights:
        return user(UserRole::cashier, QStringLiteral("tienda"));
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return std::nullopt;
}

// The defaults describe an ordinary shop: general business, easy mode off, setup completed,
// nothing hidden. A test names only what departs from that, though the arguments are positional
// and earlier ones must be repeated.
RouteAccess access(const Who w, const QString &type = QStringLiteral("general"),
                   const bool easy = false, const bool setupCompleted = true,
                   std::set<QString> hidden = {})
{
    RouteAccess a;
    a.user = who(w);
    a.businessType = type;
    a.easyModeEnabled = easy;
    a.initialSetupCompleted = setupCompleted;
    a.hiddenModuleRoutes = std::move(hidden);
    return a;
}

// Reduces items to their routes in order, so that comparisons check the sequence as well as the
// content.
QStringList routesOf(const QList<AppNavItem> &items)
{
    QStringList out;
    for (const AppNavItem &item : items)
        out << item.route;
    return out;
}

struct AllowedCase
{
    const char *route;
    Who who;
    const char *type;
    bool easy;
    bool expected;
};

TEST(RoutePolicy, RouteByRoleBusinessTypeAndEasyMode)
{
    // Rows for the same route differ in one factor at a time where possible. " Estacionamiento "
    // has spaces and a capital to show that the type is normalised before it is compared, and
    // "xyz" shows that an unknown type still allows "/pos". Easy mode closes "/reports" to
    // reportsOnly but leaves "/enterprise-settings" open to the admin, while the supervisor with
    // the settings permission loses it.
    const AllowedCase cases[] = {
        {"/", Who::nobody, "general", false, true},
        {"/login", Who::nobody, "general", false, true},
        {"/register", Who::nobody, "general", false, true},
        {"/pos", Who::nobody, "general", false, false},
        {"/profile", Who::cashier, "general", false, true},
        {"/pos", Who::cashier, "general", false, true},
        {"/sales", Who::cashier, "general", false, false},
        {"/customers", Who::cashier, "general", false, true},
        {"/pos", Who::cashier, " Estacionamiento ", false, false},
        {"/parking", Who::cashier, " Estacionamiento ", false, true},
        {"/parking", Who::cashier, "general", false, false},
        {"/pos", Who::admin, "estacionamiento", false, false},
        {"/layaways", Who::admin, "estacionamiento", false, false},
        {"/physical-inventory", Who::admin, "estacionamiento", false, false},
        {"/quotes", Who::admin, "estacionamiento", false, false},
        {"/inicio", Who::admin, "estacionamiento", false, true},
        {"/checador", Who::admin, "estacionamiento", false, true},
        {"/checador", Who::cashier, "general", false, false},
        {"/layaways", Who::cashier, "general", false, true},
        {"/inicio", Who::cashier, "general", false, false},
        {"/inicio", Who::reportsOnly, "general", true, true},
        {"/reports", Who::reportsOnly, "general", false, true},
        {"/reports", Who::reportsOnly, "general", true, false},
        {"/quotes", Who::admin, "general", true, false},
        {"/enterprise-settings", Who::admin, "general", true, true},
        {"/enterprise-settings", Who::serverSupervisorSettings, "general", false, true},
        {"/enterprise-settings", Who::serverSupervisorSettings, "general", true, false},
        {"/enterprise-settings", Who::supervisor, "general", false, false},
        {"/sale-returns", Who::returnsOnly, "general", false, true},
        {"/sales", Who::returnsOnly, "general", false, true},
        {"/pos", Who::admin, "xyz", false, true},
        {"/rental-form", Who::cashier, "alquiladora", false, true},
        {"/pos", Who::cashier, "alquiladora", false, true},
        {"/quotes", Who::admin, "alquiladora", false, false},
        {"/inventory", Who::admin, "alquiladora", false, true},
        {"/unknown", Who::admin, "general", false, false},
        {"/initial-setup", Who::admin, "general", false, false},
        {"/products", Who::noRights, "general", false, false},
    };
    for (const AllowedCase &c : cases) {
        // The type and route pass through QString::fromUtf8, and the row is streamed into the
        // message because one assertion serves the whole table.
        EXPECT_EQ(AppRoutes::isRouteAllowed(access(c.who, QString::fromUtf8(c.type), c.easy),
                                            QString::fromUtf8(c.route)),
                  c.expected)
            << c.route << " who=" << static_cast<int>(c.who) << " type=" << c.type
            << " easy=" << c.easy;
    }
}

TEST(RoutePolicy, HiddenModulesAndInitialSetup)
{
    // Hiding "/products" also closes "/categories", which depends on it.
    EXPECT_FALSE(AppRoutes::isRouteAllowed(
        access(Who::admin, QStringLiteral("general"), false, true, {QStringLiteral("/products")}),
        QStringLiteral("/categories")));
    // Hiding "/categories" by itself has no effect on its route, so the rule looks at the module
    // it belongs to and not at the route's own entry.
    EXPECT_TRUE(AppRoutes::isRouteAllowed(
        access(Who::admin, QStringLiteral("general"), false, true, {QStringLiteral("/categories")}),
        QStringLiteral("/categories")));
    // The setup route opens only while setup is incomplete, and then for the admin but not for the
    // supervisor; the route table above has the refused case with setup completed.
    EXPECT_TRUE(
        AppRoutes::isRouteAllowed(access(Who::admin, QStringLiteral("general"), false, false),
                                  QStringLiteral("/initial-setup")));
    EXPECT_FALSE(
        AppRoutes::isRouteAllowed(access(Who::supervisor, QStringLiteral("general"), false, false),
                                  QStringLiteral("/initial-setup")));
}

TEST(RoutePolicy, HomeRoute)
{
    // Pending setup diverts the admin alone; a supervisor in the same shop goes to "/inicio". For
    // the others the home follows the business type and the rights held: returnsOnly lands on
    // "/sales" and customersOnly on "/customers". A user with no rights still gets a route, "/pos"
    // or "/parking" by business type, so the answer is never empty in these cases.
    const std::tuple<RouteAccess, const char *> cases[] = {
        {access(Who::admin), "/inicio"},
        {access(Who::admin, QStringLiteral("general"), false, false), "/initial-setup"},
        {access(Who::supervisor, QStringLiteral("general"), false, false), "/inicio"},
        {access(Who::cashier), "/pos"},
        {access(Who::cashier, QStringLiteral("estacionamiento")), "/parking"},
        {access(Who::cashier, QStringLiteral("alquiladora")), "/rentals"},
        {access(Who::returnsOnly), "/sales"},
        {access(Who::customersOnly), "/customers"},
        {access(Who::noRights), "/pos"},
        {access(Who::noRights, QStringLiteral("estacionamiento")), "/parking"},
    };
    for (const auto &[a, expected] : cases)
        EXPECT_EQ(AppRoutes::homeRouteFor(a), QString::fromLatin1(expected)) << expected;
}

TEST(ModuleNavigation, BottomDestinations)
{
    // The order is part of the expectation, and it differs by role: the admin has "/sales" second,
    // the cashier has "/customers" there and cash management last.
    EXPECT_EQ(routesOf(AppNav::bottomDestinations(access(Who::admin))),
              QStringList({"/products", "/sales", "/pos", "/customers"}));
    EXPECT_EQ(routesOf(AppNav::bottomDestinations(access(Who::cashier))),
              QStringList({"/products", "/customers", "/pos", "/cash-management"}));
    // In a parking business the selling slot holds "/parking" instead of "/pos", in the same third
    // position.
    EXPECT_EQ(routesOf(AppNav::bottomDestinations(
                  access(Who::cashier, QStringLiteral("estacionamiento")))),
              QStringList({"/products", "/customers", "/parking", "/cash-management"}));
    // Destinations without a right are left out and not replaced, so two rights give a bar of two.
    EXPECT_EQ(routesOf(AppNav::bottomDestinations(access(Who::sellAndProducts))),
              QStringList({"/products", "/pos"}));
    EXPECT_TRUE(AppNav::bottomDestinations(access(Who::nobody)).isEmpty());
}

TEST(ModuleNavigation, GroupsKeepOnlyAllowedItems)
{
    // Without product, stock or document rights there is no "Inventario" group at all.
    const QList<AppNavGroup> customers = AppNav::groups(access(Who::customersOnly));
    // The size is asserted, not merely expected, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(customers.size(), 2);
    EXPECT_EQ(customers[0].title, QStringLiteral("Vender"));
    EXPECT_EQ(routesOf(customers[0].items), QStringList({"/customers"}));
    EXPECT_EQ(customers[1].title, QStringLiteral("Negocio"));
    // Printer settings and appearance remain for a user whose one permission is about customers,
    // so these two do not depend on it.
    EXPECT_EQ(routesOf(customers[1].items), QStringList({"/printer-settings", "/appearance"}));

    const QList<AppNavGroup> admin = AppNav::groups(access(Who::admin));
    ASSERT_EQ(admin.size(), 3);
    EXPECT_EQ(routesOf(admin[2].items),
              QStringList({"/reports", "/checador", "/enterprise-settings", "/printer-settings",
                           "/appearance"}));
    // Only the first three entries are compared, so modules can be added later in this group
    // without touching the test.
    EXPECT_EQ(routesOf(admin[0].items).first(3), QStringList({"/inicio", "/pos", "/sales"}));

    const QList<AppNavGroup> parking =
        AppNav::groups(access(Who::admin, QStringLiteral("estacionamiento")));
    EXPECT_EQ(routesOf(parking.last().items).first(), QStringLiteral("/parking-stats"));
    EXPECT_FALSE(routesOf(parking.first().items).contains(QStringLiteral("/pos")));
    EXPECT_EQ(AppNav::groupOf(access(Who::admin), QStringLiteral("/categories")),
              QStringLiteral("Inventario"));
    // A route can be allowed and still belong to no menu group; the answer is then an empty
    // optional, not an empty title.
    EXPECT_EQ(AppNav::groupOf(access(Who::admin), QStringLiteral("/profile")), std::nullopt);
}

TEST(ModuleNavigation, HistoryAfterASequenceOfGo)
{
    // Pages named by the module they show; each go() hands the next page its history.
    QString current = QStringLiteral("/inicio");
    QStringList history;
    const auto go = [&](const QString &route) {
        // The history is computed before current changes, because the page being left is what gets
        // added to it.
        history = AppNav::nextHistory(current, history, route);
        current = route;
    };
    go(QStringLiteral("/b"));
    go(QStringLiteral("/a"));
    go(QStringLiteral("/b"));
    go(QStringLiteral("/c"));
    // Traced: going to "/b" gives [/inicio], to "/a" gives [/inicio, /b], back to "/b" gives
    // [/inicio, /a], and to "/c" adds "/b" again. A module therefore appears once, at its most
    // recent position.
    EXPECT_EQ(history, QStringList({"/inicio", "/a", "/b"}));

    current = QStringLiteral("/m0");
    history.clear();
    // Sixteen steps leave the pages "/m0" to "/m15" behind, one more than the limit of 15 holds.
    // The oldest, "/m0", is dropped and the newest stays last.
    for (int i = 1; i <= 16; ++i)
        go(QStringLiteral("/m%1").arg(i));
    EXPECT_EQ(history.size(), AppNav::kHistoryLimit);
    EXPECT_EQ(history.first(), QStringLiteral("/m1"));
    EXPECT_EQ(history.last(), QStringLiteral("/m15"));
}

TEST(RouteTable, ThirtyRoutesInOrder)
{
    const QList<RouteEntry> routes = AppRouter::routes();
    ASSERT_EQ(routes.size(), 30);
    EXPECT_EQ(routes.first().name, QStringLiteral("/login"));
    EXPECT_EQ(routes.last().name, QStringLiteral("/checador"));
    // The root path is allowed for everybody but is not an entry of this table.
    EXPECT_FALSE(AppRouter::has(QStringLiteral("/")));
    EXPECT_EQ(AppRoutes::labelFor(QStringLiteral("/cash-management")),
              QStringLiteral("Cajas y cortes"));
    // An unknown route gets a general label instead of an empty one, so a title built from it
    // still has text.
    EXPECT_EQ(AppRoutes::labelFor(QStringLiteral("/nada")), QStringLiteral("Módulo"));
}

} // namespace
