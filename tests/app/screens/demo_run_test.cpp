#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/login_screen.h"
#include "app/services/api_service.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/app_side_nav.h"
#include "app/widgets/ui/app_scaffold.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/login_road.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_parking.h"
#include "tools/fake-vendor-server/demo_rentals.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

SessionGate *gateOf(const MyApp &root)
{
    return qobject_cast<SessionGate *>(root.pageStack()->currentPage());
}

// What a new user does with scripts/run: a fresh device, the demo server, the printed login,
// and the home page of the demo company's administrator.
TEST(DemoRun, ANewDeviceLogsIntoTheDemoCompanyAndLandsOnTheHomeRoute)
{
    DemoRoad road({1280, 720});
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    const FakeVendorServer &server = road.server;
    ShellFixture &fixture = road.fixture;
    const DemoCompany &demo = road.demo;

    // The login opens the demo company's database: a new epoch, whose session check finds the
    // logged user and refreshes the profile.
    ASSERT_TRUE(waitUntil([&] {
        return root.epoca() == 1 && gateOf(root) && gateOf(root)->shown() == u"home:/inicio"_qs;
    }));
    const AuthProvider &auth = root.state()->auth();
    ASSERT_TRUE(auth.currentUser().has_value());
    EXPECT_EQ(auth.currentUser()->email, demo.email);
    EXPECT_EQ(auth.currentUser()->name, u"Ana Demo"_qs);
    EXPECT_EQ(auth.currentUser()->companyName, demo.schema);
    EXPECT_GE(server.count("GET", QStringLiteral("/api/auth/perfil/")), 1);
    EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimaEmpresaKey), demo.schema);
    EXPECT_EQ(runTask(fixture.api->obtenerCompanyName()), demo.schema);
}

// The labels of the side navigation on screen, in order.
QStringList menuOf(const MyApp &root)
{
    QStringList labels;
    for (AppSideNav *side : root.findChildren<AppSideNav *>()) {
        if (!side->isVisible())
            continue;
        for (const QAbstractButton *tile : side->tiles())
            labels << tile->text();
    }
    return labels;
}

AppSideNav *visibleSideNav(const MyApp &root)
{
    for (AppSideNav *side : root.findChildren<AppSideNav *>()) {
        if (side->isVisible())
            return side;
    }
    return nullptr;
}

// Logs out as a user does: the side navigation's button and the confirmation.
void logOutThroughTheMenu(MyApp &root)
{
    AppSideNav *side = visibleSideNav(root);
    ASSERT_NE(side, nullptr);
    ASSERT_NE(side->logoutButton(), nullptr);
    QTest::mouseClick(side->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !AppOverlay::openIn(&root).isEmpty(); }));
    QPushButton *confirm = nullptr;
    for (QPushButton *b : AppOverlay::openIn(&root).last()->findChildren<QPushButton *>()) {
        if (b->text() == u"Cerrar sesión"_s)
            confirm = b;
    }
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gateOf(root) && gateOf(root)->shown() == u"login"_s; }));
}

struct Company
{
    QString schema;
    QString businessType;
    // What the menu must hold and must not hold.
    QStringList has;
    QStringList lacks;
    // Where "Ir a vender" on the home page leads.
    QString primary;
    // A product of the company's catalogue.
    QString product;
};

// One process, one device: the corner shop, then the rental shop, then the car park, each by
// logging out and in. Everything that depends on the business follows the company signed in:
// the menu, the home page and its "Ir a vender", the business settings and the catalogue.
TEST(CompanySwitch, EachDemoCompanyInTurnShowsItsOwnMenuHomeAndData)
{
    DemoRoad road;
    ASSERT_TRUE(road.start());
    MyApp &root = *road.root;
    const DemoCompany &demo = road.demo;

    const std::vector<Company> companies = {
        {demo.schema,
         u"abarrotes"_s,
         {u"Punto de venta"_s, u"Compras"_s},
         {u"Rentas"_s, u"Estacionamiento"_s},
         u"/pos"_s,
         u"Arroz blanco 1 kg"_s},
        {DemoRentals::kShopSchema,
         u"alquiladora"_s,
         {u"Rentas"_s, u"Clientes"_s},
         {u"Punto de venta"_s, u"Estacionamiento"_s, u"Compras"_s},
         u"/rentals"_s,
         u"Silla plegable blanca"_s},
        {DemoParking::kLotSchema,
         u"estacionamiento"_s,
         {u"Estacionamiento"_s},
         {u"Rentas"_s, u"Punto de venta"_s, u"Compras"_s},
         u"/parking"_s,
         u"Hora o fracción"_s},
    };
    for (const Company &company : companies) {
        SCOPED_TRACE(company.schema.toStdString());
        if (gateOf(root) && gateOf(root)->shown() != u"login"_s)
            logOutThroughTheMenu(root);
        ASSERT_TRUE(logInThroughTheScreen(root, company.schema, demo.email, demo.password));
        AppState &state = *root.state();
        ASSERT_TRUE(
            waitUntil([&] { return state.hasSync() && !state.sync().sincronizando(); }, 60s));
        EXPECT_EQ(state.enterprise().businessType(), company.businessType);
        ASSERT_TRUE(waitUntil([&] { return gateOf(root)->shown() == u"home:/inicio"_s; }));

        // The menu on screen is the company's.
        ASSERT_TRUE(waitUntil([&] { return menuOf(root).contains(company.has.first()); }))
            << menuOf(root).join(u", "_s).toStdString();
        const QStringList menu = menuOf(root);
        for (const QString &label : company.has)
            EXPECT_TRUE(menu.contains(label)) << label.toStdString();
        for (const QString &label : company.lacks)
            EXPECT_FALSE(menu.contains(label)) << label.toStdString();

        // The home page's "Ir a vender" opens the business's own till.
        HomeScreen *home = nullptr;
        for (HomeScreen *shown : root.findChildren<HomeScreen *>()) {
            if (shown->isVisible())
                home = shown;
        }
        ASSERT_NE(home, nullptr) << root.findChildren<HomeScreen *>().size();
        const std::optional<AppAction> &sell = home->scaffold()->inputs().primaryAction;
        ASSERT_TRUE(sell.has_value());
        sell->onPressed();
        ASSERT_TRUE(waitUntil([&] {
            return PageStack::settingsOf(root.pageStack()->currentPage()).name == company.primary;
        })) << PageStack::settingsOf(root.pageStack()->currentPage()).name.toStdString();

        // The catalogue is the company's own, and only its own.
        const auto holds = [&](const QString &name) {
            const std::vector<Product> &all = state.products().products();
            return std::any_of(all.begin(), all.end(),
                               [&](const Product &p) { return p.name == name; });
        };
        ASSERT_TRUE(waitUntil([&] { return holds(company.product); }));
        for (const Company &other : companies) {
            if (other.schema != company.schema) {
                EXPECT_FALSE(holds(other.product)) << other.product.toStdString();
            }
        }
        root.pageStack()->pop();
        ASSERT_TRUE(waitUntil([&] { return gateOf(root) != nullptr; }));
    }
}

} // namespace
