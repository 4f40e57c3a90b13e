/*
 * Walks one sale through the real widgets, from the till to a return cancelled on the fake server,
 * checking stock, paper and lists on the way. The steps build on each other: the folio read from
 * the receipt finds the sale in the history, and the stock after the sale is the base for the
 * later stock checks. The window holds one screen at a time, so it is emptied before the next
 * screen is shown. Most steps finish on the event loop, which is why they wait for a visible
 * result before going on.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/sale_returns_screen.h"
#include "app/screens/sales/widgets/sales_modals.h"
#include "app/screens/sales_screen.h"
#include "app/services/printing/printer_service.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "platform/store/database.h"
#include "sales_screen_helpers.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/fake_printer.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

namespace {

// Uses the online form of the base fixture, because the last part of the road needs a server that
// accepts the return and its cancellation.
class SalesRoadTest : public SalesScreensTest
{
protected:
    SalesRoadTest() : SalesScreensTest(true)
    {
        // The shop's catalogue is the device's own: nothing of it travels in this road.
        for (Product product : products(db()).query().findAll()) {
            // With this status set on each product, the synchronisation further down has the sale
            // and its return to send, not the seeded catalogue.
            product.syncStatus = u"sincronizado"_s;
            products(db()).put(product);
        }
        // The register is chosen up front, so the road at the till has no step for picking one.
        state().cart().setSelectedRegister(QString::fromLatin1(shop::kRegister));
    }

    // Searches all descendants of the window by type and gives null while no such panel is open,
    // so callers wait for it before using the pointer.
    template <typename Panel> Panel *shown() const { return window.findChild<Panel *>(); }

    // Empties the window between screens, so that a lookup by type cannot find a widget of the
    // screen before.
    void clearWindow()
    {
        // A layout item taken out belongs to the caller, and deleting it does not delete its
        // widget, so both are deleted here.
        while (QLayoutItem *item = window.layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    // The road of a sale at the till: search, Enter, the ticket sheet, "Cobrar", cash.
    QString sellAtTheTill()
    {
        auto *pos = show(new PosScreen(state(), PosSheets::installed()));
        QLineEdit *search = pos->searchField();
        // The same product is entered twice and should end as one cart line of quantity 2. Waiting
        // for quantity 1 and then 2 keeps the second search from starting before the first unit is
        // in the cart.
        for (int sold = 1; sold <= 2; ++sold) {
            search->clear();
            QTest::keyClicks(search, u"refresco"_s);
            QTest::keyClick(search, Qt::Key_Return);
            EXPECT_TRUE(waitUntil([this, sold] {
                return !state().cart().items().empty() &&
                       state().cart().items().front().quantity == sold;
            }));
        }
        QAbstractButton *ticket = pos->cartBand()->button();
        // The ticket opens from the band or from the floating button, depending on the layout; the
        // click has to go to the one on show.
        if (!ticket->isVisible())
            ticket = pos->cartFab();
        QTest::mouseClick(ticket, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return shown<CartModal>() != nullptr; }));
        QTest::mouseClick(shown<CartModal>()->footer()->chargeButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return shown<CheckoutModal>() != nullptr; }));
        CheckoutModal *checkout = shown<CheckoutModal>();
        // 100 covers the sale: two units at 23.20 with tax are 46.40.
        QTest::keyClicks(checkout->receivedField(), u"100"_s);
        QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return shown<ReceiptModal>() != nullptr; }));
        // The folio is copied out before the button closes the receipt that holds it.
        const QString folio = shown<ReceiptModal>()->receipt().folio;
        QTest::mouseClick(shown<ReceiptModal>()->doneButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return AppOverlay::openIn(&window).isEmpty(); }));
        clearWindow();
        return folio;
    }

    // Opens the detail of the list's only row and presses one of its buttons.
    void pressInDetail(DataListView *list, const QString &button)
    {
        // A failed ASSERT here leaves this helper, not the test that called it.
        tapRow(list, 0);
        ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
        QPushButton *pressed = buttonIn(top(), button);
        ASSERT_TRUE(pressed) << qPrintable(button);
        pressed->click();
    }
};

} // namespace

// One long test on purpose of its data: the reprint, the return and the cancellation all act on
// the sale made at the start, so the steps cannot be reordered.
TEST_F(SalesRoadTest, SellFindReprintReturnOneAndCancelTheReturnOnTheServer)
{
    FakePrinter printer;
    ASSERT_TRUE(printer.listen());
    // The port comes from the listening printer, so listen() has to run first.
    ASSERT_TRUE(runTask(PrinterService::connectNetwork(
        *state().services().preferences, u"127.0.0.1"_s, std::nullopt, printer.port())));
    // Anything received while connecting is dropped, so it cannot pass for the reprint's job
    // below.
    printer.clear();

    const QString folio = sellAtTheTill();
    ASSERT_FALSE(folio.isEmpty());
    const double afterSale = shop::stockOf(db(), u"p-refresco"_s);
    EXPECT_EQ(afterSale, shop::startStock(u"p-refresco"_s) - 2);

    // Found by its folio in the history.
    auto *history = show(new SalesScreen(state()));
    QTest::keyClicks(history->toolbar()->search()->edit(), folio.right(6));
    // The shop has this one sale, so a size of 1 would hold even before the search ran; the other
    // two conditions make sure the answer is in.
    ASSERT_TRUE(waitUntil([history] {
        return history->viewComplete() && !history->queryPending() &&
               history->view().positions.size() == 1;
    }));
    EXPECT_EQ(history->list()->model().cell(0, 0), u"Venta #"_s + folio);

    // Reprinted to the printer.
    pressInDetail(history->list(), u"Reimprimir"_s);
    ASSERT_TRUE(waitForSnack(u"Ticket reenviado a impresión"_s));
    // A job is counted once its bytes are in, which can come after the connection is seen.
    ASSERT_TRUE(waitUntil([&printer] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs().front().contains(folio.toLatin1()));

    // One of the two given back.
    pressInDetail(history->list(), u"Devolución"_s);
    ASSERT_TRUE(waitUntil([this] { return shown<SaleReturnDialog>() != nullptr; }));
    SaleReturnDialog *dialog = shown<SaleReturnDialog>();
    EXPECT_EQ(dialog->detailText(0), u"Vendidos: 2 · Devueltos: 0 · Disponibles: 2"_s);
    // The money that goes back is shown before the return is confirmed.
    EXPECT_EQ(dialog->refundText(), u"Reembolso al cliente $0.00"_s);
    dialog->plusButton(0)->click();
    // One unit with its tax: 20.00 plus 16 % is 23.20.
    EXPECT_EQ(dialog->refundText(), u"Reembolso al cliente $23.20"_s);
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitForSnack(u"Devolución aplicada correctamente"_s));
    EXPECT_EQ(shop::stockOf(db(), u"p-refresco"_s), afterSale + 1);
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(&window).isEmpty(); }));

    // Listed among the returns, then synchronised (the return's own background run may already
    // have sent it: how soon depends on the machine).
    clearWindow();
    auto *returns = show(new SaleReturnsScreen(state()));
    ASSERT_TRUE(waitUntil([returns] { return !returns->loading(); }));
    ASSERT_EQ(returns->listed().size(), 1u);
    EXPECT_EQ(returns->folioOf(returns->listed()[0]), folio);
    EXPECT_EQ(returns->subtitle(), u"1 devolución por $23.20 en la vista actual."_s);
    // Its search ignores accents as every other: "publico" finds "Público en general".
    for (const auto &[typed, listed] : {std::pair{u"publico"_s, 1u}, {u"zzz"_s, 0u}}) {
        QLineEdit *edit = returns->searchField()->edit();
        edit->clear();
        QTest::keyClicks(edit, typed);
        // The list is compared once the field has stopped waiting; before that it could still show
        // the result of the previous text.
        ASSERT_TRUE(waitUntil([&] { return !returns->searchField()->isWaiting(); }));
        EXPECT_EQ(returns->listed().size(), listed) << qPrintable(typed);
    }
    // Without this the last search, which matches nothing, would keep the list empty for the steps
    // below.
    returns->searchField()->edit()->clear();
    ASSERT_TRUE(waitUntil([returns] { return returns->listed().size() == 1u; }));
    runTask(state().sync().sincronizarTodo());
    // Exactly one record is expected whichever run sent it, so a second sending must not add
    // another.
    ASSERT_EQ(server.records(u"devoluciones"_s).size(), 1u);
    // Reloaded so that the row carries the synced mark the store got after it was first listed.
    runTask(returns->reload());
    ASSERT_EQ(returns->listed().size(), 1u);
    ASSERT_TRUE(returns->listed()[0].saleReturn.synced);

    // Cancelled on the server: gone from the list, its unit out of stock again.
    tapRow(returns->list(), 0);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    ASSERT_TRUE(sheet()->primaryButton());
    EXPECT_EQ(sheet()->primaryButton()->text(), u"Cancelar devolución"_s);
    sheet()->primaryButton()->click();
    confirmReason();
    ASSERT_TRUE(waitForSnack(u"Devolución cancelada"_s));
    // An empty list counts only together with the end of loading, since a list may be empty while
    // it is being read again.
    ASSERT_TRUE(waitUntil([returns] { return returns->listed().empty() && !returns->loading(); }));
    const Json saleReturn = server.records(u"devoluciones"_s).front();
    EXPECT_TRUE(saleReturn.contains("cancelado_en"));
    EXPECT_EQ(saleReturn.value("motivo_cancelacion", Json()), "Error de captura");
    EXPECT_EQ(shop::stockOf(db(), u"p-refresco"_s), afterSale);
    // The stock also has to agree with its movements: 2 sold, 1 returned and that 1 taken out
    // again leave the start less 2.
    EXPECT_EQ(shop::stockOf(db(), u"p-refresco"_s),
              shop::startStock(u"p-refresco"_s) + shop::movementsOf(db(), u"p-refresco"_s));
}
