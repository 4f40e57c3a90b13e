/*
 * Opens the checkout and the receipt at a wide and a compact size and lets look_switch::difference
 * compare a look changed while open with one present from the start. Each case hands that function
 * a window factory, an opener and a step that stills moving parts. The openers share one shop, one
 * saved draft and one sample receipt. The texts it returns are collected and judged together at
 * the end.
 */
#include <gtest/gtest.h>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/ui/app_spinner.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/look_switch.h"

namespace {

using namespace Qt::StringLiterals;

// The checkout and the receipt, wide and compact, switched from one look to the other while
// open, look as they do when opened in that look.
TEST(CheckoutLookSwitch, TheCheckoutAndTheReceiptFollowAChangeOfLook)
{
    AppTransitions::setAnimationsDisabled(true);
    CheckoutHarness shop;
    shop.setCustomer(u"cli-carla"_s);
    shop.add(u"p-refresco"_s, 2);
    shop.add(u"p-queso"_s, 0.75);
    // Every opening finds the same inputs: a credit sale with a down payment.
    const CartCheckoutDraft draft{u"efectivo"_s, {}, true, u"100"_s, 3, 5};

    // Declared after the shop, so the tasks of the opened modals are destroyed before the state
    // they were opened with.
    std::vector<std::unique_ptr<QCoro::Task<bool>>> checkouts;
    std::vector<std::unique_ptr<QCoro::Task<void>>> receipts;
    const auto window = [&shop] {
        auto w = std::make_unique<QWidget>();
        AppScope::install(w.get(), &shop.state());
        return w;
    };
    const auto checkout = [&](QWidget *w) {
        // Saved anew for each opening, because closing a checkout writes its own inputs into the
        // cart's draft.
        shop.state().cart().saveCheckoutDraft(draft);
        checkouts.push_back(std::make_unique<QCoro::Task<bool>>(showCheckoutModal(w)));
    };
    // Filled by hand from the cart, so no sale has to be stored; the fixed folio and date keep the
    // text equal in each picture.
    SaleReceipt sample;
    sample.items = shop.state().cart().items();
    sample.subtotal = shop.state().cart().subtotal();
    sample.tax = shop.state().cart().tax();
    sample.total = shop.state().cart().total();
    sample.paymentLabel = u"efectivo"_s;
    sample.folio = u"SUC1-CAJA1-000009"_s;
    sample.date = DateTime::local(2025, 3, 10, 18, 5);
    sample.amountReceived = 300;
    sample.change = 300 - sample.total;
    const auto receipt = [&](QWidget *w) {
        receipts.push_back(std::make_unique<QCoro::Task<void>>(showReceiptModal(w, sample)));
    };
    const auto still = [](QWidget *w) {
        // A spinner caught at two different moments would count as a difference of look, so each
        // one is held at the same value.
        for (AppSpinner *spinner : w->findChildren<AppSpinner *>())
            spinner->setValue(0.75);
    };
    const QList<look_switch::Case> cases{
        {u"checkout-wide"_s, QSize(1280, 800), window, checkout, still},
        {u"checkout-compact"_s, QSize(390, 844), window, checkout, still},
        {u"receipt-wide"_s, QSize(1280, 800), window, receipt, still},
        {u"receipt-compact"_s, QSize(390, 844), window, receipt, still},
    };
    // The theme is applied to the whole application, so the window argument goes unused.
    const look_switch::Setter setLook = [](QWidget *, const bool dark) {
        AppTheme::apply(AppTheme::forDark(dark));
    };
    QStringList failures;
    for (const look_switch::Case &c : cases) {
        // Both directions are tried, light to dark and dark to light: four cases give eight
        // comparisons.
        for (const bool fromDark : {false, true}) {
            const QString failure = look_switch::difference(c, fromDark, setLook);
            if (!failure.isEmpty())
                failures << failure;
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The expectation above doesn't end the test on failure, so animations come back on for the
    // tests that follow.
    AppTransitions::setAnimationsDisabled(false);
}

} // namespace
