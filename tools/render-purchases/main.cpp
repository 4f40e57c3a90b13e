// Usage: render-purchases <output folder>
// Writes purchases-list, purchase-detail, wizard-capture, file-dialog, wizard-analysis,
// wizard-items, wizard-items-all, wizard-summary, orders and order-detail, each -wide/-compact
// and -light/-dark, drawn over the demo company synchronised from the fake server.

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/theme_provider.h"
#include "app/routes/my_app.h"
#include "app/screens/purchase_orders_screen.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/navigation/page_stack.h"
#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/render-support/render_demo.h"
#include "tools/render-support/render_support.h"

using namespace Qt::StringLiterals;

namespace {

// Called again after each return from the wizard, so that main works with the screen now shown and
// not with an older pointer.
PurchasesScreen *openPurchases(MyApp &root)
{
    return render::openRoute<PurchasesScreen>(root, QStringLiteral("/purchases"));
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    render::DemoShop shop;
    if (!shop.start())
        return 1;
    FakeVendorServer &server = shop.server;
    // The folder is deleted with this object, so it has to live until the last ticket has been
    // read.
    QTemporaryDir tickets;
    const QStringList samples = DemoPurchases::writeSampleTickets(tickets.path());

    shop.signIn();
    MyApp root(shop.fixture.services(true));
    render::showAndSync(root);
    // Both conditions come from the synchronisation. The details below take the first purchase
    // with front(), which needs a list that is not empty.
    render::pumpUntil([&] {
        return root.state()->inventory().purchases().size() == 3 &&
               root.state()->enterprise().comprasConOrden();
    });
    render::settle(400);

    render::Shot shot{root, out};
    PurchasesScreen *purchases = openPurchases(root);
    if (!purchases) {
        std::fprintf(stderr, "the purchases screen did not open\n");
        return 1;
    }
    shot.save(QStringLiteral("purchases-list"));
    // Closes what is open before opening the sheet again, so it can be run repeatedly and leave a
    // single sheet.
    const auto detail = [&] {
        render::closeOverlays(&root);
        purchases->_showPurchaseDetails(root.state()->inventory().purchases().front());
    };
    detail();
    shot.save(QStringLiteral("purchase-detail"), detail);
    render::closeOverlays(&root);

    // The AI wizard: the capture, a reading held back by the server, the rows, the summary.
    PurchaseScannerWizard *wizard = purchases->_openScanner(false);
    render::settle(400);
    shot.save(QStringLiteral("wizard-capture"));
    // "Archivo": the file dialog, in Spanish, over the sample tickets.
    wizard->captureStep()->fileButton()->click();
    QFileDialog *dialog = nullptr;
    // The dialog appears some time after the click, so it is looked for on each turn until it is
    // visible. If none is found the pointer stays null and its pictures are skipped.
    render::pumpUntil([&] {
        dialog = root.findChild<QFileDialog *>();
        return dialog && dialog->isVisible();
    });
    if (dialog) {
        dialog->setDirectory(tickets.path());
        for (const bool dark : {false, true}) {
            root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            // The dialog is a window of its own, which a grab of root would not contain, so it is
            // resized and grabbed itself. A width of 900 is named wide and 390 compact, the border
            // being 400.
            for (const QSize &size : {QSize(900, 560), QSize(390, 600)}) {
                dialog->resize(size);
                render::settle(400);
                shot.ok &= render::savePicture(dialog->grab(),
                                               out + QStringLiteral("/file-dialog-") +
                                                   (size.width() > 400 ? u"wide"_s : u"compact"_s) +
                                                   (dark ? u"-dark"_s : QString()) + u".png"_s);
            }
        }
        root.state()->theme().setTheme(ThemeMode::light);
        // Rejected without choosing: the ticket is handed to the wizard directly further down.
        dialog->reject();
        render::settle(300);
    }
    QFile lacteos(samples.value(0));
    lacteos.open(QIODevice::ReadOnly);
    // The answer is worked out beforehand from the ticket's own bytes; without a reading an empty
    // object is sent in its place.
    const std::optional<Json> reading =
        DemoPurchases::readTicket(server, lacteos.readAll(), lacteos.fileName());
    // Queued before the wizard asks. The 20 seconds of delay keep the analysis on screen while it
    // is photographed, and they fit in the 30 seconds waited for below; a longer delay needs a
    // longer wait.
    server.enqueue("POST", QStringLiteral("/api/ia/compra-foto/"),
                   FakeResponse::json(200, {{"compra", reading.value_or(Json::object())}})
                       .after(std::chrono::seconds(20)));
    wizard->_readChosen(samples.value(0));
    render::settle(300);
    shot.save(QStringLiteral("wizard-analysis"));
    render::pumpUntil([&] { return !wizard->reading(); }, 30000);
    wizard->_goToItem(3);
    render::settle(300);
    shot.save(QStringLiteral("wizard-items"));
    wizard->_setShowAll(true);
    shot.save(QStringLiteral("wizard-items-all"));
    root.pageStack()->pop();
    render::settle(400);

    // The pop above took the wizard away, so both pointers are fetched anew.
    purchases = openPurchases(root);
    wizard = purchases->_openScanner(false);
    render::settle(300);
    wizard->_readChosen(samples.value(1));
    // No delayed answer is queued for this second ticket. The wait is for the items step itself,
    // because the primary button is pressed there to reach the summary.
    render::pumpUntil([&] { return wizard->step() == PurchaseScannerWizard::stepItems; }, 30000);
    wizard->primaryButton()->click();
    render::settle(300);
    shot.save(QStringLiteral("wizard-summary"));
    root.pageStack()->pop();
    render::settle(400);

    // The purchase orders and one of them.
    purchases = openPurchases(root);
    PurchaseOrdersScreen *orders = purchases->_openOrders();
    // The search below goes through the loaded orders, so it would find nothing if it ran earlier.
    render::pumpUntil([&] { return !orders->loading(); });
    render::settle(300);
    shot.save(QStringLiteral("orders"));
    // Kept as a copy, so the detail can be reopened without searching again. With no matching
    // folio it stays as constructed.
    Json sent;
    for (const Json &order : orders->ordenes())
        if (order["folio"] == "OC-0003")
            sent = order;
    // Captures `sent` by reference, so it may run only after the search has filled it.
    const auto orderDetail = [&] {
        render::closeOverlays(&root);
        orders->_detalle(sent, true);
    };
    orderDetail();
    shot.save(QStringLiteral("order-detail"), orderDetail);
    render::closeOverlays(&root);
    // Pictures of the file dialog count here too, as their results were added to shot.ok.
    return shot.ok ? 0 : 1;
}
