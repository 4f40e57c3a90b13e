#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/timed_keys.h"

class AppOverlay;
class CartModal;
class CheckoutModal;
class PosScreen;
class ReceiptModal;

// The sale screen with the sheets this build installs, over the checkout tests' shop: the
// ticket sheet's "Cobrar" opens the real checkout, and its end the real receipt.
class SaleRoadFixture : public ::testing::Test
{
protected:
    SaleRoadFixture();
    ~SaleRoadFixture() override;

    template <typename Panel> Panel *shown() const { return window.findChild<Panel *>(); }
    AppOverlay *topOverlay() const;
    int overlayCount() const;

    // Found by the search and added with Enter, as a cashier (or a scanner) does.
    void sell(const QString &text);
    CartModal *openTicket();
    CheckoutModal *charge(CartModal *ticket);
    ReceiptModal *waitForReceipt();
    // Finishes the overlay on top and waits until it is gone.
    void finishTopOverlay();
    // Waits for `count` overlays on screen, the topmost holding a `Panel`.
    template <typename Panel> Panel *waitForSheet(int count);
    bool waitUntilSheet(int count, const std::function<bool(AppOverlay *top)> &matches);
    // Picks the row of the picker on top that shows `title`.
    void pickRow(const QString &title);

    // Keys as the keyboard (or a USB scanner) types them: to the window, which hands them to
    // whatever holds its focus.
    void type(const QString &text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A scanner's burst: the digits of `code` and Enter, a few milliseconds apart.
    void scan(const QString &code);
    // `text` (and Enter) typed into whatever holds the focus, each key `gapMs` after the last
    // key typed (by this call or the one before).
    void typeAt(const QString &text, ulong gapMs, bool enter = true);
    static constexpr ulong kScannerGapMs = timedkeys::kScannerGapMs;
    static constexpr ulong kPersonGapMs = timedkeys::kPersonGapMs;
    static constexpr ulong kAtOnceMs = timedkeys::kAtOnceMs;

    CheckoutHarness harness;
    QWidget window;
    PosScreen *screen = nullptr;
};

template <typename Panel> Panel *SaleRoadFixture::waitForSheet(const int count)
{
    Panel *found = nullptr;
    const bool ok = waitUntilSheet(count, [&found](AppOverlay *top) {
        found = top->findChild<Panel *>();
        return found != nullptr;
    });
    EXPECT_TRUE(ok) << "overlays: " << overlayCount();
    return found;
}
