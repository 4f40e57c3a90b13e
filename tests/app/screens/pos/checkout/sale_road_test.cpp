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
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

// The sale screen with the sheets this build installs, over the checkout tests' shop: the
// ticket sheet's "Cobrar" opens the real checkout, and its end the real receipt.
class SaleRoadTest : public ::testing::Test
{
protected:
    SaleRoadTest()
    {
        AppTransitions::setAnimationsDisabled(true);
        AppScope::install(&window, &harness.state());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new PosScreen(harness.state(), PosSheets::installed(), &window);
        layout->addWidget(screen);
        window.resize(1280, 800);
        window.show();
        runEventLoopFor(std::chrono::milliseconds(50));
    }

    ~SaleRoadTest() override
    {
        for (AppOverlay *overlay : AppOverlay::openIn(&window))
            overlay->finish();
        runEventLoopFor(std::chrono::milliseconds(20));
        AppTransitions::setAnimationsDisabled(false);
    }

    template <typename Panel> Panel *shown() const { return window.findChild<Panel *>(); }

    // Found by the search and added with Enter, as a cashier (or a scanner) does.
    void sell(const QString &text)
    {
        const std::size_t before = harness.state().cart().items().size();
        QLineEdit *search = screen->searchField();
        search->clear();
        QTest::keyClicks(search, text);
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return harness.state().cart().items().size() == before + 1; }));
    }

    CartModal *openTicket()
    {
        QAbstractButton *button = screen->cartBand()->button();
        if (!button->isVisible())
            button = screen->cartFab();
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return shown<CartModal>() != nullptr; }));
        return shown<CartModal>();
    }

    CheckoutModal *charge(CartModal *ticket)
    {
        QPushButton *charge = ticket->footer()->chargeButton();
        EXPECT_TRUE(charge->isEnabled());
        QTest::mouseClick(charge, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return shown<CheckoutModal>() != nullptr; }));
        return shown<CheckoutModal>();
    }

    ReceiptModal *waitForReceipt()
    {
        EXPECT_TRUE(waitUntil([this] { return shown<ReceiptModal>() != nullptr; }));
        return shown<ReceiptModal>();
    }

    // Finishes the overlay on top and waits until it is gone.
    void finishTopOverlay()
    {
        const QList<AppOverlay *> open = AppOverlay::openIn(&window);
        ASSERT_FALSE(open.isEmpty());
        const QPointer<AppOverlay> top = open.last();
        top->finish();
        ASSERT_TRUE(waitUntil([&] { return top.isNull(); }));
    }

    // Picks the row of the picker on top that shows `title`.
    void pickRow(const QString &title)
    {
        ASSERT_TRUE(waitUntil([this] {
            const QList<AppOverlay *> open = AppOverlay::openIn(&window);
            return !open.isEmpty() && open.last()->findChild<EntitySheetBody *>();
        }));
        auto *body = AppOverlay::openIn(&window).last()->findChild<EntitySheetBody *>();
        QAbstractButton *picked = nullptr;
        for (auto *row : body->content()->findChildren<QAbstractButton *>(u"pickRow"_s)) {
            for (const QLabel *label : row->findChildren<QLabel *>()) {
                if (label->text().contains(title))
                    picked = row;
            }
        }
        ASSERT_TRUE(picked) << qPrintable(title);
        const QPointer<EntitySheetBody> picker = body;
        picked->click();
        ASSERT_TRUE(waitUntil([&] { return picker.isNull(); }));
    }

    CheckoutHarness harness;
    QWidget window;
    PosScreen *screen = nullptr;
};

TEST_F(SaleRoadTest, CobrarOnTheTicketSheetSellsClosesTheSheetAndShowsTheReceipt)
{
    CartProvider &cart = harness.state().cart();
    sell(u"arroz"_s);
    sell(u"refresco"_s);
    const double total = cart.total();

    // Closed without paying: the ticket sheet stays, the ticket keeps its lines.
    CartModal *ticket = openTicket();
    ASSERT_TRUE(ticket);
    CheckoutModal *checkout = charge(ticket);
    ASSERT_TRUE(checkout);
    EXPECT_DOUBLE_EQ(checkout->shownTotal(), total);
    finishTopOverlay();
    ASSERT_TRUE(shown<CartModal>());
    EXPECT_TRUE(ticket->isShown());
    EXPECT_EQ(cart.items().size(), 2u);
    EXPECT_EQ(shop::saleCount(harness.db()), 0);

    // Paid in cash: one sale, the ticket sheet gone, the ticket empty, the receipt shown.
    checkout = charge(ticket);
    ASSERT_TRUE(checkout);
    const QString uid = checkout->saleUid();
    QTest::keyClicks(checkout->receivedField(), u"100"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ReceiptModal *receipt = waitForReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(waitUntil([this] { return shown<CheckoutModal>() == nullptr; }));
    EXPECT_TRUE(waitUntil([this] { return shown<CartModal>() == nullptr; }));
    EXPECT_TRUE(cart.items().empty());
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
    checkout->setCreditSale(true);
    const QString uid = checkout->saleUid();
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ReceiptModal *receipt = waitForReceipt();
    ASSERT_TRUE(receipt);
    const QString folio = receipt->receipt().folio;
    const double owed = receipt->receipt().total;
    ASSERT_GT(owed, 20);
    QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return window.findChildren<AppOverlay *>().isEmpty(); }));
    EXPECT_TRUE(cart.items().empty());

    // "Recibir abono" from the quick actions: the customer, her sale, 20 in cash.
    QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
    QuickActionTile *receive = nullptr;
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
    EXPECT_DOUBLE_EQ(paid.amountReceived, 20);
    EXPECT_DOUBLE_EQ(paid.tax, 0);
    EXPECT_DOUBLE_EQ(paid.change, 0);
    EXPECT_EQ(paid.paymentLabel, u"Efectivo"_s);
    ASSERT_TRUE(paid.note);
    EXPECT_TRUE(paid.note->startsWith(u"Abono a Venta #"_s + folio + u"\nSaldo restante: "_s))
        << qPrintable(*paid.note);
    EXPECT_EQ(customerPayments(harness.db()).count(), 1);
    EXPECT_NEAR(shop::customer(harness.db(), u"cli-carla"_s)->creditBalance, owed - 20, 0.005);
}

} // namespace
