// The first minute of a shop on a fresh device, through the screens only: the business's taxes,
// categories and units are there after the first synchronisation, with no "Sincronizar ahora".

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/products/product_form_modal.h"
#include "app/screens/products/products_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/form_page.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// Looks for an entry whose text equals the label exactly, and gives -1 when there is none, so a
// caller has to check for 0 or more before using the result as an index.
int optionIndex(const AppSelect *select, const QString &label)
{
    return select->comboBox()->findText(label);
}

// Runs as one story on one device, each part leaning on the one before: the first pull fills the
// catalogues, the editor offers them, and the same taxes then price a sale. The number of
// catalogue requests is noted early and compared at the very end, which is what proves that no
// later step fetched them again.
TEST(FirstMinute, AFreshDeviceHasTheBusinessCatalogsAndTaxesWithoutAManualSync)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    AppState &state = *root.state();
    // The first synchronisation, started by the login; nothing else is asked for.
    ASSERT_TRUE(waitUntil([&] {
        return state.hasSync() && !state.sync().sincronizando() && state.sync().ultimaSync() &&
               state.products().products().size() > 40;
    }));
    // Taken only once the first synchronisation has settled, so its own requests belong to the
    // baseline.
    const int syncsRun = road.server.count("GET", u"/api/inventario/catalogos/"_s);

    EnterpriseProvider &enterprise = state.enterprise();
    EXPECT_FALSE(enterprise.categories().empty());
    EXPECT_FALSE(enterprise.units().empty());
    bool iva16 = false;
    for (const Tax &tax : enterprise.taxes())
        iva16 = iva16 || tax.uid == u"iva-16"_s;
    EXPECT_TRUE(iva16) << "the taxes of the first pull";

    // A new product with one of the business's categories and units, from the editor.
    AppNav::go(root.pageStack()->currentPage(), u"/products"_s);
    // The lookup is repeated inside the wait because the page may not exist or be visible yet just
    // after the navigation; the last pointer found is the one used afterwards.
    ProductsScreen *products = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        products = root.findChild<ProductsScreen *>();
        return products && products->isVisible();
    }));
    ProductFormModal *form = products->_openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    const QString category = enterprise.categories().front().name;
    const int categoryAt = optionIndex(form->categorySelect(), category);
    ASSERT_GE(categoryAt, 0) << "the editor offers the categories";
    form->categorySelect()->comboBox()->setCurrentIndex(categoryAt);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand to make the editor see a real pick.
    emit form->categorySelect()->comboBox()->activated(categoryAt);
    // A copy, so the later comparison with the saved product does not depend on the provider's
    // list staying as it is.
    const EnterpriseUnit unit = enterprise.units().front();
    // Matches on the start of the text, so an entry that goes on after the unit's name is still
    // found.
    const int unitAt = form->unitSelect()->comboBox()->findText(unit.name, Qt::MatchStartsWith);
    ASSERT_GE(unitAt, 0) << "the editor offers the units";
    form->unitSelect()->comboBox()->setCurrentIndex(unitAt);
    emit form->unitSelect()->comboBox()->activated(unitAt);
    QTest::keyClicks(form->nameEdit(), u"Galletas de avena"_s);
    const QPointer<FormPage> page = form->page();
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        for (const Product &p : state.products().products()) {
            if (p.name == u"Galletas de avena"_s)
                return true;
        }
        return false;
    }));
    // The wait above has proved that such a product exists, so these checks do run. The category
    // is kept by its name, the unit by its key.
    for (const Product &p : state.products().products()) {
        if (p.name == u"Galletas de avena"_s) {
            EXPECT_EQ(p.category, category);
            EXPECT_EQ(p.kind->unitKey, unit.key);
        }
    }

    // A 16 % product on the ticket: its tax is on the receipt (prices here include it).
    const QString soda = u"prod-refresco-cola-600"_s;
    ProductCatalogue &catalogue = ProductCatalogue::of(state.products());
    // Empties the cart first, so each call leaves one line, and builds the pricing anew, so a
    // setting changed between two calls counts in the second.
    const auto sell = [&] {
        state.cart().clear();
        const PosPricing pricing(PricingSettings::from(enterprise, state.branches()),
                                 state.promotions(), catalogue);
        pricing.addProductToCart(state.cart(), *catalogue.productByUid(soda),
                                 *catalogue.defaultPresentationFor(soda), 1);
    };
    sell();
    ASSERT_TRUE(enterprise.pricesIncludeTax());
    const std::vector<TaxBreakdownEntry> receiptTaxes = CheckoutRules::_buildTaxBreakdown(
        enterprise.pricesIncludeTax(), state.cart().items(), state.products().products(),
        enterprise.taxes());
    // One product on the ticket with one tax gives a single row.
    ASSERT_EQ(receiptTaxes.size(), 1u) << "the receipt's IVA row";
    EXPECT_TRUE(receiptTaxes.front().label.contains(u"16"_s));
    EXPECT_GT(receiptTaxes.front().amount, 0);

    // In a shop whose prices exclude tax the ticket's "Impuestos" counts it too.
    road.fixture.preferences->setBool(EnterpriseProvider::kPricesIncludeTaxKey, false);
    // The preference is written behind the provider's back, so it must be reloaded, and the soda
    // sold again, before the line carries the new rule.
    enterprise.reload();
    sell();
    const CartItem &line = state.cart().items().front();
    ASSERT_GT(line.productPrice.value_or(0), 0);
    // Both amounts are per unit: a price of 10.00 would need a tax of 1.60. A missing tax counts
    // as 0 and fails the check, and the assertion above keeps the divisor over zero.
    EXPECT_NEAR(line.taxAmount.value_or(0) / line.productPrice.value_or(1), 0.16, 0.001);
    EXPECT_GT(state.cart().tax(), 0);
    EXPECT_EQ(road.server.count("GET", u"/api/inventario/catalogos/"_s), syncsRun)
        << "no synchronisation was needed";
    state.cart().clear();
}

} // namespace
