#include <gtest/gtest.h>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/product_quantities.h"
#include "sales_screen_helpers.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// The sale screen and the catalogue show the stock the app holds in memory: a return and a
// cancellation reach it at once, not at the next synchronisation (offline, never).
TEST_F(SalesScreensTest, TheCatalogueStockFollowsAReturnAndACancellationWithoutASync)
{
    const QString soda = u"p-refresco"_s;
    const auto shown = [&] {
        return state().products().productByUid(soda)->getStockForWarehouse(
            QString::fromLatin1(CheckoutShop::kWarehouse));
    };
    const Sale sale = sell(u"v-stock"_s, {{soda, 3}});
    runTask(state().products().loadProducts());
    const double sold = shown();
    ASSERT_EQ(sold, CheckoutShop::stockOf(db(), soda));

    runTask(state().sales().returnSaleItems(sale.uid, {{soda, 1}}));
    ASSERT_EQ(CheckoutShop::stockOf(db(), soda), sold + 1);
    EXPECT_TRUE(waitUntil([&] { return shown() == sold + 1; })) << shown();

    runTask(state().sales().cancelSale(sale.uid, u"Cobro duplicado"_s));
    ASSERT_EQ(CheckoutShop::stockOf(db(), soda), sold + 3);
    EXPECT_TRUE(waitUntil([&] { return shown() == sold + 3; })) << shown();
}

} // namespace
