/*
 * Draws the sale sheets over a plain page and saves each one in light and dark, with a full pass
 * for each width. renderAll() sets up a pharmacy fixture, fills one ticket and opens the sheets in
 * turn over the same window. The cart carries over from sheet to sheet, so their order matters:
 * the discounts shown on the ticket are cleared before the layaway. Each capture closes the
 * overlays it has drawn, leaving the window free for the next sheet. A failed save in either pass
 * makes the program return 1.
 */
#include <functional>

#include <QApplication>
#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/bulk_quantity_dialog.h"
#include "app/widgets/pos/cart/cart_customer.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/customer_payment_sheet.h"
#include "app/widgets/pos/layaway_sheet.h"
#include "platform/preferences/preferences.h"
#include "tests/app/widgets/pos/pos_test_helpers.h"
#include "tools/render-support/render_support.h"

// Usage: render-ticket <output folder>
// Writes ticket-, customer-search-, customer-search-none-, bulk-, layaway- and payment-
// followed by wide or compact and light or dark.
namespace {

using namespace Qt::StringLiterals;

// The sale screen under the sheets: a plain page in the look's background.
class RenderHostPage final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Read from the current theme at each paint, so a repaint is enough to follow a change of
        // look.
        const AppColors &k = AppTheme::current().colors();
        painter.fillRect(rect(), k.background);
        painter.setPen(k.mutedForeground);
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignLeft | Qt::AlignTop,
                         u"Punto de venta"_s);
    }
};

bool saveShot(QWidget *window, const QString &path)
{
    // Gives a sheet just opened, or a look just switched, time to be laid out and painted before
    // the grab.
    settle(120);
    return render::savePicture(window->grab(), path);
}

// A pharmacy's ticket: coffee with its gift, sugar by weight, a prescription product with its
// prescription, the customer with an exclusive discount and a ticket discount.
void fillTicket(PosFixture &pos)
{
    pos.add(u"cafe"_s, 2);
    pos.add(u"azucar"_s, 1.25);
    pos.add(u"amox"_s, 1);
    CartProvider &cart = pos.cart();
    cart.setCustomer(pos.state().customers().getCustomerByUid(u"cli-1"_s));
    cart.setPrescriptionData(u"doc-1"_s, u"Dra. Ana Martínez"_s, u"000123"_s);
    cart.setRecetaAccion(u"retenida"_s);
    // The reward is passed as an amount worked out from the subtotal at this point, so the lines
    // have to be in the cart already: a subtotal of 200 would give 10.
    cart.applyLoyaltyReward(u"Descuento exclusivo 5%"_s, 0, cart.subtotal() * 0.05);
    cart.setDiscount(CartDiscountType::percent, 10);
}

bool renderAll(const QString &out, const bool compact)
{
    const QString width = compact ? u"compact"_s : u"wide"_s;
    AppTheme::apply(AppTheme::light());
    // A new fixture for each pass, so the wide run leaves no cart or open sheet to the compact
    // one.
    PosFixture pos(u"farmacia"_s);
    // fillTicket() names this same uid and doctor in its prescription data.
    pos.addDoctor(u"doc-1"_s, u"Dra. Ana Martínez"_s, u"1234567"_s);
    pos.addCreditSale(u"venta-1"_s, u"F-101"_s, 850, 200);
    // Two bought bring one free, and fillTicket() adds exactly two coffees, the fewest that earn
    // the gift.
    pos.setPromotions(Json::array({{{"id", "2x1"},
                                    {"name", "Café de regalo"},
                                    {"type", "buyXGetY"},
                                    {"productIds", Json::array({"cafe-pz"})},
                                    {"buyQuantity", 2},
                                    {"giftProductId", "cafe-pz"},
                                    {"giftQuantity", 1}}}));
    pos.start(compact);
    fillTicket(pos);
    // Declared after `pos`, so it is destroyed first, while its parent widget still exists.
    RenderHostPage page(pos.host());
    page.setGeometry(pos.host()->rect());
    page.show();
    QWidget *window = pos.host();
    bool ok = true;

    // Each sheet in light, then in dark switched while it is open.
    const auto both = [&](const QString &name) {
        AppTheme::apply(AppTheme::light());
        ok &= saveShot(window, out + u"/"_s + name + u"-"_s + width + u"-light.png"_s);
        AppTheme::apply(AppTheme::dark());
        // Asks for a repaint in the new colours, since the page reads them when it paints.
        window->update();
        ok &= saveShot(window, out + u"/"_s + name + u"-"_s + width + u"-dark.png"_s);
        AppTheme::apply(AppTheme::light());
        // The next sheet must open over a bare window, or this one would still show beneath it and
        // topPanel() could be looking at leftovers.
        for (AppOverlay *overlay : AppOverlay::openIn(window))
            overlay->finish();
        settle(80);
    };

    showCartModal(window);
    settle();
    both(u"ticket"_s);
    // The same ticket scrolled to its lines: the gift and the prescription badge.
    showCartModal(window);
    settle();
    if (auto *modal = topPanel<CartModal>(window)) {
        if (auto *scroll = modal->findChild<QScrollArea *>()) {
            // The scroll bar's maximum is known once the content is laid out; read too early, it
            // could leave the view short of the last lines.
            settle();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
    }
    both(u"ticket-lines"_s);

    // The customer search by name: found, and a name nobody has.
    const auto searchFor = [&](const QString &text) {
        // Opens the cart again each time, because both() has closed it together with the search
        // sheet.
        showCartModal(window);
        settle();
        if (auto *modal = topPanel<CartModal>(window)) {
            if (auto *box = modal->findChild<QAbstractButton *>(u"customerBox"_s))
                box->click();
            settle();
            if (auto *search = topPanel<CustomerSearchSheet>(window))
                search->field()->setText(text);
        }
    };
    searchFor(u"ana"_s);
    both(u"customer-search"_s);
    searchFor(u"Roberto Salinas"_s);
    both(u"customer-search-none"_s);

    ProductPresentation bulk = pos.presentation(u"azucar-kg"_s);
    showBulkQuantityDialog(window, bulk, u"Azúcar a granel"_s);
    settle();
    if (auto *dialog = topPanel<BulkQuantityDialog>(window)) {
        dialog->amountField()->setText(u"50"_s);
        // QLineEdit emits textEdited for typing but not for setText(), so the signal is sent by
        // hand for the dialog to react as it would to a user.
        emit dialog->amountField()->textEdited(u"50"_s);
    }
    both(u"bulk"_s);

    // A layaway takes no discounts.
    pos.cart().clearDiscount();
    // fillTicket() set two discounts, a percentage and a loyalty reward, and each has its own call
    // to remove it.
    pos.cart().clearLoyaltyReward();
    showLayawaySheet(window);
    settle();
    both(u"layaway"_s);

    openCustomerPaymentSheet(window);
    settle();
    if (auto *sheet = topPanel<CustomerPaymentSheet>(window)) {
        // Settles before looking, so that the picker opened by the click is there, and again
        // afterwards, so that the choice has taken effect before the next selector is clicked.
        // Without a picker or a row it picks nothing.
        const auto pickFirst = [window] {
            settle();
            if (auto *picker = topPanel<EntitySheetBody>(window)) {
                if (auto *row = picker->content()->findChild<QAbstractButton *>(u"pickRow"_s))
                    row->click();
            }
            settle();
        };
        sheet->customerSelector()->click();
        pickFirst();
        sheet->saleSelector()->click();
        pickFirst();
    }
    both(u"payment"_s);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);
    bool ok = renderAll(out, false);
    // &= does not short-circuit, so the compact pass is drawn even when the wide one failed.
    ok &= renderAll(out, true);
    return ok ? 0 : 1;
}
