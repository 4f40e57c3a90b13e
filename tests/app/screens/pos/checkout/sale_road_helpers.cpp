/*
 * Drives a whole sale through the real sale screen, from the search field to the receipt, for the
 * tests built on this fixture. The constructor shows the screen over the checkout harness and
 * returns once its data has loaded. The steps then follow the cashier's order, selling, opening
 * the ticket, charging and waiting for the receipt, each one waiting for its result before the
 * next can start. Sheets are found through the window's list of open overlays, whose last entry
 * counts as the top one.
 */
#include "tests/app/screens/pos/checkout/sale_road_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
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
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

SaleRoadFixture::SaleRoadFixture()
{
    AppTransitions::setAnimationsDisabled(true);
    // The scope is in place before the screen is built, so that widgets can find the state from
    // the window.
    AppScope::install(&window, &harness.state());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    screen = new PosScreen(harness.state(), PosSheets::installed(), &window);
    layout->addWidget(screen);
    window.resize(1280, 800);
    window.show();
    // Keys sent to the window reach the widget with the focus, which needs the window to be the
    // active one.
    QApplication::setActiveWindow(&window);
    AppState &state = harness.state();
    // Input typed while the providers load or the screen is blocked could be lost, so no test
    // starts before both are over.
    EXPECT_TRUE(waitUntil([&state, this] {
        return !state.products().isLoading() && !state.cash().isLoading() &&
               !state.enterprise().isLoading() && !state.auth().isLoading() && !screen->isBlocked();
    }));
}

SaleRoadFixture::~SaleRoadFixture()
{
    // Sheets left open by a test are finished here, and their deletion awaited, while the window
    // and the state they use still exist.
    for (AppOverlay *overlay : AppOverlay::openIn(&window))
        overlay->finish();
    waitUntil([this] { return window.findChildren<AppOverlay *>().isEmpty(); });
    AppTransitions::setAnimationsDisabled(false);
}

AppOverlay *SaleRoadFixture::topOverlay() const
{
    const QList<AppOverlay *> open = AppOverlay::openIn(&window);
    return open.isEmpty() ? nullptr : open.last();
}

int SaleRoadFixture::overlayCount() const
{
    return int(AppOverlay::openIn(&window).size());
}

void SaleRoadFixture::sell(const QString &text)
{
    // Counts lines, not quantities: the text must bring in a product that gets a new line, since a
    // higher quantity on an existing line would leave the count as it was and the wait would fail.
    const std::size_t before = harness.state().cart().items().size();
    QLineEdit *search = screen->searchField();
    search->clear();
    QTest::keyClicks(search, text);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return harness.state().cart().items().size() == before + 1; }));
}

CartModal *SaleRoadFixture::openTicket()
{
    // The ticket is opened from the band when its button is visible, otherwise from the floating
    // button.
    QAbstractButton *button = screen->cartBand()->button();
    if (!button->isVisible())
        button = screen->cartFab();
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return shown<CartModal>() != nullptr; }));
    return shown<CartModal>();
}

CheckoutModal *SaleRoadFixture::charge(CartModal *ticket)
{
    QPushButton *charge = ticket->footer()->chargeButton();
    EXPECT_TRUE(charge->isEnabled());
    QTest::mouseClick(charge, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return shown<CheckoutModal>() != nullptr; }));
    return shown<CheckoutModal>();
}

ReceiptModal *SaleRoadFixture::waitForReceipt()
{
    EXPECT_TRUE(waitUntil([this] { return shown<ReceiptModal>() != nullptr; }));
    return shown<ReceiptModal>();
}

void SaleRoadFixture::finishTopOverlay()
{
    // The pointer turns null when the overlay is deleted, so the wait covers its real end and not
    // just its closing.
    const QPointer<AppOverlay> top = topOverlay();
    ASSERT_TRUE(top);
    top->finish();
    ASSERT_TRUE(waitUntil([&] { return top.isNull(); }));
}

bool SaleRoadFixture::waitUntilSheet(const int count,
                                     const std::function<bool(AppOverlay *top)> &matches)
{
    // Count and top are read afresh on each try, and the match runs only when there is a top
    // overlay.
    return waitUntil([&] {
        AppOverlay *top = topOverlay();
        return overlayCount() == count && top && matches(top);
    });
}

void SaleRoadFixture::pickRow(const QString &title)
{
    ASSERT_TRUE(waitUntil([this] {
        AppOverlay *top = topOverlay();
        return top && top->findChild<EntitySheetBody *>();
    }));
    auto *body = topOverlay()->findChild<EntitySheetBody *>();
    QAbstractButton *picked = nullptr;
    // A row matches when one of its labels contains the title. The loop does not stop at the first
    // hit, so the last matching row is picked; a title should be distinct enough to fit just one.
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

void SaleRoadFixture::type(const QString &text)
{
    // Each character is sent as a Latin-1 key, so the text must stay within that set.
    for (const QChar c : text)
        QTest::keyClick(window.windowHandle(), c.toLatin1());
}

void SaleRoadFixture::press(const Qt::Key key, const Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window.windowHandle(), key, modifiers);
}

void SaleRoadFixture::scan(const QString &code)
{
    // Enter follows the code, since typeAt sends it unless told otherwise.
    typeAt(code, kScannerGapMs);
}

void SaleRoadFixture::typeAt(const QString &text, const ulong gapMs, const bool enter)
{
    timedkeys::typeAt(text, gapMs, enter);
}
