// The purchase screens follow a change of look while they are open: drawn in one look, the look
// switched, they match a fresh drawing in the new look, wide and compact.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/route_guard.h"
#include "app/screens/purchase_orders_screen.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_spinner.h"
#include "platform/preferences/preferences.h"
#include "purchase_test_helpers.h"
#include "tests/support/look_switch.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class PurchaseLooksTest : public purchasetest::PurchaseScreenTest
{};

MyApp *rootOf(QWidget *window)
{
    return window->findChild<MyApp *>();
}

// Goes to "/purchases" and waits for the screen, which sits inside a RouteGuard and not directly
// on the page stack. The current page is read again at each poll because the navigation replaces
// it. Returns null if the screen doesn't come in time.
PurchasesScreen *purchasesOf(QWidget *window)
{
    MyApp *root = rootOf(window);
    AppNav::go(root->pageStack()->currentPage(), u"/purchases"_s);
    PurchasesScreen *screen = nullptr;
    (void)waitUntil([&] {
        auto *guard = qobject_cast<RouteGuard *>(root->pageStack()->currentPage());
        screen = guard ? qobject_cast<PurchasesScreen *>(guard->content()) : nullptr;
        return screen != nullptr;
    });
    return screen;
}

} // namespace

TEST_F(PurchaseLooksTest, ThePurchaseScreensFollowAChangeOfLook)
{
    // The data is stored before any window is built, so that every drawing compared below starts
    // from the same purchase and the same order.
    Purchase p;
    p.uid = u"1749000000000042"_s;
    p.supplierId = u"prov-1"_s;
    p.warehouseId = u"alm-2"_s;
    p.date = DateTime::local(2025, 6, 9, 9, 0);
    PurchaseItem line;
    line.productId = u"p-arroz"_s;
    line.quantity = 3;
    line.unitCost = 24;
    p.items = {line};
    // Agrees with the only line: 3 units at 24.
    p.total = 72;
    LocalInventoryRepository(*fixture.localStore->store()).savePurchase(p);
    seedOrder(u"oc-1"_s, u"OC-0001"_s, u"enviada"_s);
    fixture.addLoggedUser(UserRole::admin);

    // Each call builds a new window with its own MyApp over the same services. The margins are
    // zero so that the application fills the whole window, and the layout hands the MyApp to the
    // window, which deletes it.
    const auto shell = [this] {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MyApp(fixture.services()));
        return window;
    };
    // A turning spinner looks different from one moment to the next; a fixed value makes two
    // drawings comparable.
    const auto still = [](QWidget *window) {
        for (AppSpinner *spinner : window->findChildren<AppSpinner *>())
            spinner->setValue(0.75);
    };
    // Returns the function that takes a window to the given step, with the step captured by value
    // because it runs after this call has returned. Step 0 opens the scanner with false and stops
    // there; 2 opens it with true and applies an order; 3 does the same and then presses the
    // primary button to reach the summary.
    const auto wizardAt = [](const int step) {
        return [step](QWidget *window) {
            PurchasesScreen *screen = purchasesOf(window);
            PurchaseScannerWizard *wizard = screen->_openScanner(step != 0);
            look_switch::settle();
            if (step >= 2) {
                // Handed to the wizard directly, without a request; the uid and the folio are
                // those of the order seeded above.
                Json order = {{"uid", "oc-1"},
                              {"folio", "OC-0001"},
                              {"proveedor_uid", "prov-1"},
                              {"almacen_uid", "alm-2"},
                              {"detalles", Json::array({{{"producto_uid", "p-arroz"},
                                                         {"cantidad_pedida", 10},
                                                         {"costo_unitario", 24}},
                                                        {{"producto_uid", "p-coca"},
                                                         {"cantidad_pedida", 6},
                                                         {"costo_unitario", 13.5}}})}};
                wizard->_aplicarOrden(order);
            }
            if (step == 3)
                wizard->primaryButton()->click();
        };
    };
    const QSize wide(1280, 720);
    const QSize compact(420, 800);
    const QList<look_switch::Case> cases{
        {u"purchases-wide"_s, wide, shell, [](QWidget *w) { purchasesOf(w); }, still},
        {u"purchases-compact"_s, compact, shell, [](QWidget *w) { purchasesOf(w); }, still},
        {u"wizard-capture-wide"_s, wide, shell, wizardAt(0), still},
        {u"wizard-items-compact"_s, compact, shell, wizardAt(2), still},
        {u"wizard-summary-wide"_s, wide, shell, wizardAt(3), still},
        {u"orders-wide"_s, wide, shell,
         [](QWidget *w) {
             // The list must have finished loading, or one drawing could show the wait and the
             // other the rows.
             PurchaseOrdersScreen *orders = purchasesOf(w)->_openOrders();
             (void)waitUntil([orders] { return !orders->loading(); });
         },
         still},
    };
    // Works in two ways. With a window it switches the look of the running application through its
    // theme provider; without one it writes the preference, so that the next MyApp built starts in
    // that look.
    const look_switch::Setter setLook = [this](QWidget *window, const bool dark) {
        if (window) {
            rootOf(window)->state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            return;
        }
        fixture.preferences->setBool(ThemeProvider::kPrefKey, dark);
    };
    QStringList failures;
    for (const look_switch::Case &c : cases) {
        // Every case is run from light to dark and from dark to light: six cases make twelve
        // comparisons.
        for (const bool fromDark : {false, true}) {
            const QString failure = look_switch::difference(c, fromDark, setLook);
            // An empty text means that both drawings match. Differences are gathered and reported
            // together, so one case doesn't hide the others.
            if (!failure.isEmpty())
                failures << failure;
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}
