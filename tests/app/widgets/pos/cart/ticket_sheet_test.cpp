/*
 * Runs the ticket sheet and what opens from it: discount, customer search, rewards, hold, quote
 * and prescription. Each test fills the store and preferences of a PosFixture, starts it, puts
 * lines in its cart and opens the sheet over the host widget. It then clicks as a cashier would,
 * lets pending work run with settle(), and checks the cart, the providers, the stored records and
 * the texts on screen. Stored data has to be there before start(). After a redraw, tiles, links
 * and alerts are looked up again, because the sheet rebuilds them from the cart.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/models/customer_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/providers/pos/sale_completion.h"
#include "app/providers/quote_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/customers/customer_form_modal.h"
#include "app/widgets/pos/cart/cart_confirmations.h"
#include "app/widgets/pos/cart/cart_customer.h"
#include "app/widgets/pos/cart/cart_discount_dialog.h"
#include "app/widgets/pos/cart/cart_item_tile.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_suspend_quote.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/pos/prescription_form.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/widgets/pos/pos_test_helpers.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"

namespace {

using namespace Qt::StringLiterals;

// Holds helpers but no shop: tests make their own PosFixture, because the kind of business,
// promotions and records must be set before it starts. Animations are off during a test, so that
// sheets open and close without a wait, and on again afterwards for whatever runs next.
class TicketSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { AppTransitions::setAnimationsDisabled(true); }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    // Opens the ticket sheet over the host and answers it drawn.
    CartModal *open(PosFixture &pos, CartModalHooks hooks = {})
    {
        showCartModal(pos.host(), std::move(hooks));
        settle();
        // EXPECT notes a failure but lets the function go on, so a caller can get null and has to
        // check the pointer itself.
        CartModal *modal = topPanel<CartModal>(pos.host());
        EXPECT_TRUE(modal);
        return modal;
    }
    // Starts the shop once its `customers` are stored and opens the ticket's customer search;
    // null when it did not open.
    CustomerSearchSheet *openCustomerSearch(PosFixture &pos, const std::size_t customers)
    {
        pos.start();
        // The customers arrive some time after the start. The fixture brings one of its own, so
        // `customers` is the number a test stored plus one.
        if (!waitUntil([&] { return pos.state().customers().customers().size() == customers; }))
            return nullptr;
        CartModal *modal = open(pos);
        if (!modal)
            return nullptr;
        modal->body()->findChild<QAbstractButton *>(u"customerBox"_s)->click();
        settle();
        // Null too when something else is on top.
        return topPanel<CustomerSearchSheet>(pos.host());
    }
    // Redraws what the ticket's changes scheduled.
    static void redraw(CartModal *modal)
    {
        // Pending work first, then the forced rebuild, so that the new widgets show the latest
        // cart. Fetch tiles and links again after this call.
        settle();
        modal->rebuildNow();
    }
    // Null when the footer does not show that link: "applyDiscount" gives way to "removeDiscount"
    // while the ticket has a discount.
    static CartLink *link(CartModal *modal, const QString &name)
    {
        return modal->footer()->findChild<CartLink *>(name);
    }
    static QString footerTexts(CartModal *modal) { return visibleTexts(modal->footer()); }
};

// A ticket holding nothing but a gift has a line to show and nothing to sell; the second half
// turns the same sheet into the charge of an online order.
TEST_F(TicketSheetTest, GiftOnlyTicketDisablesEveryActionAndAnOnlineOrderHidesTheLayaway)
{
    PosFixture pos;
    pos.start();
    CartItem gift;
    gift.productId = u"cafe"_s;
    gift.presentationId = u"cafe-pz"_s;
    gift.productName = u"Café molido (Regalo)"_s;
    gift.productPrice = 0.0;
    gift.isPromoGift = true;
    // Put in by hand, without a promotion or a bought product behind it, which leaves the gift as
    // the sole line.
    pos.cart().replacePromoGifts({gift});
    int checkouts = 0;
    CartModalHooks hooks;
    hooks.openCheckout = [&checkouts](QWidget *, AppState &,
                                      std::function<void()>) -> QCoro::Task<void> {
        ++checkouts;
        co_return;
    };
    CartModal *modal = open(pos, hooks);
    ASSERT_TRUE(modal);
    // The heading counts what is sold, so the gift gives 0 although it has a tile.
    EXPECT_EQ(modal->productsHeading(), u"Productos (0)"_s);
    ASSERT_EQ(modal->tiles().size(), 1u);
    EXPECT_EQ(modal->tiles()[0]->giftBadgeText(), u"Regalo x1"_s);
    // A gift follows from the promotion, so its tile has no stepper to change it.
    EXPECT_EQ(modal->tiles()[0]->minusButton(), nullptr);
    // Asked relative to the sheet, so the answer does not depend on the state of the window around
    // it. The layaway is shown here but disabled, while for the online order below it is hidden.
    EXPECT_TRUE(modal->layawayButton()->isVisibleTo(modal));
    for (QWidget *action :
         {static_cast<QWidget *>(modal->layawayButton()),
          static_cast<QWidget *>(modal->holdButton()), static_cast<QWidget *>(modal->clearButton()),
          static_cast<QWidget *>(link(modal, u"applyDiscount"_s)),
          static_cast<QWidget *>(modal->footer()->quoteButton()),
          static_cast<QWidget *>(modal->footer()->chargeButton())})
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());

    // Charging an online order: its alert, and no layaway.
    pos.cart().cargarPedidoEnLinea(u"Luis"_s, std::nullopt, 7, {}, u"ped-7"_s);
    // The order is loaded without lines; the coffee gives the ticket something to charge.
    pos.add(u"cafe"_s);
    redraw(modal);
    const QString texts = visibleTexts(modal->body());
    EXPECT_TRUE(texts.contains(u"Cobro del pedido en línea #7 · Luis"_s)) << qPrintable(texts);
    EXPECT_TRUE(
        texts.contains(u"Precios y envío del pedido. Al cobrar, el pedido queda pagado."_s));
    EXPECT_FALSE(modal->layawayButton()->isVisibleTo(modal));
    // The same button that was off for the gift is on again now that there is a line to sell.
    EXPECT_TRUE(modal->footer()->chargeButton()->isEnabled());
    // An online order cannot be held.
    modal->holdButton()->click();
    // The refusal comes as a passing message, with no label dialog opened before it.
    EXPECT_EQ(snackText(pos.host()),
              u"Este pedido ya está guardado en Pedidos en línea. Vacía el ticket y retómalo desde "
              u"ahí."_s);
    // The coffee alone: the refused hold did not empty the ticket, and the gift placed by hand is
    // gone.
    EXPECT_EQ(pos.cart().items().size(), 1u);
}

// A car park's exit charged at the till is not held: paid later, apart from its exit, the car
// would be charged again when it leaves.
TEST_F(TicketSheetTest, ACarParksExitIsNotHeld)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s);
    // Ties the ticket to an exit by an id and a plate; the plate is what the refusal shows to the
    // cashier.
    pos.cart().setParkingExit(ParkingExitLink{u"tk-1"_s, u"JKL-482-B"_s});
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    modal->holdButton()->click();
    EXPECT_EQ(snackText(pos.host()),
              u"Este ticket cobra la salida de JKL-482-B. Cóbralo o vacíalo: una salida no se "
              u"suspende."_s);
    EXPECT_EQ(pos.cart().items().size(), 1u);
    // Neither emptied nor stored: the refusal comes before anything is written.
    EXPECT_TRUE(pos.state().suspendedSales().entries().empty());
}

TEST_F(TicketSheetTest, LineTilesShowAmountsPicturesAndNoDownloadForEmojis)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s, 2);
    pos.add(u"azucar"_s, 0.5);
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    // Quantities are summed across units: 2 pieces and half a kilo give 2.5.
    EXPECT_EQ(modal->productsHeading(), u"Productos (2.5)"_s);
    const std::vector<CartItemTile *> tiles = modal->tiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->nameText(), u"Café molido"_s);
    // Line amount first, then the unit price: 2 × 120 = 240.
    EXPECT_EQ(tiles[0]->amountsText(), u"$240.00  ·  $120.00 c/u"_s);
    EXPECT_FALSE(tiles[0]->showsProductIcon());
    // An emoji beyond U+1F4FF stands for itself: the product icon, and nothing fetched.
    EXPECT_TRUE(tiles[1]->showsProductIcon());
    // The single request is for the picture of the coffee.
    EXPECT_EQ(modal->images().requestsStarted(), 1);
}

// Types into the discount dialog and follows the value to the cart and the footer, with a subtotal
// of 240 that makes the limits easy to see.
TEST_F(TicketSheetTest, DiscountDialogReadsWhatIsTypedForEachKind)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s, 2); // subtotal 240
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    // The row repeats what was typed while the discount is held to the subtotal: 150 % and $999
    // both take off 240. 12.5 % of 240 is 30 and 10 % is 24. A decimal comma is read like a point,
    // so "12,50" is 12.5. An empty text applies no discount and brings "Aplicar" back.
    const struct
    {
        CartDiscountType type;
        QString typed;
        QString row;     // the footer's discount row, empty when "Aplicar" shows again
        double discount; // what the ticket subtracts
    } cases[] = {
        {CartDiscountType::percent, u"150"_s, u"Descuento 150 %"_s, 240},
        {CartDiscountType::percent, u"12.5"_s, u"Descuento 12.50 %"_s, 30},
        {CartDiscountType::percent, u"10"_s, u"Descuento 10 %"_s, 24},
        {CartDiscountType::fixed, u"12,50"_s, u"Descuento $12.50"_s, 12.5},
        {CartDiscountType::fixed, u"999"_s, u"Descuento $999.00"_s, 240},
        {CartDiscountType::percent, QString(), QString(), 0},
    };
    for (const auto &c : cases) {
        // The link that opens the dialog is shown while there is no discount, so the one left by
        // the case before has to go first.
        pos.cart().clearDiscount();
        redraw(modal);
        ASSERT_TRUE(link(modal, u"applyDiscount"_s));
        link(modal, u"applyDiscount"_s)->click();
        settle();
        auto *dialog = topPanel<CartDiscountDialog>(pos.host());
        ASSERT_TRUE(dialog);
        dialog->setType(c.type);
        dialog->valueField()->setText(c.typed);
        dialog->applyButton()->click();
        redraw(modal);
        SCOPED_TRACE(qPrintable(c.typed));
        EXPECT_EQ(pos.cart().discount(), c.discount);
        // An empty text must leave no value behind, not a discount of zero that still has its row.
        if (c.row.isEmpty()) {
            EXPECT_EQ(pos.cart().discountValue(), 0);
            EXPECT_TRUE(link(modal, u"applyDiscount"_s)->isEnabled());
        } else {
            EXPECT_TRUE(footerTexts(modal).contains(c.row)) << qPrintable(footerTexts(modal));
            // The amount is led by the minus sign U+2212, not by a hyphen; a search for "-" would
            // not find it.
            EXPECT_TRUE(footerTexts(modal).contains(u"\u2212"_s + AppFormat::money(c.discount)));
        }
    }

    // Changing the kind keeps the text and applies it as money; the dialog starts from the
    // ticket's discount.
    link(modal, u"applyDiscount"_s)->click();
    settle();
    auto *dialog = topPanel<CartDiscountDialog>(pos.host());
    // The last case above left the kind at percent, and the new dialog takes it from there.
    EXPECT_EQ(dialog->valueLabel(), u"Porcentaje"_s);
    dialog->valueField()->setText(u"30"_s);
    // Setting the index from code does not emit activated(), which Qt sends for a choice made by
    // the user, so the signal is sent by hand.
    dialog->typeSelect()->comboBox()->setCurrentIndex(1);
    emit dialog->typeSelect()->comboBox()->activated(1);
    EXPECT_EQ(dialog->valueLabel(), u"Monto"_s);
    EXPECT_EQ(dialog->valueField()->text(), u"30"_s);
    dialog->applyButton()->click();
    redraw(modal);
    EXPECT_EQ(pos.cart().discountType(), CartDiscountType::fixed);
    // 30 as money takes off 30; as a percentage of 240 it would have been 72.
    EXPECT_EQ(pos.cart().discount(), 30);
    link(modal, u"removeDiscount"_s)->click();
    redraw(modal);
    EXPECT_EQ(pos.cart().discount(), 0);
}

// The dialog by the keyboard, as a cashier uses it: Enter applies and closes, and presses nothing
// on the ticket sheet behind it; Esc and "Cancelar" leave the ticket exactly as it was before the
// dialog opened, whatever was typed.
TEST_F(TicketSheetTest, DiscountDialogAppliesOnEnterAndLeavesNoTraceWhenCancelled)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s, 2); // subtotal 240
    // Customer and reward are there so that the snapshot comparison further down also covers them.
    pos.cart().setCustomer(*pos.state().customers().getCustomerByUid(u"cli-1"_s));
    pos.cart().applyLoyaltyReward(u"Descuento por puntos"_s, 100, 50);
    // QApplication::focusWidget() has an answer while a window of the application is active, and
    // the keys below are sent to that widget.
    QApplication::setActiveWindow(pos.host()->window());
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    // Keys go to whatever has the focus and not to a named widget, so a key that lands on the
    // sheet behind shows up as a failure.
    const auto typed = [](const QString &text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    const auto pressed = [](const Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
    };
    // Opened as the cashier does: a click on "Aplicar", which then holds the sheet's focus.
    const auto openDialog = [&]() -> CartDiscountDialog * {
        redraw(modal);
        CartLink *apply = link(modal, u"applyDiscount"_s);
        // The footer shows no such link while a discount stands; the caller asserts on the
        // pointer.
        if (!apply)
            return nullptr;
        // A mouse click and not click(), so that the press goes through the focus handling a real
        // one gets.
        QTest::mouseClick(apply, Qt::LeftButton);
        settle();
        return topPanel<CartDiscountDialog>(pos.host());
    };

    CartDiscountDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    // The value takes the keys at once: the cashier types the discount and Enter.
    EXPECT_EQ(QApplication::focusWidget(), dialog->valueField());
    typed(u"7"_s);
    pressed(Qt::Key_Return);
    EXPECT_FALSE(topPanel<CartDiscountDialog>(pos.host())) << "Enter left a dialog open";
    // "Aplicar" had the focus before the dialog opened. If the same Enter reached it, a second
    // dialog would now be on top instead of the sheet.
    EXPECT_EQ(topPanel<CartModal>(pos.host()), modal);
    EXPECT_EQ(pos.cart().discountType(), CartDiscountType::percent);
    EXPECT_EQ(pos.cart().discountValue(), 7);

    // Both ways out, both kinds, and a start with and without a discount; the last two also switch
    // the kind, which must not reach the ticket.
    const struct
    {
        const char *name;
        std::optional<std::pair<CartDiscountType, double>> before; // the ticket's discount
        CartDiscountType kind;                                     // chosen in the dialog
        QString text;
        bool byEsc;
    } cases[] = {
        {"percent, Esc", std::nullopt, CartDiscountType::percent, u"7"_s, true},
        {"amount, Cancelar", std::nullopt, CartDiscountType::fixed, u"12,50"_s, false},
        {"amount over a percent, Esc", std::pair{CartDiscountType::percent, 10.0},
         CartDiscountType::fixed, u"99"_s, true},
        {"percent over an amount, Cancelar", std::pair{CartDiscountType::fixed, 30.0},
         CartDiscountType::percent, u"50"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the 7 % of the first part, or the discount the previous case started with.
        pos.cart().clearDiscount();
        if (c.before)
            pos.cart().setDiscount(c.before->first, c.before->second);
        redraw(modal);
        // Taken after the redraw and before the dialog opens, so any difference later on comes
        // from the dialog.
        const CartSnapshot before = pos.cart().toSnapshot();
        const double total = pos.cart().total();
        if (c.before) {
            // The footer offers "Quitar" then; the dialog opens over the discount as it stands.
            auto opened = _openDiscountDialog(modal, pos.cart());
            settle();
            dialog = topPanel<CartDiscountDialog>(pos.host());
        } else {
            dialog = openDialog();
        }
        ASSERT_TRUE(dialog);
        dialog->setType(c.kind);
        dialog->valueField()->setFocus();
        // The field may be filled from the present discount; selecting its text makes the typed
        // one replace it, not join it.
        dialog->valueField()->selectAll();
        typed(c.text);
        if (c.byEsc)
            pressed(Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(topPanel<CartDiscountDialog>(pos.host()));
        EXPECT_EQ(topPanel<CartModal>(pos.host()), modal);
        // The whole snapshot is compared, so a dialog that wrote to the cart while typing and
        // restored part of it would be caught.
        EXPECT_EQ(pos.cart().toSnapshot(), before);
        EXPECT_EQ(pos.cart().total(), total);
        // Clearing the ticket's discount in the loop leaves the loyalty reward alone: the two are
        // kept apart.
        EXPECT_EQ(pos.cart().loyaltyDiscountValue(), 50);
    }
}

// Uses the stepper buttons to cross three limits: the quantity that earns a gift, the one where
// another price begins, and zero.
TEST_F(TicketSheetTest, SteppersRebuildGiftsRemoveLinesAndRepriceABulkLine)
{
    PosFixture pos;
    // Two coffees give a third.
    pos.setPromotions(Json::array({{{"id", "2x1"},
                                    {"name", "Café de regalo"},
                                    {"type", "buyXGetY"},
                                    {"productIds", Json::array({"cafe-pz"})},
                                    {"buyQuantity", 2},
                                    {"giftProductId", "cafe-pz"},
                                    {"giftQuantity", 1}}}));
    pos.start();
    pos.add(u"cafe"_s, 2);
    pos.add(u"azucar"_s, 0.75);
    // Two sold lines and the gift that the two coffees earn.
    ASSERT_EQ(pos.cart().items().size(), 3u);
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    // The bought coffee and the free one share a presentation id, so the gift flag is needed to
    // tell them apart. The tiles are searched at each call because a redraw replaces them.
    const auto tileOf = [modal](const QString &presentation, const bool gift = false) {
        for (CartItemTile *tile : modal->tiles()) {
            if (tile->line().presentationId == presentation && tile->line().isPromoGift == gift)
                return tile;
        }
        // The cast gives this return the same type as the one in the loop, which a lambda with a
        // deduced return type requires.
        return static_cast<CartItemTile *>(nullptr);
    };
    ASSERT_TRUE(tileOf(u"cafe-pz"_s, true));

    // The bulk line steps by whole units and is repriced at its new quantity: from 1.5 kg the
    // list price of 18 applies.
    tileOf(u"azucar-kg"_s)->plusButton()->click();
    redraw(modal);
    // 0.75 + 1 = 1.75, and 1.75 × 18 = 31.50.
    EXPECT_EQ(tileOf(u"azucar-kg"_s)->amountsText(), u"$31.50  ·  $18.00 c/u"_s);

    // One coffee left: no gift any more; then the last one leaves the ticket.
    tileOf(u"cafe-pz"_s)->minusButton()->click();
    redraw(modal);
    // The gift goes although nobody touched its line: the promotions are worked out again when the
    // quantity changes.
    EXPECT_FALSE(tileOf(u"cafe-pz"_s, true));
    tileOf(u"cafe-pz"_s)->minusButton()->click();
    redraw(modal);
    EXPECT_FALSE(tileOf(u"cafe-pz"_s));
    ASSERT_EQ(pos.cart().items().size(), 1u);
    // From 1.75 this step leaves 0.75; the next one would go below zero, so it takes the line out.
    tileOf(u"azucar-kg"_s)->minusButton()->click();
    redraw(modal);
    tileOf(u"azucar-kg"_s)->minusButton()->click();
    redraw(modal);
    EXPECT_TRUE(pos.cart().items().empty());
    EXPECT_TRUE(visibleTexts(modal->body()).contains(u"El carrito está vacío"_s));
}

// Both answers in turn: cancelling keeps the line, confirming removes it.
TEST_F(TicketSheetTest, EmptyingTheTicketAsksFirst)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s);
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    modal->clearButton()->click();
    settle();
    auto *confirm = topPanel<AppConfirmDialog>(pos.host());
    ASSERT_TRUE(confirm);
    confirm->cancelButton()->click();
    settle();
    EXPECT_EQ(pos.cart().items().size(), 1u);
    modal->clearButton()->click();
    settle();
    // Looked up again, since the second click opened a new dialog and the first one is closed.
    topPanel<AppConfirmDialog>(pos.host())->confirmButton()->click();
    settle();
    EXPECT_TRUE(pos.cart().items().empty());
}

TEST_F(TicketSheetTest, ReplacingATicketWithLinesAsksFirst)
{
    PosFixture pos;
    pos.start();
    // Three states: empty while the question is open, then true or false. It is shared because the
    // coroutine writes it after `ask` has returned.
    auto answer = std::make_shared<std::optional<bool>>();
    const auto ask = [&pos, answer] {
        // Forgets the previous answer, which could otherwise pass for the new one.
        answer->reset();
        // Everything goes in as a parameter and nothing as a capture. Parameters are copied into
        // the coroutine's frame, while captures live in the lambda object, which is gone at the
        // end of this statement.
        [](QWidget *host, const CartProvider *cart,
           std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await confirmReplaceTicket(host, *cart);
        }(pos.host(), &pos.cart(), answer);
        settle();
    };
    ask(); // an empty ticket: nothing to lose, no question
    EXPECT_EQ(*answer, true);
    pos.add(u"cafe"_s);
    ask();
    auto *dialog = topPanel<AppConfirmDialog>(pos.host());
    ASSERT_TRUE(dialog);
    // The dialog is told apart by its title, since several questions use the same dialog type.
    EXPECT_TRUE(visibleTexts(dialog).contains(u"Reemplazar venta actual"_s));
    dialog->cancelButton()->click();
    settle();
    // An answer of false, not an open question: the caller can tell that the cashier declined.
    EXPECT_EQ(*answer, false);
    ask();
    topPanel<AppConfirmDialog>(pos.host())->confirmButton()->click();
    settle();
    EXPECT_EQ(*answer, true);
}

TEST_F(TicketSheetTest, CustomerSearchByNameOrPhoneAndQuickAdd)
{
    PosFixture pos;
    // A name of blanks: the list shows "Cliente" in its place, and the customer is found by phone.
    Customer nameless;
    nameless.uid = u"cli-2"_s;
    nameless.name = u"  "_s;
    nameless.phone = u"+52 81 5555 0000"_s;
    customers(*pos.shell.localStore->store()).put(nameless);
    Customer sofia;
    sofia.uid = u"cli-3"_s;
    sofia.name = u"Ana Sofía Ramírez"_s;
    sofia.phone = u"55 4420 1187"_s;
    customers(*pos.shell.localStore->store()).put(sofia);
    // Three: the two stored here and the one the fixture brings. Both had to be stored before this
    // call, which starts the shop.
    CustomerSearchSheet *search = openCustomerSearch(pos, 3);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->field()->placeholderText(), u"Buscar cliente por nombre o teléfono…"_s);

    // A name, whatever its case and accents, or a phone by its digits and "+" only; spaces and
    // dashes alone list everybody.
    const struct
    {
        QString typed;
        // In the order the rows are listed.
        QStringList names;
    } queries[] = {
        {u" - "_s, {u"Ana López"_s, u"Cliente"_s, u"Ana Sofía Ramírez"_s}},
        {u"(55) 12-34"_s, {u"Ana López"_s}},
        {u"+52"_s, {u"Cliente"_s}},
        {u"8155550000"_s, {u"Cliente"_s}},
        {u"ana"_s, {u"Ana López"_s, u"Ana Sofía Ramírez"_s}},
        {u"SOFIA"_s, {u"Ana Sofía Ramírez"_s}},
        {u"lópez"_s, {u"Ana López"_s}},
        {u" ramirez "_s, {u"Ana Sofía Ramírez"_s}},
    };
    ASSERT_TRUE(timedkeys::activate(search->field()));
    search->field()->setFocus();
    // "(55) 12-34" is searched as 551234 and "8155550000" matches inside a number that begins with
    // +52, so a phone is found from its middle as well. " - " holds neither a digit nor a name and
    // filters nothing. The blanks around " ramirez " are dropped.
    for (const auto &q : queries) {
        search->field()->clear();
        timedkeys::typeByHand(q.typed, false);
        settle();
        QStringList shown;
        for (QWidget *row : search->rows()) {
            const QString text = static_cast<QAbstractButton *>(row)->text();
            // A row's text has something in front of the name, so the end is compared. The blank
            // before the name keeps a longer word from matching.
            for (const QString &name : q.names) {
                if (text.endsWith(u' ' + name))
                    shown << name;
            }
        }
        EXPECT_EQ(shown, q.names) << qPrintable(q.typed);
        // `shown` collects expected names and would miss a row that should not be there; the row
        // count catches it.
        EXPECT_EQ(search->rows().size(), q.names.size()) << qPrintable(q.typed);
    }

    // A name nobody has is no phone to add a customer with.
    search->field()->clear();
    timedkeys::typeByHand(u"roberto"_s, false);
    settle();
    EXPECT_TRUE(search->rows().isEmpty());
    EXPECT_EQ(search->emptyText(), u"No hay clientes con ese nombre o teléfono"_s);
    // No digits were typed, so there is no number to offer a new customer for.
    EXPECT_FALSE(search->addButton());

    search->field()->setText(u" 55-99 "_s);
    settle();
    EXPECT_EQ(search->emptyText(), u"No hay clientes con ese nombre o teléfono"_s);
    ASSERT_TRUE(search->addButton());
    // The button shows the digits alone, while the form that opens keeps the dash and drops just
    // the outer blanks.
    EXPECT_EQ(search->addButton()->text(), u"Agregar cliente con 5599"_s);
    search->addButton()->click();
    settle();
    auto *form = topPanel<CustomerForm>(pos.host());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->phoneField()->text(), u"55-99"_s);
    auto *sheet = topPanel<EntitySheetBody>(pos.host());
    // Pressed with no name on purpose: the form must stay open.
    sheet->primaryButton()->click();
    settle();
    EXPECT_TRUE(topPanel<CustomerForm>(pos.host())); // the name is missing
    form->nameField()->setText(u"Luis Pérez"_s);
    // A decimal comma is accepted here too, and ends up as 500.5 below.
    form->creditLimitField()->setText(u"500,5"_s);
    sheet->primaryButton()->click();
    // One overlay left means that the form and the search have both closed and the ticket is back
    // on top.
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(pos.host()).size() == 1; }));
    EXPECT_EQ(snackText(pos.host()), u"Luis Pérez agregado exitosamente"_s);

    ASSERT_TRUE(pos.cart().selectedCustomer());
    const Customer added = *pos.cart().selectedCustomer();
    EXPECT_EQ(added.name, u"Luis Pérez"_s);
    EXPECT_EQ(added.phone, u"55-99"_s);
    EXPECT_EQ(added.creditLimit, 500.5);
    // A customer made at the till is marked as still to be synchronised.
    EXPECT_EQ(added.syncStatus, u"pendiente"_s);
    // The new customer is both on the ticket and in the provider's list, under the same uid.
    EXPECT_TRUE(pos.state().customers().getCustomerByUid(added.uid));
    CartModal *modal = topPanel<CartModal>(pos.host());
    ASSERT_TRUE(modal);
    redraw(modal);
    EXPECT_TRUE(visibleTexts(modal->body()).contains(u"Luis Pérez"_s));
    modal->body()->findChild<QToolButton *>(u"removeCustomer"_s)->click();
    EXPECT_FALSE(pos.cart().selectedCustomer());
}

// A shop with many customers: the search opens on the first rows and makes the next ones as
// the list is scrolled, until every match is listed.
TEST_F(TicketSheetTest, ALongCustomerListIsMadeAsItIsScrolled)
{
    PosFixture pos;
    store::Database &db = *pos.shell.localStore->store();
    // The hundred records go in as one transaction instead of a hundred.
    db.writeTxn([&] {
        for (int i = 0; i < 100; ++i) {
            Customer customer;
            customer.uid = u"cli-m-"_s + QString::number(i);
            customer.name = u"Mostrador "_s + QString::number(i);
            customer.phone = u"55 1000 "_s + QString::number(1000 + i);
            db.collection<Customer>().put(customer);
        }
    });
    CustomerSearchSheet *search = openCustomerSearch(pos, 101);
    ASSERT_TRUE(search);
    // Matches are counted in full at once; what is put off is making their rows.
    EXPECT_EQ(search->matchCount(), 101u);
    EXPECT_EQ(search->rows().size(), qsizetype(CustomerSearchSheet::kRowsAtOnce));

    auto *list = search->findChild<QScrollArea *>();
    ASSERT_TRUE(list);
    // Each turn goes to the present bottom, which moves down as rows are added. The limit of ten
    // turns ends the loop if the list stops growing, and the check after it then fails.
    for (int turn = 0; turn < 10 && search->rows().size() < 101; ++turn) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        settle();
    }
    ASSERT_EQ(search->rows().size(), 101);
    EXPECT_TRUE(
        static_cast<QAbstractButton *>(search->rows().last())->text().endsWith(u"Mostrador 99"_s));

    // A narrower search starts from its first rows again.
    search->field()->setText(u"mostrador 9"_s);
    settle();
    // "Mostrador 9" and the ten from 90 to 99.
    EXPECT_EQ(search->matchCount(), 11u);
    EXPECT_EQ(search->rows().size(), 11);
}

// Goes through a customer's rewards with one coffee of 120 on the ticket, so that each reward has
// an amount easy to recognise.
TEST_F(TicketSheetTest, RewardsAreOfferedAppliedReplacedAndDroppedWithTheCustomer)
{
    PosFixture pos;
    Preferences &prefs = *pos.shell.preferences;
    // Reward rules come from the preferences and are set before start(). The 7.5 is chosen to show
    // the difference between the rounded label and the exact discount.
    prefs.setDouble(LoyaltyProvider::kExclusiveDiscountPercentKey, 7.5);
    prefs.setDouble(LoyaltyProvider::kExclusiveMinPurchasesKey, 1000.0);
    prefs.setInt(LoyaltyProvider::kDiscountRewardPointsKey, 100);
    prefs.setDouble(LoyaltyProvider::kDiscountRewardAmountKey, 50.0);
    prefs.setInt(LoyaltyProvider::kFreeProductRewardPointsKey, 150);
    pos.start();
    pos.add(u"cafe"_s); // 120
    // The fixture's own customer, who has the 200 points seen below, enough for either reward that
    // costs points.
    pos.cart().setCustomer(pos.state().customers().getCustomerByUid(u"cli-1"_s));
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    auto *box = modal->body()->findChild<QAbstractButton *>(u"loyaltyBox"_s);
    ASSERT_TRUE(box);
    EXPECT_TRUE(visibleTexts(box).contains(u"Puntos disponibles: 200"_s));
    EXPECT_TRUE(visibleTexts(box).contains(u"Ver beneficios disponibles"_s));

    // Button texts in the order in which findChildren() returns them. The clicks by position
    // below, at(2) and at(1), rely on that same order. Without a sheet on top the list is empty.
    const auto rewardButtons = [&pos] {
        QStringList texts;
        auto *sheet = topPanel<EntitySheetBody>(pos.host());
        if (sheet) {
            for (QPushButton *button : sheet->content()->findChildren<QPushButton *>())
                texts << button->text();
        }
        return texts;
    };
    box->click();
    settle();
    // The label rounds 7.5 to 8; the discount checked below still uses 7.5.
    EXPECT_EQ(rewardButtons(), (QStringList{u"Canjear 100 pts por $50.00"_s,
                                            u"Canjear 150 pts por producto gratis"_s,
                                            u"Aplicar descuento exclusivo 8%"_s}));
    auto *sheet = topPanel<EntitySheetBody>(pos.host());
    sheet->content()->findChildren<QPushButton *>().at(2)->click();
    redraw(modal);
    EXPECT_EQ(pos.cart().loyaltyRewardLabel(), u"Descuento exclusivo 8%"_s);
    // 7.5 % of 120 is 9. A discount taken from the rounded label would give 9.60.
    EXPECT_EQ(pos.cart().loyaltyDiscount(), 120 * 0.075);
    // The exclusive discount costs no points, unlike the other two.
    EXPECT_EQ(pos.cart().redeemedLoyaltyPoints(), 0);
    EXPECT_TRUE(footerTexts(modal).contains(u"Descuento exclusivo 8%"_s));

    // A second reward replaces the first.
    modal->body()->findChild<QAbstractButton *>(u"loyaltyBox"_s)->click();
    settle();
    // Position 1 is the free product.
    topPanel<EntitySheetBody>(pos.host())->content()->findChildren<QPushButton *>().at(1)->click();
    redraw(modal);
    EXPECT_EQ(pos.cart().loyaltyRewardLabel(), u"Producto gratis por puntos"_s);
    // Worth the price of the coffee, the one product on the ticket. It stands in place of the
    // earlier 9 and is not added to it.
    EXPECT_EQ(pos.cart().loyaltyDiscountValue(), 120);
    EXPECT_EQ(pos.cart().redeemedLoyaltyPoints(), 150);

    // Another customer (the same one again counts as a change only when it differs) drops it.
    pos.cart().setCustomer(std::nullopt);
    // Taking the customer off is enough; the reward is not cleared separately.
    EXPECT_EQ(pos.cart().loyaltyDiscount(), 0);
}

TEST_F(TicketSheetTest, HoldAsksForALabelAndEmptiesTheTicket)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s, 2);
    pos.add(u"azucar"_s, 0.5);
    // A copy with blanks around the name, to see that the suggested label comes without them.
    Customer spaced = *pos.state().customers().getCustomerByUid(u"cli-1"_s);
    spaced.name = u"  Ana López "_s;
    pos.cart().setCustomer(spaced);
    pos.cart().setDiscount(CartDiscountType::fixed, 10);
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    modal->holdButton()->click();
    settle();
    auto *dialog = topPanel<AppConfirmDialog>(pos.host());
    ASSERT_TRUE(dialog);
    auto *label = dialog->findChild<QLineEdit *>(u"holdLabel"_s);
    // With a customer on the ticket the dialog proposes the name as the label.
    EXPECT_EQ(label->text(), u"Ana López"_s);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    label->setText(u"   "_s);
    // A label of blanks counts as none, so the ticket could not be told from others in the list.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    label->setText(u" Mesa 4 "_s);
    dialog->confirmButton()->click();
    // The ticket is emptied once it has been stored, so an empty cart is the sign to go on.
    ASSERT_TRUE(waitUntil([&] { return pos.cart().items().empty(); }));

    const std::vector<SuspendedSaleEntry> &held = pos.state().suspendedSales().entries();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].label, u"Mesa 4"_s);
    EXPECT_EQ(held[0].itemCount, 3); // 2.5 articles, halves away from zero
    // Holding clears what belongs to the sale: lines, customer and the amount of the discount.
    EXPECT_FALSE(pos.cart().selectedCustomer());
    EXPECT_EQ(pos.cart().discountValue(), 0);
    // The kind of discount and the register chosen belong to the till, and they outlast the
    // ticket.
    EXPECT_EQ(pos.cart().discountType(), CartDiscountType::fixed);
    EXPECT_EQ(pos.cart().selectedRegisterId(), u"caja-1"_s);
    EXPECT_EQ(snackText(pos.host()), u"Mesa 4 guardada en suspendidas"_s);
    // The sheet closes by itself after the hold.
    EXPECT_FALSE(topPanel<CartModal>(pos.host()));
}

// Follows a quote from the form to the dialog shown after saving, with sharing replaced by a
// counter.
TEST_F(TicketSheetTest, QuoteFormSavesEmptiesAndOffersTheSavedQuote)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s);
    int shares = 0;
    CartModalHooks hooks;
    hooks.shareQuotePdf = [&shares](QWidget *, Quote) -> QCoro::Task<void> {
        ++shares;
        co_return;
    };
    CartModal *modal = open(pos, hooks);
    ASSERT_TRUE(modal);
    modal->footer()->quoteButton()->click();
    settle();
    auto *form = topPanel<QuoteForm>(pos.host());
    ASSERT_TRUE(form);
    // Words for the form alone: the saved quote has an empty customer name, as checked below.
    EXPECT_EQ(form->customerText(), u"Público en general"_s);
    EXPECT_EQ(form->tipText(), u"Tip: selecciona un cliente para que aparezca en el PDF."_s);
    // Fifteen days are chosen before anyone touches the chips.
    EXPECT_EQ(form->validDays(), 15);
    EXPECT_TRUE(form->chip(15)->isChecked());
    form->chip(30)->click();
    form->chip(30)->click(); // the chosen one stays chosen
    EXPECT_EQ(form->validDays(), 30);
    form->notesField()->setPlainText(u" Entrega en 3 días "_s);
    topPanel<EntitySheetBody>(pos.host())->primaryButton()->click();
    // An emptied ticket tells that the quote was saved; a refused one would leave the lines.
    ASSERT_TRUE(waitUntil([&] { return pos.cart().items().empty(); }));
    settle();

    ASSERT_EQ(pos.state().quotes().quotes().size(), 1u);
    // Copied, so the folio is still at hand while the dialogs open and close.
    const Quote quote = pos.state().quotes().quotes().front();
    EXPECT_EQ(quote.notes, u"Entrega en 3 días"_s);
    EXPECT_TRUE(quote.customerName.isEmpty());
    EXPECT_EQ(quote.branchId, u"suc-1"_s);
    EXPECT_FALSE(topPanel<CartModal>(pos.host()));
    // The dialog of the saved quote is taken as the topmost overlay and its buttons are found by
    // object name.
    QWidget *saved = AppOverlay::openIn(pos.host()).last()->panel();
    EXPECT_TRUE(visibleTexts(saved).contains(u"Cotización "_s + quote.folio + u" guardada"_s));
    EXPECT_TRUE(visibleTexts(saved).contains(u"Envíala ahora por WhatsApp o correo."_s));
    auto *share = saved->findChild<QPushButton *>(u"shareQuote"_s);
    // Sharing neither closes the dialog nor uses the button up: two clicks make two shares.
    share->click();
    share->click();
    settle();
    EXPECT_EQ(shares, 2);
    saved->findChild<QPushButton *>(u"quoteDone"_s)->click();
    settle();
    EXPECT_TRUE(AppOverlay::openIn(pos.host()).isEmpty());
}

// The note takes no more than the quotes store keeps: typing stops at the limit, a paste is
// cut there, the counter and a message say so, and the quote read back holds the very note.
TEST_F(TicketSheetTest, QuoteNoteStopsAtWhatTheStoreKeeps)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s);
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    modal->footer()->quoteButton()->click();
    settle();
    auto *form = topPanel<QuoteForm>(pos.host());
    ASSERT_TRUE(form);
    // The field holds the text; the box around it holds the counter and the message.
    BoundedTextEdit *notes = form->notesField();
    BoundedTextBox *box = form->notesBox();
    EXPECT_EQ(box->counterText(), u"0/1000"_s);
    notes->setFocus();
    // The keys below need an active window to reach the field.
    ASSERT_TRUE(timedkeys::activate(notes));

    // Goes through the clipboard and Ctrl+V, because a paste is told apart from typing and gets
    // its own message.
    const auto paste = [notes](const QString &text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
    };
    // A pasted link of 990 characters fits whole; the person typing on is stopped at 1000.
    const QString link = u"https://tienda.example.mx/p/"_s + QString(962, u'7');
    paste(link);
    // 28 characters of address and 962 sevens.
    EXPECT_EQ(box->counterText(), u"990/1000"_s);
    EXPECT_TRUE(box->messageText().isEmpty());
    // Sixteen characters are typed and ten fit: " Entrega e". The others are dropped while the
    // typing goes on.
    timedkeys::typeAt(u" Entrega en obra"_s, timedkeys::kPersonGapMs, false);
    EXPECT_EQ(notes->toPlainText(), link + u" Entrega e"_s);
    EXPECT_EQ(box->counterText(), u"1000/1000"_s);
    EXPECT_EQ(box->messageText(), u"Las notas admiten hasta 1000 caracteres."_s);
    // Room again: the message goes; a paste longer than the room is cut at the limit.
    QTest::keyClick(notes, Qt::Key_Backspace);
    // Two characters fewer leaves 998, and the message about the limit has to go.
    QTest::keyClick(notes, Qt::Key_Backspace);
    EXPECT_TRUE(box->messageText().isEmpty());
    paste(u"\r\nfin de texto"_s);
    // The pasted line break CR LF becomes a single character, so the break and the "f" fill the
    // two free places.
    EXPECT_EQ(notes->toPlainText(), link + u" Entrega\nf"_s);
    EXPECT_EQ(box->counterText(), u"1000/1000"_s);
    // A cut paste is reported in other words than stopped typing, since the cashier may not see
    // what was lost.
    EXPECT_EQ(box->messageText(),
              u"Se recortó lo pegado: las notas admiten hasta 1000 caracteres."_s);
    // Text set any other way is held too.
    notes->setPlainText(QString(1500, u'x'));
    // A text set from code is held to the same limit of 1000.
    EXPECT_EQ(notes->toPlainText(), QString(1000, u'x'));
    notes->setPlainText(link + u" Entrega\nf"_s);

    // Read before saving, because the form closes once the quote is stored.
    const QString shown = notes->toPlainText();
    topPanel<EntitySheetBody>(pos.host())->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pos.cart().items().empty(); }));
    ASSERT_EQ(pos.state().quotes().quotes().size(), 1u);
    // Read back from the store as on the next start: the whole note, and the quote not cut.
    const Json stored = json::parse(*pos.shell.preferences->getString(QuoteProvider::kPrefKey));
    const Quote reopened = Quote::fromMap(stored.at("quotes").at(0));
    // The quote is rebuilt from the stored text and not taken from the provider's memory, so a cut
    // made while writing or reading would show here.
    EXPECT_EQ(reopened.notes, shown);
    EXPECT_TRUE(reopened.textsWhole);
}

// The customer's texts go into a quote as they are: each field takes no more than the stores
// keep of it, and says so once full.
TEST_F(TicketSheetTest, CustomerTextsStopAtWhatTheStoresKeep)
{
    // The form stands alone here: the limits are its own and need no shop or ticket.
    CustomerForm form(std::nullopt, QString());
    form.show();
    ASSERT_TRUE(timedkeys::activate(&form));
    struct Case
    {
        QLineEdit *field;
        QString message;
    };
    // One limit, three messages: each field names what it holds.
    const Case cases[] = {
        {form.nameField(), u"El nombre admite hasta 1000 caracteres."_s},
        {form.phoneField(), u"El teléfono admite hasta 1000 caracteres."_s},
        {form.emailField(), u"El correo admite hasta 1000 caracteres."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The line edit sits directly inside the AppField that shows its error, so the parent
        // gives access to the message.
        auto *field = qobject_cast<AppField *>(c.field->parentWidget());
        ASSERT_TRUE(field);
        c.field->setFocus();
        // 1200 characters, 200 more than fit. Digits, so that the same text goes into a name, a
        // phone and a mail field.
        QApplication::clipboard()->setText(QString(1200, u'5'));
        QTest::keyClick(c.field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.field->text().size(), 1000);
        EXPECT_EQ(field->error(), c.message);
        QTest::keyClick(c.field, Qt::Key_Backspace);
        // A single deletion makes room, and the message must not outlive the full field.
        EXPECT_EQ(c.field->text().size(), 999);
        EXPECT_TRUE(field->error().isEmpty());
    }
}

// Three parts: the sheet's own way to share, the dialog of a saved quote with no way to share, and
// a save that the disk refuses.
TEST_F(TicketSheetTest, SavedQuoteLeadsToTheQuotesAndAFailedQuoteKeepsTheTicket)
{
    PosFixture pos;
    pos.start();
    pos.add(u"cafe"_s);
    // The sheet shares through the quote PDF unless told otherwise.
    CartModal *sheet = open(pos);
    ASSERT_TRUE(sheet);
    // open() was given no hooks, so this one was filled in by the sheet.
    EXPECT_TRUE(sheet->hooks().shareQuotePdf);
    sheet->close();
    settle();
    // Without a way to share, the button stays off.
    Quote quote;
    quote.folio = u"COT-250101-ABCD"_s;
    // The empty argument is the way to share. The dialog still opens and its other buttons work.
    showSavedQuoteDialog(pos.host(), quote, {});
    settle();
    QWidget *saved = AppOverlay::openIn(pos.host()).last()->panel();
    EXPECT_FALSE(saved->findChild<QPushButton *>(u"shareQuote"_s)->isEnabled());
    saved->findChild<QPushButton *>(u"viewQuotes"_s)->click();
    settle();
    // Going to the quotes closes the dialog, leaving nothing over the host.
    EXPECT_TRUE(AppOverlay::openIn(pos.host()).isEmpty());

    // A store that cannot be written refuses the quote: the form stays, and so does the ticket.
    CartModal *modal = open(pos);
    modal->footer()->quoteButton()->click();
    settle();
    // A folder where the preferences file goes: no write can replace it (even as root).
    const QString prefsPath = pos.shell.preferences->filePath();
    // The file has to go first, since a folder cannot take the name of an existing file.
    ASSERT_TRUE(QFile::remove(prefsPath));
    ASSERT_TRUE(QDir().mkdir(prefsPath));
    topPanel<EntitySheetBody>(pos.host())->primaryButton()->click();
    // No wait on a condition here: a refused save leaves the ticket as it is, so there is no
    // change to wait for.
    settle(100);
    // Frees the path as soon as the attempt is over. rmdir() takes an empty folder only, so it
    // also shows that nothing was written inside.
    ASSERT_TRUE(QDir().rmdir(prefsPath));
    EXPECT_EQ(snackText(pos.host()), u"No se pudo guardar la cotización"_s);
    EXPECT_TRUE(topPanel<QuoteForm>(pos.host()));
    EXPECT_EQ(pos.cart().items().size(), 1u);
    // A quote that could not be stored is not kept in memory either, so the list does not show one
    // that would be gone at the next start.
    EXPECT_TRUE(pos.state().quotes().quotes().empty());
}

// A product named up to what the stores keep, given as a gift: the gift line fits them with
// " (Regalo)" whole, so the quote made of the ticket reads back whole (not read-only), a held
// ticket comes back with it, and the sale keeps it as stored and as the server reads it.
TEST_F(TicketSheetTest, AGiftOfALongNamedProductIsQuotedHeldAndSoldWithItsName)
{
    PosFixture pos;
    // Exactly at the limit, so there is no room for " (Regalo)" unless the name itself is
    // shortened.
    const QString longName = QString(kShownTextLimit, u'c');
    {
        // Warehouse, stock, product and price are stored in full because the product is really
        // sold at the end.
        store::Database &db = *pos.shell.localStore->store();
        Warehouse almacen;
        almacen.uid = u"alm-1"_s;
        almacen.name = u"Almacén"_s;
        almacen.branchId = u"suc-1"_s;
        warehouses(db).put(almacen);
        Product largo;
        largo.uid = u"largo"_s;
        largo.name = longName;
        largo.stockBalances.push_back(WarehouseStock{u"alm-1"_s, 100});
        products(db).put(largo);
        ProductPresentation pieza;
        pieza.uid = u"largo-pz"_s;
        pieza.productUid = largo.uid;
        pieza.precio = 50;
        pieza.unitSymbol = u"pz"_s;
        pieza.esPredeterminada = true;
        productPresentations(db).put(pieza);
    }
    // Buy one, get one of the same product: a single add() makes two lines with the same product,
    // one paid and one free.
    pos.setPromotions(Json::array({{{"id", "regalo"},
                                    {"name", "Uno de regalo"},
                                    {"type", "buyXGetY"},
                                    {"productIds", Json::array({"largo-pz"})},
                                    {"buyQuantity", 1},
                                    {"giftProductId", "largo-pz"},
                                    {"giftQuantity", 1}}}));
    pos.start();
    // Name of the first gift line, or an empty text without one, which then fails the comparison
    // with the expected name.
    const auto giftName = [](const std::vector<CartItem> &lines) {
        for (const CartItem &line : lines) {
            if (line.isPromoGift)
                return line.productName.value_or(QString());
        }
        return QString();
    };
    // The names are as long as the limit, so a failure prints their last twelve characters. For
    // the same reason the comparisons use EXPECT_TRUE, which does not print both texts.
    const auto end = [](const QString &name) { return name.right(12).toStdString(); };
    pos.add(u"largo"_s);
    const QString gift = giftName(pos.cart().items());
    // Two letters, the ellipsis and the nine characters of " (Regalo)" make up the twelve.
    EXPECT_EQ(end(gift), "cc\u2026 (Regalo)");
    // The name is shortened at its end, not replaced.
    EXPECT_TRUE(gift.startsWith(longName.left(900)));
    EXPECT_LE(gift.size(), kShownTextLimit);

    // Quoted: read back from the store as on the next start, and as the server sends it.
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    modal->footer()->quoteButton()->click();
    settle();
    ASSERT_TRUE(topPanel<QuoteForm>(pos.host()));
    topPanel<EntitySheetBody>(pos.host())->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pos.cart().items().empty(); }));
    const Json stored = json::parse(*pos.shell.preferences->getString(QuoteProvider::kPrefKey));
    const Quote reopened = Quote::fromMap(stored.at("quotes").at(0));
    EXPECT_TRUE(reopened.textsWhole);
    ASSERT_EQ(reopened.lines.size(), 2u);
    // The gift comes after the line that earned it, hence index 1.
    EXPECT_TRUE(reopened.lines[1].name == gift) << end(reopened.lines[1].name);
    // There and back through the server's form, which must not cut the name a second time.
    EXPECT_TRUE(Quote::fromApiMap(reopened.toApiMap()).textsWhole);
    // The dialog of the saved quote is still up and has to go before the ticket sheet is opened
    // again.
    AppOverlay::openIn(pos.host()).last()->finish();
    settle();

    // Held, then taken back.
    pos.add(u"largo"_s);
    modal = open(pos);
    ASSERT_TRUE(modal);
    modal->holdButton()->click();
    settle();
    auto *dialog = topPanel<AppConfirmDialog>(pos.host());
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit *>(u"holdLabel"_s)->setText(u"Mesa 2"_s);
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pos.cart().items().empty(); }));
    ASSERT_EQ(pos.state().suspendedSales().entries().size(), 1u);
    // The id is copied out of the list, so it does not depend on the entry while the ticket is
    // taken back.
    const QString held = pos.state().suspendedSales().entries().front().id;
    ASSERT_TRUE(runTask(pos.state().suspendedSales().recoverSale(
        held, pos.cart(), pos.state().customers().customers())));
    // Paid line and gift are both back, and the gift is neither lost nor doubled.
    ASSERT_EQ(pos.cart().items().size(), 2u);
    EXPECT_TRUE(giftName(pos.cart().items()) == gift) << end(giftName(pos.cart().items()));

    // Sold: the receipt, the stored sale and the server's reading of it keep the gift's name.
    CheckoutInputs cash;
    // Covers the single paid piece at 50; the gift adds nothing to the total.
    cash.received = u"200"_s;
    auto prepared = SaleCompletion(pos.state()).prepare(cash, u"1700000000001"_s);
    // prepare() gives either a sale ready to complete or a refusal. The message after << is
    // evaluated when the check fails, which is when the refusal is there to be read.
    ASSERT_TRUE(std::holds_alternative<SaleCompletion::Prepared>(prepared))
        << std::get<SaleCompletion::Refusal>(prepared).message.toStdString();
    // The prepared sale is moved out of the variant, so `prepared` must not be used after this.
    const SaleCompletion::Outcome done = runTask(SaleCompletion::complete(
        &pos.state(), std::get<SaleCompletion::Prepared>(std::move(prepared))));
    EXPECT_TRUE(giftName(done.receipt.items) == gift) << end(giftName(done.receipt.items));
    auto query = sales(*pos.shell.localStore->store()).query();
    // The sale is looked up in the store by its uid instead of being taken from the outcome, so
    // this checks what was written.
    const std::optional<Sale> sold = SaleQueryFilter::uidEqualTo(query, done.sale.uid).findFirst();
    ASSERT_TRUE(sold);
    EXPECT_TRUE(giftName(sold->items) == gift) << end(giftName(sold->items));
    // Written as JSON and read again, the form in which the sale travels.
    const QString sent = giftName(Sale::fromJson(sold->toJson()).items);
    EXPECT_TRUE(sent == gift) << end(sent);
}

// A pharmacy ticket with a product that needs a prescription: the first "Cobrar" leads to the
// form, and the second one, with the data in place, to checkout.
TEST_F(TicketSheetTest, PharmacyPrescriptionIsCapturedBeforeCheckout)
{
    PosFixture pos(u"farmacia"_s);
    // One active and one inactive doctor, stored before the start; the form must offer the first
    // alone.
    pos.addDoctor(u"doc-1"_s, u"Dra. Ana Martínez"_s, u"1234567"_s);
    pos.addDoctor(u"doc-2"_s, u"Dr. Beto Ruiz"_s, u"7654321"_s, false);
    pos.start();
    pos.add(u"amox"_s);
    int checkouts = 0;
    CartModalHooks hooks;
    // Counts the calls in place of a real checkout, so the test can tell whether "Cobrar" got that
    // far.
    hooks.openCheckout = [&checkouts](QWidget *, AppState &,
                                      std::function<void()>) -> QCoro::Task<void> {
        ++checkouts;
        co_return;
    };
    CartModal *modal = open(pos, hooks);
    ASSERT_TRUE(modal);
    auto *alert = modal->body()->findChild<AppAlert *>(u"prescriptionAlert"_s);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->variant(), AppBadgeVariant::warning);
    EXPECT_EQ(alert->message(), u"1 producto(s) requieren receta en esta venta. Aún falta capturar "
                                u"médico y folio para poder cerrar correctamente la venta."_s);
    EXPECT_EQ(modal->tiles()[0]->prescriptionBadgeText(), u"Requiere receta"_s);

    // "Cobrar" opens the prescription form, not checkout.
    modal->footer()->chargeButton()->click();
    settle();
    EXPECT_EQ(checkouts, 0);
    auto *form = topPanel<PrescriptionForm>(pos.host());
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->doctorSelect());
    // Two entries: index 0 is not a doctor, so the first doctor is at index 1.
    EXPECT_EQ(form->doctorSelect()->comboBox()->count(), 2); // the active doctor only
    EXPECT_EQ(form->doctorSelect()->comboBox()->itemText(1), u"Dra. Ana Martínez · 1234567"_s);
    ASSERT_TRUE(form->accionField()); // the product carries a sanitary classification

    // Picked, then edited by hand: stored with no doctor id and the edited name.
    form->doctorSelect()->comboBox()->setCurrentIndex(1);
    // As with the discount, setting the index from code sends no activated(), which is what a real
    // choice sends.
    emit form->doctorSelect()->comboBox()->activated(1);
    EXPECT_EQ(form->doctorField()->text(), u"Dra. Ana Martínez"_s);
    EXPECT_EQ(form->doctorId(), u"doc-1"_s);
    // Once the name is edited it may no longer be that of the chosen doctor, so the id is dropped
    // and the text stays.
    QTest::keyClicks(form->doctorField(), u" G."_s);
    EXPECT_FALSE(form->doctorId());
    form->folioField()->setText(u"000123"_s);
    auto *sheet = topPanel<EntitySheetBody>(pos.host());
    sheet->primaryButton()->click();
    settle();
    // Doctor and folio are filled in by now, so what holds the form open is the choice between
    // keeping and stamping the prescription.
    EXPECT_EQ(form->accionField()->error(), u"Indica si la receta se retiene o se sella."_s);
    form->accionField()->retainedButton()->click();
    sheet->primaryButton()->click();
    settle();
    EXPECT_FALSE(topPanel<PrescriptionForm>(pos.host()));
    const CartItem &line = pos.cart().items().front();
    EXPECT_EQ(line.doctorName, u"Dra. Ana Martínez G."_s);
    EXPECT_EQ(line.doctorId, QString());
    EXPECT_EQ(line.prescriptionNumber, u"000123"_s);
    // Kept on the cart and not on the line, unlike doctor and folio.
    EXPECT_EQ(pos.cart().recetaAccion(), u"retenida"_s);

    redraw(modal);
    // Fetched again, because the redraw replaces the card and the earlier pointer belongs to the
    // old one.
    alert = modal->body()->findChild<AppAlert *>(u"prescriptionAlert"_s);
    EXPECT_EQ(alert->variant(), AppBadgeVariant::success);
    EXPECT_TRUE(alert->message().endsWith(u"Médico: Dra. Ana Martínez G. · Folio: 000123"_s));
    EXPECT_EQ(modal->tiles()[0]->prescriptionBadgeText(), u"Receta: 000123"_s);
    modal->footer()->chargeButton()->click();
    settle();
    // The same button now goes straight on to checkout.
    EXPECT_EQ(checkouts, 1);

    // "Limpiar" drops doctor and folio but not the action.
    modal->body()->findChild<QPushButton *>(u"clearPrescription"_s)->click();
    EXPECT_FALSE(pos.cart().items().front().prescriptionNumber);
    // The action is held by the cart, and clearing the line's data does not reach it.
    EXPECT_EQ(pos.cart().recetaAccion(), u"retenida"_s);
}

// Two reasons for showing no card: a shop that is not a pharmacy, and a pharmacy whose ticket
// holds nothing but a gift.
TEST_F(TicketSheetTest, NoPrescriptionCardOutsidePharmaciesOrForGiftLines)
{
    PosFixture pos;
    pos.start();
    pos.add(u"amox"_s);
    CartModal *modal = open(pos);
    ASSERT_TRUE(modal);
    // The same product that calls for a prescription in the pharmacy test, so the kind of shop
    // makes the difference.
    EXPECT_FALSE(modal->body()->findChild<QWidget *>(u"prescriptionCard"_s));

    // A second shop beside the first, with its own cart and host.
    PosFixture pharmacy(u"farmacia"_s);
    pharmacy.start();
    CartItem gift;
    gift.productId = u"amox"_s;
    gift.presentationId = u"amox-caja"_s;
    gift.productName = u"Amoxicilina (Regalo)"_s;
    gift.isPromoGift = true;
    // Marked as needing a prescription, so the card stays away because the line is a gift and not
    // because the flag is off.
    gift.prescriptionRequired = true;
    pharmacy.cart().replacePromoGifts({gift});
    modal = open(pharmacy);
    EXPECT_FALSE(modal->body()->findChild<QWidget *>(u"prescriptionCard"_s));
}

} // namespace
