// Usage: render-checkout <output folder>
// Writes checkout-single, checkout-card, checkout-mixed, checkout-credit and receipt, each
// -light/-dark and -wide/-compact, drawn over the checkout tests' small shop.

#include <cstdio>
#include <functional>
#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/models/branch_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/ui/app_spinner.h"
#include "platform/store/database.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tools/render-support/render_support.h"

namespace {

// setText replaces the whole content and emits textChanged but not textEdited, so the checkout has
// to react to the former for these amounts to count.
void renderType(QLineEdit *field, const QString &text)
{
    field->setText(text);
}

// The branch's receipt settings as a shop fills them in.
void renderTicketSettings(CheckoutHarness &shop)
{
    store::Database &db = shop.db();
    auto query = branchs(db).query();
    // The result is dereferenced unchecked: the harness has to hold a branch with the uid suc-1.
    // The whole record is read, changed and put back, so its other fields keep their values.
    Branch branch = *BranchQueryFilter::uidEqualTo(query, QStringLiteral("suc-1")).findFirst();
    branch.ticketBusinessName = QStringLiteral("Abarrotes Lupita");
    branch.ticketSlogan = QStringLiteral("Lo de siempre, cerca de ti");
    branch.ticketRfc = QStringLiteral("LUHA800101AB1");
    branch.phone = QStringLiteral("55 1234 5678");
    branch.ticketFarewell = QStringLiteral("GRACIAS POR SU COMPRA");
    branchs(db).put(branch);
    // The provider learns of the stored branch through the event loop. Going on at once could draw
    // a receipt without the business name.
    render::pumpUntil([&shop] {
        const auto &current = shop.state().branches().currentBranch();
        return current && current->ticketBusinessName.has_value();
    });
}

// Two whole quantities and a fractional one, 0.75, so the ticket shows both kinds of line.
void renderTicket(CheckoutHarness &shop)
{
    shop.add(QStringLiteral("p-refresco"), 2);
    shop.add(QStringLiteral("p-arroz"), 1);
    shop.add(QStringLiteral("p-queso"), 0.75);
}

// One picture's recipe. The name becomes part of the file name and of the error message; the
// function runs once the checkout is open.
struct RenderScene
{
    const char *name;
    // Fills the ticket and the checkout; answers whether the receipt is the picture.
    std::function<bool(CheckoutHarness &, CheckoutModal &)> then;
};

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv, QStringLiteral("render-checkout"));

    const std::vector<RenderScene> scenes = {
        {"checkout-single",
         [](CheckoutHarness &, CheckoutModal &checkout) {
             renderType(checkout.receivedField(), QStringLiteral("300"));
             return false;
         }},
        {"checkout-card",
         [](CheckoutHarness &, CheckoutModal &checkout) {
             // Clicks the tile found by its key, which takes the same path as a cashier's choice.
             for (PaymentMethodButton *tile : checkout.tiles()) {
                 if (tile->key() == QStringLiteral("tarjeta"))
                     tile->click();
             }
             return false;
         }},
        {"checkout-mixed",
         [](CheckoutHarness &, CheckoutModal &checkout) {
             // Mixed payment is switched on before its fields are asked for. The 100 in cash and
             // 200 by card add up to 300, the amount the single scene receives.
             checkout.setMixedPayment(true);
             renderType(checkout.amountField(QStringLiteral("efectivo")), QStringLiteral("100"));
             renderType(checkout.amountField(QStringLiteral("tarjeta")), QStringLiteral("200"));
             return false;
         }},
        {"checkout-credit",
         [](CheckoutHarness &shop, CheckoutModal &checkout) {
             // The customer comes first, since a credit sale needs someone who owes it.
             shop.setCustomer(QStringLiteral("cli-carla"));
             checkout.setCreditSale(true);
             renderType(checkout.downPaymentField(), QStringLiteral("100"));
             renderType(checkout.monthsField(), QStringLiteral("3"));
             renderType(checkout.interestField(), QStringLiteral("5"));
             return false;
         }},
        {"receipt",
         [](CheckoutHarness &shop, CheckoutModal &checkout) {
             shop.setCustomer(QStringLiteral("cli-ana"));
             checkout.setMixedPayment(true);
             renderType(checkout.amountField(QStringLiteral("tarjeta")), QStringLiteral("100"));
             renderType(checkout.amountField(QStringLiteral("efectivo")), QStringLiteral("150"));
             // Confirmed after both parts, 100 and 150, are typed. The receipt opens later, so
             // true tells the caller to wait for it.
             checkout.confirmButton()->click();
             return true;
         }},
    };

    int failures = 0;
    // Two themes, two sizes and five scenes make twenty pictures.
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        for (const bool compact : {false, true}) {
            for (const RenderScene &scene : scenes) {
                // Each picture gets a new shop and window, so no customer, payment or sale leaks
                // into the next. The shop is declared first and thus outlives the window, whose
                // widgets use its state.
                CheckoutHarness shop;
                renderTicketSettings(shop);
                renderTicket(shop);
                QWidget window;
                // Installed before the checkout is opened, because its widgets look the state up
                // through the window.
                AppScope::install(&window, &shop.state());
                window.resize(compact ? 390 : 1280, compact ? 844 : 900);
                window.show();
                render::pump(50);
                // A QCoro task starts running on the call, so the modal can be searched for right
                // away. The task is held but not awaited, as nobody here closes the checkout.
                QCoro::Task<bool> opened = showCheckoutModal(&window, [] {});
                auto *checkout = window.findChild<CheckoutModal *>();
                if (!checkout) {
                    ++failures;
                    continue;
                }
                render::pump(100);
                const bool receipt = scene.then(shop, *checkout);
                // Scenes that answer false skip the wait. When the receipt does not appear, a
                // failure is counted and the window is still saved, showing where it stopped.
                if (receipt &&
                    !render::pumpUntil([&window] { return window.findChild<ReceiptModal *>(); })) {
                    std::fprintf(stderr, "render-checkout: no receipt for %s\n", scene.name);
                    ++failures;
                }
                render::pump(200);
                // A focused field has a blinking caret, which would make the picture depend on the
                // moment it is taken.
                if (QWidget *focused = QApplication::focusWidget())
                    focused->clearFocus();
                // Puts the spinners at one fixed point, so that repeated runs give the same
                // picture.
                for (AppSpinner *spinner : window.findChildren<AppSpinner *>())
                    spinner->setValue(0.75);
                // Gives, for example, checkout-card-compact-dark.png. The arguments go in with one
                // call, so a percent sign in the folder's name is not taken for a placeholder.
                const QString file =
                    QStringLiteral("%1/%2-%3-%4.png")
                        .arg(out, QString::fromUtf8(scene.name),
                             compact ? QStringLiteral("compact") : QStringLiteral("wide"),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"));
                failures += render::savePicture(window.grab(), file) ? 0 : 1;
                AppScope::install(&window, nullptr);
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
