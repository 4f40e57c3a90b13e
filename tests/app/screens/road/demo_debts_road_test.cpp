// The demo shop's customers who owe, through the real application: each debt is what the
// customer's credit sales still owe, the statement lists those sales and a payment is taken
// against one of them.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/customer_provider.h"
#include "app/providers/sales_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/customers_screen.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/screens/pos/pos_screen.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/pos/pos_guard.h"
#include "tests/support/demo_road.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The debts of the demo, by hand from the credit sales seeded for them (prices with tax):
//   Roberto      8 × 79 + 5 × 38 + 2 × 32.50 + 21 + 12 = 920.00 less 100.00 down  = 820.00
//   Ana Sofía    5 × 46 + 4 × 32.50 + 2 × 45                                    =  450.00
//   Carmen       8 × 42 + 8 × 36 + 8 × 19.50 + 7 × 21 + 4 × 45 + 3 × 31         = 1200.00
//   Luz María    5 × 32.50 + 21 + 2 × 46                                        =  275.50
//   Doña Meche   24 × 23 + 6 × 38 + 4 × 45                                      =  960.00
//   El Güero     1390.50 + 1850.00, two sales                                   = 3240.50
//   Doña Lupita  99.00 of the history's credit sale + 2 × 46 + 3 × 38 + 45       =  350.00
struct Debt
{
    // The key used to look the customer up in both the customer and the sales providers.
    const char *uid;
    double owed;
    // A minimum while the shop is still loading, then the exact number of pending sales the
    // statement must list.
    std::size_t sales;
};
const Debt kDebts[] = {
    {"cli-roberto-salinas", 820.00, 1},  {"cli-ana-sofia", 450.00, 1},
    {"cli-carmen-vega", 1200.00, 1},     {"cli-luz-maria", 275.50, 1},
    {"cli-fonda-dona-meche", 960.00, 1}, {"cli-taqueria-el-guero", 3240.50, 2},
    {"cli-dona-lupita", 350.00, 2},
};

// Starts the statement task without waiting for it, then polls the widget tree until a statement
// exists and has finished loading. Answers null when none ever appears, so callers assert on the
// pointer. No earlier statement may still be alive, because findChild would return that one.
CustomerStatementModal *openStatement(MyApp &root, CustomersScreen &customers,
                                      const Customer &customer)
{
    posguard::guard(&customers, customers._showStatement(customer), u"estado"_s);
    CustomerStatementModal *statement = nullptr;
    waitUntil([&] {
        statement = root.findChild<CustomerStatementModal *>();
        return statement && !statement->loading();
    });
    return statement;
}

// Finishes every open overlay, then waits for the statement widget itself to leave the tree. An
// old statement that has already loaded would satisfy the next openStatement at once, with the
// wrong customer's figures.
bool closeOverlays(MyApp &root)
{
    for (AppOverlay *overlay : AppOverlay::openIn(&root))
        overlay->finish();
    // The statement shown before is gone before the next opens.
    return waitUntil([&] {
        return AppOverlay::openIn(&root).isEmpty() && !root.findChild<CustomerStatementModal *>();
    });
}

TEST(DemoDebtsRoad, EachDebtIsOwedOnCreditSalesThatCanBePaid)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(
        41,
        [](AppState &s) {
            // Customers and their sales can arrive at different moments, so the shop counts as
            // loaded only when every row of the table has its customer and at least its number of
            // credit sales.
            for (const Debt &debt : kDebts) {
                if (!s.customers().getCustomerByUid(QString::fromLatin1(debt.uid)) ||
                    s.sales().getCreditSalesForCustomer(QString::fromLatin1(debt.uid)).size() <
                        debt.sales)
                    return false;
            }
            return true;
        },
        60s));
    PosScreen *till = showTheTill(root);
    ASSERT_TRUE(till);
    ASSERT_TRUE(openTurnAtTheTill(root, *till, u"Caja 1"_s, 500));

    AppNav::go(root.pageStack()->currentPage(), u"/customers"_s);
    CustomersScreen *customers = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        customers = root.findChild<CustomersScreen *>();
        return customers && customers->isVisible();
    }));
    for (const Debt &debt : kDebts) {
        SCOPED_TRACE(debt.uid);
        // The wait above has already found every uid, so the optional holds a value here.
        const Customer customer =
            *state.customers().getCustomerByUid(QString::fromLatin1(debt.uid));
        // The tolerance is a tenth of a cent: it absorbs rounding in doubles but still catches a
        // debt that is one cent off.
        EXPECT_NEAR(customer.creditBalance, debt.owed, 0.001);
        CustomerStatementModal *statement = openStatement(root, *customers, customer);
        ASSERT_TRUE(statement);
        EXPECT_EQ(statement->debtText(), AppFormat::money(debt.owed));
        ASSERT_EQ(statement->pendingSales().size(), debt.sales);
        // The pending amounts of the single sales must add up to the customer's balance: for El
        // Güero, 1390.50 + 1850.00 = 3240.50.
        double pending = 0;
        for (const Sale &sale : statement->pendingSales())
            pending += statement->pendingOf(sale.uid);
        EXPECT_NEAR(pending, debt.owed, 0.001);
        ASSERT_TRUE(closeOverlays(root));
    }

    // Roberto pays 100 on his sale from his statement: he owes 720, on that sale too.
    const auto roberto = [&] {
        // Reads the customer afresh on each call, so the wait after the payment sees the new
        // balance and not an old copy.
        return *state.customers().getCustomerByUid(u"cli-roberto-salinas"_s);
    };
    CustomerStatementModal *statement = openStatement(root, *customers, roberto());
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->payButtons().size(), 1);
    // The uid is copied so the same sale can be asked for again once the statement has reloaded.
    const QString sale = statement->pendingSales().front().uid;
    EXPECT_EQ(statement->pendingOf(sale), 820);
    statement->payButtons().front()->click();
    RegisterAbonoDialog *abono = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        abono = root.findChild<RegisterAbonoDialog *>();
        return abono && abono->ready();
    }));
    EXPECT_EQ(abono->pending(), 820);
    // The amount is typed and sent with Return, as at a keyboard: 820 − 100 leaves 720.
    QTest::keyClicks(abono->amountField(), u"100"_s);
    QTest::keyClick(abono->amountField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return roberto().creditBalance == 720; }));
    // The balance and the open statement are separate readings, so each has its own wait. The
    // statement counts only when it is no longer loading.
    ASSERT_TRUE(
        waitUntil([&] { return !statement->loading() && statement->pendingOf(sale) == 720; }));
    EXPECT_EQ(statement->debtText(), AppFormat::money(720));
}

} // namespace
