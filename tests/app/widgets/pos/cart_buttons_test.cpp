/*
 * Checks the cart buttons and the category chips by driving real widgets with simulated clicks.
 * The cart tests change a shared CartProvider and then read the visibility, height and texts of
 * the two buttons, which take their state from that cart. The pills test passes in a list and a
 * selection, and checks that taps are only reported back through the callback.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/category_pills.h"

using namespace Qt::StringLiterals;

namespace {

class CartButtonsTest : public ::testing::Test
{
protected:
    // The switch is static, so TearDown restores it. With animations off, visibility and height
    // can be checked right after a cart change.
    void SetUp() override { AppTransitions::setAnimationsDisabled(true); }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    void add(const QString &uid, const double quantity, const double price, bool bulk = false)
    {
        Product p;
        p.uid = uid;
        p.name = uid;
        ProductPresentation r;
        r.uid = uid + u"-r"_s;
        r.productUid = uid;
        r.isBulk = bulk;
        cart.addItem(p, r, price, {.quantityToAdd = quantity});
    }

    CartProvider cart;
};

TEST_F(CartButtonsTest, BothButtonsFollowTheTicket)
{
    int taps = 0;
    QWidget host;
    host.resize(400, 300);
    // The host owns both buttons. It is declared after the counter, so it is destroyed first and
    // the lambdas never outlive the reference they hold.
    auto *fab = new CartFab(
        cart, [&taps] { ++taps; }, &host);
    auto *band = new CartFloatingButton(
        cart, [&taps] { ++taps; }, &host);
    // The height of 100 is deliberate: the empty ticket must bring it down to 0 once shown.
    band->setGeometry(0, 150, 400, 100);
    host.show();
    EXPECT_FALSE(fab->isVisible());
    EXPECT_FALSE(band->wanted());
    EXPECT_EQ(band->height(), 0);

    // Half a unit of a bulk product: the badge rounds up, the count does not.
    add(u"queso"_s, 0.5, 100, true);
    EXPECT_TRUE(fab->isVisible());
    EXPECT_EQ(fab->badgeText(), u"1"_s);
    EXPECT_EQ(band->countText(), u"0.5 artículos"_s);
    // 0.5 units at 100 each give 50.
    EXPECT_EQ(band->totalText(), AppFormat::money(50));
    QTest::mouseClick(fab, Qt::LeftButton);
    QTest::mouseClick(band->button(), Qt::LeftButton);
    EXPECT_EQ(taps, 2);

    cart.clear();
    add(u"pan"_s, 1, 9);
    EXPECT_EQ(band->countText(), u"1 artículo"_s);
    EXPECT_EQ(fab->totalText(), AppFormat::money(9));

    // The screen's say hides them whatever the ticket holds.
    fab->setAllowed(false);
    band->setAllowed(false);
    EXPECT_FALSE(fab->isVisible());
    EXPECT_EQ(band->height(), 0);
    fab->setAllowed(true);
    // The ticket still holds the bread, so permission alone brings the button back.
    EXPECT_TRUE(fab->isVisible());

    cart.clear();
    EXPECT_FALSE(fab->isVisible());
    EXPECT_FALSE(band->wanted());
}

TEST_F(CartButtonsTest, WithoutATicketSheetTheyStayDisabled)
{
    // The ticket is filled first, so being disabled must come from the null callback, not from an
    // empty cart.
    add(u"pan"_s, 2, 9);
    CartFab fab(cart, nullptr);
    CartFloatingButton band(cart, nullptr);
    EXPECT_FALSE(fab.isEnabled());
    EXPECT_FALSE(band.button()->isEnabled());
}

TEST(CategoryPillsTest, EveryTapReportsItsIndexAndTheSelectionIsTheCallers)
{
    QList<int> tapped;
    CategoryPills pills([&tapped](const int index) { tapped.append(index); });
    const QStringList categories = {u"Todos"_s, u"Bebidas"_s, u"Lácteos"_s};
    pills.setInputs(categories, u"Todos"_s);
    pills.resize(400, 40);
    pills.show();
    QAbstractButton *bebidas = pills.chip(1);
    ASSERT_NE(bebidas, nullptr);
    QTest::mouseClick(bebidas, Qt::LeftButton);
    // The caller did not change the selection: the chip stays unselected.
    EXPECT_FALSE(bebidas->isChecked());
    // Tapping the chip already selected must not uncheck it, yet its index is still reported.
    QTest::mouseClick(pills.chip(0), Qt::LeftButton);
    EXPECT_TRUE(pills.chip(0)->isChecked());
    EXPECT_EQ(tapped, QList<int>({1, 0}));

    // The same list keeps its chips; only the selection moves.
    pills.setInputs(categories, u"Bebidas"_s);
    // Comparing pointers proves the chip was reused, not rebuilt.
    EXPECT_EQ(pills.chip(1), bebidas);
    EXPECT_TRUE(bebidas->isChecked());
}

} // namespace
