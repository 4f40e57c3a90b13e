#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/models/cash_cut.h"
#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/normalizar.h"
#include "app/widgets/pos/bulk_quantity_dialog.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

double demoServerStock(const FakeVendorServer &server, const QString &productUid)
{
    const Json *product = server.record(u"productos"_s, productUid);
    if (!product)
        return NAN;
    for (const Json &balance : product->value("stock_por_almacen", Json::array())) {
        if (balance.value("almacen_uid", Json()) == Json("alm-matriz"))
            return balance.value("cantidad", Json(0)).get<double>();
    }
    return NAN;
}

double demoLocalStock(store::Database &db, const QString &productUid)
{
    auto query = products(db).query();
    const std::optional<Product> product =
        ProductQueryFilter::uidEqualTo(query, productUid).findFirst();
    return product ? product->getStockForWarehouse(u"alm-matriz"_s) : NAN;
}

const Product &demoProduct(AppState &state, const QString &uid)
{
    for (const Product &product : state.products().products()) {
        if (product.uid == uid)
            return product;
    }
    throw std::runtime_error("no such product");
}

// The sale road on the demo company: log in, open a turn, put three products on the ticket from
// the sale screen (found by a search, by a scanner's code and sold by weight), charge them from
// the ticket sheet with cash and card in the checkout, see the receipt, and find the sale
// "sincronizado" with its stock lowered here and on the server.
TEST(CheckoutDemoRun, ASaleOfTheDemoShopReachesTheServerWithItsStock)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(41));
    ASSERT_EQ(state.branches().currentBranch()->uid, u"suc-matriz"_s);

    // The sale screen, as the menu opens it; it sells nothing before a register's turn is open.
    CartProvider &cart = state.cart();
    PosScreen *screen = showTheTill(root);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isBlocked());
    // "Caja 1" from the branch and register sheet, then its turn opened with 500.
    ASSERT_TRUE(openTurnAtTheTill(root, *screen, u"Caja 1"_s, 500));
    EXPECT_EQ(cart.selectedRegisterId(), std::optional<QString>(u"caja-1"_s));
    const std::optional<CashCut> turn = state.cash().currentOpenCutForRegister(u"caja-1"_s);
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->openingAmount, 500);
    EXPECT_EQ(turn->openedByUserId, state.auth().currentUser()->uid);

    const auto typeAndEnter = [&](const QString &text) {
        const std::size_t before = cart.items().size();
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), text);
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        return waitUntil([&] {
            return cart.items().size() == before + 1 || root.findChild<BulkQuantityDialog *>();
        });
    };
    // By a search of its name, without accents or case.
    ASSERT_TRUE(typeAndEnter(u"ARROZ blanco"_s));
    const QString rice = cart.items().back().productId.value_or(QString());
    EXPECT_TRUE(normalizar(demoProduct(state, rice).name).contains(u"arroz blanco"_s));
    // By the code a scanner types into the search, with its Enter.
    const QString soda = u"prod-refresco-cola-600"_s;
    ASSERT_TRUE(typeAndEnter(*state.products().defaultPresentationFor(soda)->barcode));
    EXPECT_EQ(cart.items().back().productId.value_or(QString()), soda);
    // By weight: half a kilo of cheese in the bulk quantity dialog.
    const QString cheese = u"prod-queso-oaxaca"_s;
    ASSERT_TRUE(typeAndEnter(u"queso oaxaca"_s));
    auto *bulk = root.findChild<BulkQuantityDialog *>();
    ASSERT_TRUE(bulk);
    QTest::keyClicks(bulk->weightField(), u"0.5"_s);
    QTest::mouseClick(bulk->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cart.items().size() == 3u; }));
    EXPECT_EQ(cart.items().back().productId.value_or(QString()), cheese);
    EXPECT_DOUBLE_EQ(cart.items().back().quantity, 0.5);

    const std::map<QString, double> sold = {{rice, 1}, {soda, 1}, {cheese, 0.5}};
    std::map<QString, double> localBefore;
    std::map<QString, double> serverBefore;
    for (const auto &[uid, quantity] : sold) {
        localBefore[uid] = demoProduct(state, uid).getStockForWarehouse(u"alm-matriz"_s);
        serverBefore[uid] = demoServerStock(road.server, uid);
    }

    // The ticket sheet, and its "Cobrar".
    CartModal *ticket = openTheTicket(root, *screen);
    ASSERT_NE(ticket, nullptr);
    QTest::mouseClick(ticket->footer()->chargeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<CheckoutModal *>() != nullptr; }));

    // Mixed payment: part by card, the rest in cash with change.
    auto *modal = root.findChild<CheckoutModal *>();
    const double total = cart.total();
    modal->setMixedPayment(true);
    QTest::keyClicks(modal->amountField(u"tarjeta"_s), QString::number(std::floor(total / 2)));
    QTest::keyClicks(modal->amountField(u"efectivo"_s), u"200"_s);
    const QString uid = modal->saleUid();
    QTest::mouseClick(modal->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<ReceiptModal *>() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return root.findChild<CartModal *>() == nullptr; }));
    EXPECT_TRUE(cart.items().empty());
    const ReceiptModal *receipt = root.findChild<ReceiptModal *>();
    EXPECT_DOUBLE_EQ(receipt->receipt().total, total);
    EXPECT_DOUBLE_EQ(receipt->receipt().amountReceived, std::floor(total / 2) + 200);

    store::Database &db = *road.fixture.localStore->store();
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Sale> sale = CheckoutShop::sale(db, uid);
            return sale && sale->syncStatus == u"sincronizado"_s;
        },
        30s));
    const Json *atServer = road.server.record(u"ventas"_s, uid);
    ASSERT_TRUE(atServer);
    EXPECT_EQ(atServer->value("metodo_pago", Json()), Json("cash"));
    EXPECT_EQ(atServer->value("folio", Json()), Json(receipt->receipt().folio.toStdString()));
    // The cash part is what stayed in the drawer: the parts add up to the total.
    double parts = 0;
    for (const Json &part : atServer->value("pagos", Json::array()))
        parts += part.value("monto", Json("0")).is_string()
                     ? std::stod(part["monto"].get<std::string>())
                     : part["monto"].get<double>();
    EXPECT_NEAR(parts, total, 0.005);

    // A later synchronisation brings the server's products back: both sides agree.
    runTask(state.sync().sincronizarTodo(), 30s);
    for (const auto &[product, quantity] : sold) {
        EXPECT_NEAR(demoLocalStock(db, product), localBefore[product] - quantity, 1e-9)
            << product.toStdString();
        EXPECT_NEAR(demoServerStock(road.server, product), serverBefore[product] - quantity, 1e-9)
            << product.toStdString();
    }
}

// A synchronisation that brings changed business settings while the checkout is open keeps the
// page under it: the same sale screen, ticket sheet and checkout stay, and "Cobrar" completes
// the sale with the state the screen was opened with.
TEST(CheckoutDemoRun, ASyncWithNewSettingsKeepsTheOpenCheckout)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(41));

    // The sale screen with a turn open on "Caja 1" and one product on the ticket.
    CartProvider &cart = state.cart();
    const QPointer<PosScreen> screen = showTheTill(root);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(openTurnAtTheTill(root, *screen, u"Caja 1"_s, 500));
    screen->searchField()->clear();
    QTest::keyClicks(screen->searchField(), u"arroz blanco"_s);
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return cart.items().size() == 1u; }));

    const QPointer<CartModal> ticket = openTheTicket(root, *screen);
    ASSERT_TRUE(ticket);
    QTest::mouseClick(ticket->footer()->chargeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<CheckoutModal *>() != nullptr; }));
    const QPointer<CheckoutModal> checkout = root.findChild<CheckoutModal *>();
    const double total = cart.total();

    // Another device changed the business's settings: a new unit of measure.
    Json settings = road.server.settings();
    settings["units"].push_back({{"key", "MTR"}, {"name", "Metro"}, {"symbol", "m"}});
    settings.erase("actualizado_en");
    road.server.setSettings(settings);
    const std::size_t unitsBefore = state.enterprise().units().size();
    runTask(state.sync().sincronizarTodo(), 30s);
    ASSERT_FALSE(state.sync().sincronizando());
    ASSERT_EQ(state.enterprise().units().size(), unitsBefore + 1);
    QCoreApplication::processEvents();

    // Nothing was rebuilt under the cashier.
    ASSERT_TRUE(screen && root.findChild<PosScreen *>() == screen.data());
    ASSERT_TRUE(ticket && root.findChild<CartModal *>() == ticket.data());
    ASSERT_TRUE(checkout && root.findChild<CheckoutModal *>() == checkout.data());
    EXPECT_TRUE(checkout->isVisible());
    EXPECT_EQ(cart.items().size(), 1u);

    // "Cobrar" completes the sale.
    const QString uid = checkout->saleUid();
    QTest::keyClicks(checkout->receivedField(), QString::number(std::ceil(total) + 10));
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<ReceiptModal *>() != nullptr; }));
    EXPECT_DOUBLE_EQ(root.findChild<ReceiptModal *>()->receipt().total, total);
    EXPECT_TRUE(CheckoutShop::sale(*road.fixture.localStore->store(), uid).has_value());
    EXPECT_TRUE(cart.items().empty());
}

} // namespace
