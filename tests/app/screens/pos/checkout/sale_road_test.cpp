/*
 * Walks the sale road through its widgets and then checks what the database holds. Both tests fill
 * the ticket with `sell`, open the ticket sheet, charge it and wait for the receipt. One goes on
 * to take a payment against the credit sale it has just made. Sheets open and close over the event
 * loop, so each step waits for the sheet it needs before touching it. Values needed later are
 * copied out while the sheet that shows them is still open.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/models/customer_payment.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/customer_payment_sheet.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "platform/store/database.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/app/screens/pos/checkout/sale_road_helpers.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

using SaleRoadTest = SaleRoadFixture;

TEST_F(SaleRoadTest, CobrarOnTheTicketSheetSellsClosesTheSheetAndShowsTheReceipt)
{
    CartProvider &cart = harness.state().cart();
    sell(u"arroz"_s);
    sell(u"refresco"_s);
    // Read now because paying empties the cart: the receipt and the stored sale are compared with
    // this copy, not with the live total.
    const double total = cart.total();

    // Closed without paying: the ticket sheet stays, the ticket keeps its lines.
    CartModal *ticket = openTicket();
    ASSERT_TRUE(ticket);
    CheckoutModal *checkout = charge(ticket);
    ASSERT_TRUE(checkout);
    EXPECT_DOUBLE_EQ(checkout->shownTotal(), total);
    // Only the checkout goes, so the same `ticket` pointer can be charged a second time below.
    finishTopOverlay();
    ASSERT_TRUE(shown<CartModal>());
    EXPECT_TRUE(ticket->isShown());
    EXPECT_EQ(cart.items().size(), 2u);
    EXPECT_EQ(shop::saleCount(harness.db()), 0);

    // Paid in cash: one sale, the ticket sheet gone, the ticket empty, the receipt shown.
    checkout = charge(ticket);
    ASSERT_TRUE(checkout);
    // The uid has to be taken before confirming, as the checkout is gone once the receipt is up;
    // it is the key that finds the stored sale.
    const QString uid = checkout->saleUid();
    QTest::keyClicks(checkout->receivedField(), u"100"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ReceiptModal *receipt = waitForReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(waitUntil([this] { return shown<CheckoutModal>() == nullptr; }));
    EXPECT_TRUE(waitUntil([this] { return shown<CartModal>() == nullptr; }));
    EXPECT_TRUE(cart.items().empty());
    // The exact count holds only after the two waits above, since the checkout and the ticket
    // sheet may still be closing when the receipt appears.
    EXPECT_EQ(AppOverlay::openIn(&window).size(), 1);
    EXPECT_EQ(receipt->receipt().items.size(), 2u);
    EXPECT_DOUBLE_EQ(receipt->receipt().total, total);
    EXPECT_DOUBLE_EQ(receipt->receipt().amountReceived, 100);
    EXPECT_NEAR(receipt->receipt().change, 100 - total, 0.005);

    EXPECT_EQ(shop::saleCount(harness.db()), 1);
    const std::optional<Sale> sale = shop::sale(harness.db(), uid);
    ASSERT_TRUE(sale);
    EXPECT_DOUBLE_EQ(sale->total, total);
    EXPECT_EQ(sale->folio, receipt->receipt().folio);
    // `sell` ran once for this product, so one unit has left its starting stock.
    EXPECT_EQ(shop::stockOf(harness.db(), u"p-arroz"_s), shop::startStock(u"p-arroz"_s) - 1);

    // "Completado" leaves the sale screen ready for the next ticket.
    QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return window.findChildren<AppOverlay *>().isEmpty(); }));
}

TEST_F(SaleRoadTest, APaymentOnACreditSaleEndsAtItsReceipt)
{
    CartProvider &cart = harness.state().cart();
    harness.setCustomer(u"cli-carla"_s); // owes nothing, limit 5000
    sell(u"arroz"_s);
    CheckoutModal *checkout = charge(openTicket());
    ASSERT_TRUE(checkout);
    // On credit no amount is typed: confirming alone completes the sale and the total becomes the
    // customer's debt.
    checkout->setCreditSale(true);
    const QString uid = checkout->saleUid();
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ReceiptModal *receipt = waitForReceipt();
    ASSERT_TRUE(receipt);
    // The folio and the total outlive the receipt, which is closed a few lines below; the folio
    // later picks the sale to pay.
    const QString folio = receipt->receipt().folio;
    const double owed = receipt->receipt().total;
    // The payment of 20 must be a partial one: with 32.50 owed, 12.50 would remain.
    ASSERT_GT(owed, 20);
    QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return window.findChildren<AppOverlay *>().isEmpty(); }));
    EXPECT_TRUE(cart.items().empty());

    // "Recibir abono" from the quick actions: the customer, her sale, 20 in cash.
    QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
    QuickActionTile *receive = nullptr;
    // The tiles appear some time after the click, so the search is repeated until one has this
    // title; the lambda leaves it in `receive`.
    ASSERT_TRUE(waitUntil([&] {
        for (QuickActionTile *tile : window.findChildren<QuickActionTile *>()) {
            if (tile->title() == u"Recibir abono"_s)
                receive = tile;
        }
        return receive != nullptr;
    }));
    ASSERT_TRUE(receive->isEnabled());
    QTest::mouseClick(receive, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return shown<CustomerPaymentSheet>() != nullptr; }));
    CustomerPaymentSheet *sheet = shown<CustomerPaymentSheet>();
    // The customer is picked before the sale, and each choice is checked before the next step
    // builds on it.
    sheet->customerSelector()->click();
    pickRow(u"Carla Soto"_s);
    ASSERT_TRUE(sheet->customer());
    EXPECT_EQ(sheet->customer()->uid, u"cli-carla"_s);
    sheet->saleSelector()->click();
    pickRow(folio);
    ASSERT_TRUE(sheet->sale());
    EXPECT_EQ(sheet->sale()->uid, uid);
    sheet->amountField()->setText(u"20"_s);
    sheet->processButton()->click();

    receipt = waitForReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(waitUntil([this] { return shown<CustomerPaymentSheet>() == nullptr; }));
    const SaleReceipt &paid = receipt->receipt();
    EXPECT_TRUE(paid.items.empty());
    EXPECT_EQ(paid.folio, u"ABONO-"_s + folio);
    EXPECT_EQ(paid.customerName, std::optional<QString>(u"Carla Soto"_s));
    EXPECT_DOUBLE_EQ(paid.subtotal, 20);
    EXPECT_DOUBLE_EQ(paid.total, 20);
    // Received and total are both 20, hence no change.
    EXPECT_DOUBLE_EQ(paid.amountReceived, 20);
    EXPECT_DOUBLE_EQ(paid.tax, 0);
    EXPECT_DOUBLE_EQ(paid.change, 0);
    EXPECT_EQ(paid.paymentLabel, u"Efectivo"_s);
    ASSERT_TRUE(paid.note);
    // Only the fixed start of the note is compared; the amount left is checked as a number against
    // the customer's balance.
    EXPECT_TRUE(paid.note->startsWith(u"Abono a Venta #"_s + folio + u"\nSaldo restante: "_s))
        << qPrintable(*paid.note);
    EXPECT_EQ(customerPayments(harness.db()).count(), 1);
    // She began at zero, so her balance is the credit sale less this payment, within half a cent.
    EXPECT_NEAR(shop::customer(harness.db(), u"cli-carla"_s)->creditBalance, owed - 20, 0.005);
}

} // namespace
