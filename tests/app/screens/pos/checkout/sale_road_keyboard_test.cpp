// The keyboard on the sale road: a sheet or dialog on screen takes every key, as a USB scanner
// types them (digits and Enter) as well as a cashier does.

#include <functional>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"
#include "app/widgets/pos/bulk_quantity_dialog.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "tests/app/screens/pos/checkout/sale_road_helpers.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

const QString kBurst = u"7501031311309"_s;

// Counts the keys that reach the sale screen's own widgets.
class KeysBehind final : public QObject
{
public:
    explicit KeysBehind(QWidget *page) : m_page(page) { qApp->installEventFilter(this); }
    ~KeysBehind() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            watched->isWidgetType() && m_page &&
            (watched == m_page || m_page->isAncestorOf(static_cast<QWidget *>(watched))))
            ++count;
        return false;
    }

private:
    QPointer<QWidget> m_page;
};

class SaleRoadKeyboardTest : public SaleRoadFixture
{
protected:
    // What lies behind the sheets: the search and the open ticket.
    struct Behind
    {
        QString search;
        std::size_t lines = 0;
        double total = 0;
    };
    Behind behind()
    {
        return {screen->searchField()->text(), harness.state().cart().items().size(),
                harness.state().cart().total()};
    }

    QWidget *focused() const { return QApplication::focusWidget(); }
    bool focusInside(const AppOverlay *overlay) const
    {
        return overlay && focused() && overlay->isAncestorOf(focused());
    }
};

// A burst typed while each sheet of the sale road is open reaches the sheet only: the search
// keeps its text, the ticket its lines, and no sheet stacks another behind it.
TEST_F(SaleRoadKeyboardTest, AScannerBurstDuringEachSheetChangesNothingBehindIt)
{
    sell(u"arroz"_s);
    sell(u"refresco"_s);
    screen->searchField()->setText(u"arr"_s);

    struct Case
    {
        const char *name;
        std::function<AppOverlay *()> open;
        // The sheet's own Enter may change the ticket (the scan sheet adds what it reads).
        bool ticketStays = true;
    };
    const std::vector<Case> cases = {
        {"ticket",
         [&] {
             openTicket();
             return waitForSheet<CartModal>(1) ? topOverlay() : nullptr;
         }},
        {"checkout",
         [&] {
             charge(openTicket());
             return waitForSheet<CheckoutModal>(2) ? topOverlay() : nullptr;
         }},
        {"quick actions",
         [&] {
             QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
             return waitForSheet<QuickActionTile>(1) ? topOverlay() : nullptr;
         }},
        {"held tickets",
         [&] {
             press(Qt::Key_F6);
             return waitForSheet<EntitySheetBody>(1) ? topOverlay() : nullptr;
         }},
        {"branch and register",
         [&] {
             screen->branchRegisterButton()->click();
             return waitForSheet<EntitySheetBody>(1) ? topOverlay() : nullptr;
         }},
        {"scanner",
         [&] {
             press(Qt::Key_F8);
             return waitForSheet<BarcodeScannerModal>(1) ? topOverlay() : nullptr;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppOverlay *sheet = c.open();
        ASSERT_TRUE(sheet);
        const int open = overlayCount();
        const Behind before = behind();
        KeysBehind keys(screen);
        scan(kBurst);
        QCoreApplication::processEvents();
        EXPECT_EQ(keys.count, 0) << "keys reached the sale screen";
        EXPECT_EQ(behind().search, before.search);
        if (c.ticketStays) {
            EXPECT_EQ(behind().lines, before.lines);
            EXPECT_DOUBLE_EQ(behind().total, before.total);
        }
        EXPECT_LE(overlayCount(), open);
        EXPECT_EQ(shop::saleCount(harness.db()), 0) << "a burst completed a sale";
        while (overlayCount() > 0)
            finishTopOverlay();
    }
}

// The checkout: the focus starts in the amount and Tab never walks out of it. A scanner's burst
// into the amount (its Enter a few milliseconds after the digits) never charges, however often;
// a person's Enter does, also when it is hit at once with the last digit.
TEST_F(SaleRoadKeyboardTest, TheCheckoutChargesOnAPersonsEnterAndNeverOnAScan)
{
    sell(u"arroz"_s);
    CheckoutModal *checkout = charge(openTicket());
    ASSERT_TRUE(checkout);
    AppOverlay *overlay = topOverlay();
    EXPECT_EQ(focused(), checkout->receivedField());

    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(focusInside(overlay)) << "Tab " << i + 1 << " left the checkout";
    }
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(focusInside(overlay)) << "Shift+Tab " << i + 1 << " left the checkout";
    }

    checkout->receivedField()->setFocus();
    checkout->receivedField()->clear();
    scan(u"100"_s);
    scan(u"7501031311309"_s);
    EXPECT_EQ(shop::saleCount(harness.db()), 0);
    EXPECT_EQ(shown<CheckoutModal>(), checkout);

    checkout->receivedField()->clear();
    timedkeys::typeByHandEnterAtOnce(u"100"_s);
    ASSERT_TRUE(waitForReceipt());
    EXPECT_EQ(shop::saleCount(harness.db()), 1);
    EXPECT_EQ(harness.state().cart().items().size(), 0u);
}

// However the cashier got there, one Enter by hand charges, pressed at once or after a pause:
// in the amount, after a quick amount or a method was tapped, in the last amount of a mixed
// payment. The receipt then closes on the next Enter ("Completado").
TEST_F(SaleRoadKeyboardTest, OneEnterChargesWhereverTheCashierLeftTheCheckout)
{
    const auto tile = [](CheckoutModal *checkout, const QString &key) -> QAbstractButton * {
        for (PaymentMethodButton *t : checkout->tiles()) {
            if (t->key() == key)
                return t;
        }
        return nullptr;
    };
    const struct
    {
        const char *name;
        std::function<void(CheckoutModal *)> keys;
    } cases[] = {
        {"the amount typed, Enter at once",
         [](CheckoutModal *) { timedkeys::typeByHandEnterAtOnce(u"50"_s); }},
        {"the amount typed, Enter after a pause",
         [](CheckoutModal *) { timedkeys::typeByHand(u"50"_s); }},
        {"a quick amount tapped",
         [](CheckoutModal *checkout) {
             QWidget *chip = checkout->findChildren<QuickAmountChip *>().last();
             QTest::mouseClick(chip, Qt::LeftButton);
             timedkeys::typeByHand(QString());
         }},
        {"card tapped",
         [&](CheckoutModal *checkout) {
             QTest::mouseClick(tile(checkout, u"tarjeta"_s), Qt::LeftButton);
             timedkeys::typeByHand(QString());
         }},
        {"mixed, Enter at once in the last amount",
         [](CheckoutModal *checkout) {
             QTest::mouseClick(checkout->mixedSwitch(), Qt::LeftButton);
             checkout->amountField(u"efectivo"_s)->setFocus();
             timedkeys::typeByHandEnterAtOnce(u"20"_s);   // on to card
             timedkeys::typeByHandEnterAtOnce(QString()); // on to transfer
             timedkeys::typeByHandEnterAtOnce(u"12.50"_s);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 sales = shop::saleCount(harness.db());
        sell(u"arroz"_s);
        CheckoutModal *checkout = charge(openTicket());
        ASSERT_TRUE(checkout);
        ASSERT_TRUE(timedkeys::activate(checkout));
        ASSERT_EQ(focused(), checkout->receivedField());
        c.keys(checkout);
        ReceiptModal *receipt = waitForReceipt();
        ASSERT_TRUE(receipt);
        EXPECT_EQ(shop::saleCount(harness.db()), sales + 1);
        EXPECT_DOUBLE_EQ(receipt->receipt().total, 32.50);

        const QPointer<ReceiptModal> shownReceipt = receipt;
        timedkeys::scan(u"7501031311309"_s);
        EXPECT_TRUE(shownReceipt && !AppOverlay::openIn(&window).isEmpty())
            << "a scan closed the receipt";
        timedkeys::typeByHand(QString());
        ASSERT_TRUE(waitUntil([&] { return overlayCount() == 0; }));
    }
}

// A method reached with Tab is picked by Enter, not charged with the one chosen before: cash
// typed, then Enter on "Tarjeta" picks the card, and the next Enter charges it.
TEST_F(SaleRoadKeyboardTest, EnterOnAnotherMethodPicksItBeforeCharging)
{
    sell(u"arroz"_s);
    CheckoutModal *checkout = charge(openTicket());
    ASSERT_TRUE(checkout);
    ASSERT_TRUE(timedkeys::activate(checkout));
    timedkeys::typeByHand(u"50"_s, false);
    QWidget *card = nullptr;
    for (PaymentMethodButton *t : checkout->tiles()) {
        if (t->key() == u"tarjeta"_s)
            card = t;
    }
    ASSERT_TRUE(card);
    card->setFocus(Qt::TabFocusReason);
    timedkeys::typeByHand(QString());
    EXPECT_EQ(shop::saleCount(harness.db()), 0);
    ASSERT_EQ(shown<CheckoutModal>(), checkout);
    EXPECT_EQ(checkout->selectedMethodKey(), u"tarjeta"_s);
    timedkeys::typeByHand(QString());
    ReceiptModal *receipt = waitForReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->receipt().paymentLabel, u"Tarjeta"_s);
    EXPECT_DOUBLE_EQ(receipt->receipt().change, 0);
}

// "Cobrar" focused and Enter pressed charges, whatever the timing.
TEST_F(SaleRoadKeyboardTest, EnterOnTheFocusedChargeButtonCharges)
{
    sell(u"arroz"_s);
    CheckoutModal *checkout = charge(openTicket());
    ASSERT_TRUE(checkout);
    checkout->receivedField()->setText(u"100"_s);
    checkout->confirmButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForReceipt());
    EXPECT_EQ(shop::saleCount(harness.db()), 1);
}

// A refusal speaks of the payment it judged: choosing another method, or typing another amount,
// takes its message away, so "Listo" never stands beside a red error.
TEST_F(SaleRoadKeyboardTest, ARefusalIsClearedByAnotherMethodOrAmount)
{
    sell(u"arroz"_s);
    CheckoutModal *checkout = charge(openTicket());
    ASSERT_TRUE(checkout);
    checkout->receivedField()->setText(u"1"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return checkout->error().has_value(); }));
    EXPECT_EQ(shop::saleCount(harness.db()), 0);

    PaymentMethodButton *transfer = nullptr;
    for (PaymentMethodButton *tile : checkout->tiles()) {
        if (tile->key() == u"transferencia"_s)
            transfer = tile;
    }
    ASSERT_TRUE(transfer);
    QTest::mouseClick(transfer, Qt::LeftButton);
    EXPECT_EQ(checkout->selectedMethodKey(), u"transferencia"_s);
    EXPECT_FALSE(checkout->error().has_value());
    EXPECT_EQ(checkout->pendingRow()->label(), u"Listo"_s);
    EXPECT_EQ(checkout->findChild<AppAlert *>(), nullptr);

    // Back to cash, refused again, then the amount typed anew.
    for (PaymentMethodButton *tile : checkout->tiles()) {
        if (tile->key() == u"efectivo"_s)
            QTest::mouseClick(tile, Qt::LeftButton);
    }
    checkout->receivedField()->setText(u"1"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return checkout->error().has_value(); }));
    checkout->receivedField()->setFocus();
    QTest::keyClick(checkout->receivedField(), Qt::Key_0);
    EXPECT_FALSE(checkout->error().has_value());
}

// F9 opens one ticket sheet: not a second while it is open, nor after the checkout over it was
// closed with its X.
TEST_F(SaleRoadKeyboardTest, F9NeverStacksASecondTicketSheet)
{
    sell(u"arroz"_s);
    press(Qt::Key_F9);
    ASSERT_TRUE(waitForSheet<CartModal>(1));
    press(Qt::Key_F9);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlayCount(), 1);

    CheckoutModal *checkout = charge(shown<CartModal>());
    ASSERT_TRUE(checkout);
    const QPointer<AppOverlay> top = topOverlay();
    QTest::mouseClick(checkout->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top.isNull(); }));
    EXPECT_TRUE(focusInside(topOverlay())) << "the keyboard goes back to the ticket sheet";
    press(Qt::Key_F9);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlayCount(), 1);

    // Escape closes the ticket sheet; the search has the keyboard again, F9 opens it anew.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return overlayCount() == 0; }));
    EXPECT_EQ(focused(), screen->searchField());
    press(Qt::Key_F9);
    EXPECT_TRUE(waitForSheet<CartModal>(1));
}

// The bulk quantity and the hold label open on their field; Enter runs their main action, and
// the keys typed there stay there.
TEST_F(SaleRoadKeyboardTest, DialogsOpenOnTheirFieldAndEnterRunsTheirAction)
{
    QLineEdit *search = screen->searchField();
    search->setFocus();
    QTest::keyClicks(search, u"queso"_s);
    QTest::keyClick(search, Qt::Key_Return);
    BulkQuantityDialog *bulk = waitForSheet<BulkQuantityDialog>(1);
    ASSERT_TRUE(bulk);
    ASSERT_TRUE(waitUntil([&] { return focused() == bulk->weightField(); }));
    type(u"0.5"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return harness.state().cart().items().size() == 1; }));
    EXPECT_DOUBLE_EQ(harness.state().cart().items().front().quantity, 0.5);
    EXPECT_EQ(search->text(), u"queso"_s) << "the weight went to the dialog only";

    CartModal *ticket = openTicket();
    ASSERT_TRUE(ticket);
    QTest::mouseClick(ticket->holdButton(), Qt::LeftButton);
    AppConfirmDialog *hold = waitForSheet<AppConfirmDialog>(2);
    ASSERT_TRUE(hold);
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<QLineEdit *>(focused()) && hold->isAncestorOf(focused()); }));
    type(u"Mesa 4"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return harness.state().cart().items().empty(); }));
    ASSERT_EQ(harness.state().suspendedSales().entries().size(), 1u);
    EXPECT_EQ(harness.state().suspendedSales().entries().front().label, u"Mesa 4"_s);
}

} // namespace
