/*
 * Follows a contract from its page to the till and looks at what the sale screen does with it.
 * Both tests plant a reserved contract with nothing charged, open it, click its pending button and
 * wait for a PosScreen whose cart holds 560. One goes on through cart, checkout and receipt and
 * then back, checking widgets and pixels for anything of the till left over the contract. The
 * other stops at the cart sheet and tries its discount button.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/routes/my_app.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "tests/app/screens/rentals/rental_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace rentalscreens;

namespace {

class RentalTillReturnTest : public RentalScreenTest
{};

// The visible widgets of the window that belong to the sale screen or its sheets.
QStringList visibleTill(QWidget *window)
{
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        // The walk starts at the widget itself and climbs its parents, so a label deep inside a
        // sheet counts as the till's while the contract page's own widgets do not.
        for (QWidget *up = w; up; up = up->parentWidget()) {
            if (qobject_cast<PosScreen *>(up) || qobject_cast<CartModal *>(up) ||
                qobject_cast<CheckoutModal *>(up) || qobject_cast<ReceiptModal *>(up)) {
                out.append(QString::fromLatin1(w->metaObject()->className()) + u' ' +
                           w->objectName());
                // One matching ancestor is enough; without the break a widget under both a sheet
                // and the sale screen would be listed twice.
                break;
            }
        }
    }
    return out;
}

} // namespace

// The contract → "Cobrar" → the till → the sale completed → "Volver": the contract page is the
// page shown again, whole, with nothing of the till left over it, on screen as in a grab.
TEST_F(RentalTillReturnTest, BackFromTheTillShowsTheContractWhole)
{
    startShop();
    // Page transitions run for real in this test, so the waits around each change of page also
    // check transitionRunning().
    AppTransitions::setAnimationsDisabled(false);
    const QString uid = putContract(u"reservada"_s, 500, false, 2, false);
    RentalFormScreen *screen = openForm(uid);
    ASSERT_NE(screen, nullptr);
    // The contract view and its button come only with the loaded contract, so each pointer is
    // checked before it is used; a click on a button still disabled would be lost.
    ASSERT_TRUE(waitUntil([&] {
        return screen->contract() && !screen->form().cargando() &&
               screen->contract()->pendingButton() &&
               screen->contract()->pendingButton()->isEnabled() &&
               !root->pageStack()->transitionRunning();
    }));
    QTest::mouseClick(screen->contract()->pendingButton(), Qt::LeftButton);

    PosScreen *pos = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looked up again on every pass, because the sale screen comes into being only some
            // time after the click.
            pos = root->findChild<PosScreen *>();
            return pos && pos->isVisible() && !pos->isBlocked() &&
                   !root->pageStack()->transitionRunning();
        },
        10s));
    CartProvider &cart = state().cart();
    // 2 chairs at 15.00 for 2 days make 60, and the uncharged deposit adds 500.
    ASSERT_EQ(cart.total(), 560);
    QAbstractButton *ticket = pos->cartBand()->button();
    // The cart opens from the band or from the floating button, whichever of them is showing at
    // this window size.
    if (!ticket->isVisible())
        ticket = pos->cartFab();
    QTest::mouseClick(ticket, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<CartModal *>() != nullptr; }));
    QTest::mouseClick(root->findChild<CartModal *>()->footer()->chargeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<CheckoutModal *>() != nullptr; }));
    auto *checkout = root->findChild<CheckoutModal *>();
    // The amount typed is exactly the total, so the sale is covered with nothing over.
    QTest::keyClicks(checkout->receivedField(), u"560"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ReceiptModal *receipt = nullptr;
    // The assignment inside the condition is intended: the wait ends as soon as the pointer is not
    // null and leaves the receipt in it.
    ASSERT_TRUE(waitUntil([&] { return (receipt = root->findChild<ReceiptModal *>()); }, 10s));
    QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
    // The sheets have to be gone before the back button is clicked, or the click would be made
    // with an overlay still open.
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(root.get()).isEmpty(); }));

    auto *scaffold = pos->findChild<AppScaffold *>();
    ASSERT_TRUE(scaffold && scaffold->backButton());
    QTest::mouseClick(qobject_cast<QAbstractButton *>(scaffold->backButton()), Qt::LeftButton);
    // The sale screen must be destroyed and not just hidden, so `pos` and `scaffold` may not be
    // used after this wait. The contract must also have finished loading again.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !root->findChild<PosScreen *>() && !root->pageStack()->transitionRunning() &&
                   screen->contract() && !screen->form().cargando();
        },
        10s));
    // Whatever the return started has run, its paints included.
    settleEvents();

    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->contract()->isVisible());
    EXPECT_TRUE(visibleTill(root.get()).isEmpty())
        << visibleTill(root.get()).join(u", "_s).toStdString();
    // What the window shows on screen is what it draws now: once the paints it asked for are
    // done, however long a loaded machine takes to get to them.
    int differing = 0;
    // grab() has the widgets painted anew while grabWindow() reads what is on the screen, so a
    // stale area shows up as a difference. Both become RGB32 so that pixels compare in one format.
    const bool shownAsDrawn = waitUntil([&] {
        const QImage drawn = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = root->screen()
                                 ->grabWindow(root->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        if (drawn.size() != shown.size())
            return false;
        // Reset on each pass, so that the failure message gives the count of the last comparison
        // and not a sum.
        differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != shown.pixel(x, y);
        // Fewer than one pixel in a hundred may differ: a window of 400 x 800 has 320000 pixels,
        // so 3199 pass and 3200 do not.
        return differing < drawn.width() * drawn.height() / 100;
    });
    EXPECT_TRUE(shownAsDrawn) << differing << " pixels differ";
}

// A contract's ticket at the till takes no discount: the server charges a contract line by line,
// so 10 % off its 560 (2 days of 2 chairs at 15, and 500 of deposit) would leave the deposit
// unpaid, to be charged again in full.
TEST_F(RentalTillReturnTest, AContractsTicketTakesNoDiscount)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 500, false, 2, false);
    RentalFormScreen *screen = openForm(uid);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return screen->contract() && !screen->form().cargando() &&
               screen->contract()->pendingButton() &&
               screen->contract()->pendingButton()->isEnabled();
    }));
    QTest::mouseClick(screen->contract()->pendingButton(), Qt::LeftButton);
    PosScreen *pos = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            pos = root->findChild<PosScreen *>();
            return pos && pos->isVisible() && !pos->isBlocked();
        },
        10s));
    ASSERT_EQ(state().cart().total(), 560);
    QAbstractButton *ticket = pos->cartBand()->button();
    if (!ticket->isVisible())
        ticket = pos->cartFab();
    QTest::mouseClick(ticket, Qt::LeftButton);
    CartModal *modal = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (modal = root->findChild<CartModal *>()); }));
    QAbstractButton *discount = nullptr;
    // Found by its object name, and waited for because the sheet may exist before its button does.
    ASSERT_TRUE(waitUntil(
        [&] { return (discount = modal->findChild<QAbstractButton *>(u"applyDiscount"_s)); }));
    EXPECT_FALSE(discount->isEnabled());
    // The click on the disabled button is made anyway: the cart sheet must remain the one open
    // overlay, with no discount dialog over it, and the total must stay at 560.
    QTest::mouseClick(discount, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(AppOverlay::openIn(root.get()).size(), 1);
    EXPECT_EQ(state().cart().total(), 560);
}
