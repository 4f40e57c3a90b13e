// Usage: render-adjustments <output folder>
// Writes adjustments-list, adjustment-detail, form-new, form-chooser, form-prefilled,
// form-prefilled-card, reader-capture, reader-reading and reader-verification, each
// -wide/-compact and -light/-dark, drawn over the demo company synchronised from the fake server.

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/models/inventory_adjustment.h"
#include "app/providers/app_state.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/my_app.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/screens/adjustments/adjustment_scanner_wizard.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/widgets/navigation/page_stack.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/render-support/render_demo.h"
#include "tools/render-support/render_support.h"

namespace {

AdjustmentsScreen *openAdjustments(MyApp &root)
{
    return render::openRoute<AdjustmentsScreen>(root, QStringLiteral("/adjustments"));
}

// Two adjustments of the sample shop, one with a lot, one cancelled.
void recordSamples(AppState &state)
{
    // Without a lot the item keeps its default lot code and expiry. With one, it expires 30 days
    // from now, so the lot is not out of date whenever the pictures are drawn. The change is
    // signed: 6 adds stock and -3 takes it away.
    const auto line = [](const char *product, double change, const char *lot = nullptr) {
        AdjustmentItem item;
        item.productId = QString::fromLatin1(product);
        item.quantityChange = change;
        if (lot) {
            item.lotCode = QString::fromLatin1(lot);
            item.expirationDate = DateTime::now().addDays(30);
        }
        return item;
    };
    InventoryAdjustment counted;
    // This uid is how the detail step in main finds the adjustment to open, so the two literals
    // must change together.
    counted.uid = QStringLiteral("1749512345678");
    counted.warehouseId = QStringLiteral("alm-matriz");
    counted.reason = QStringLiteral("Conteo de fin de mes");
    counted.date = DateTime::now().addDays(-2);
    counted.items = {line("prod-leche-entera-1l", 6, "L-0612"), line("prod-arroz-1kg", -3)};
    render::runTask(state.inventory().addAdjustment(counted, QString(), QString()));
    InventoryAdjustment broken;
    broken.uid = QStringLiteral("1749598765432");
    broken.warehouseId = QStringLiteral("alm-matriz");
    broken.reason = QStringLiteral("Merma: botellas rotas en el piso de venta");
    broken.date = DateTime::now().addDays(-1);
    broken.items = {line("prod-arroz-1kg", -1)};
    render::runTask(state.inventory().addAdjustment(broken, QString(), QString()));
    // The reload comes after both adjustments, so the product list is read again with whatever
    // they changed.
    render::runTask(state.products().loadProducts());
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is being built, so this choice has
    // to come first.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    render::DemoShop shop;
    if (!shop.start())
        return 1;
    FakeVendorServer &server = shop.server;
    // The folder is deleted with this object. The sheets in it are opened by path near the end of
    // main, so it has to live as long as the run.
    QTemporaryDir sheets;
    const QStringList samples = DemoAdjustments::writeSampleSheets(sheets.path());

    shop.signIn();
    MyApp root(shop.fixture.services(true));
    render::showAndSync(root);
    // The samples name products by uid, so nothing is recorded until the synchronised catalogue
    // holds the milk.
    render::pumpUntil([&] {
        return root.state()->products().productByUid(QStringLiteral("prod-leche-entera-1l")) !=
               nullptr;
    });
    recordSamples(*root.state());
    render::settle(400);

    render::Shot shot{root, out};
    AdjustmentsScreen *screen = openAdjustments(root);
    if (!screen) {
        std::fprintf(stderr, "the adjustments screen did not open\n");
        return 1;
    }
    shot.save(QStringLiteral("adjustments-list"));
    // Closes any open overlay first, so a repeated call replaces the sheet instead of stacking a
    // second one. The adjustment is looked up again on each call, and if the uid is not there no
    // sheet opens.
    const auto detail = [&] {
        render::closeOverlays(&root);
        for (const InventoryAdjustment &a : root.state()->inventory().adjustments())
            if (a.uid == QStringLiteral("1749512345678"))
                screen->_showAdjustmentDetail(a);
    };
    detail();
    shot.save(QStringLiteral("adjustment-detail"), detail);
    render::closeOverlays(&root);

    AdjustmentFormPage *fresh = screen->_openForm();
    render::settle(400);
    shot.save(QStringLiteral("form-new"));
    // The product chooser over the new form, searching.
    const auto chooser = [&] {
        render::closeOverlays(&root);
        if (!fresh || !fresh->card())
            return;
        // The list is searched for only after the click and the pause, because the chooser has to
        // be on screen before its search box can be found. Setting the text emits textChanged, as
        // typing would.
        fresh->card()->productChooser()->button()->click();
        render::settle(400);
        if (auto *list = root.findChild<ProductMapperList *>())
            list->searchEdit()->setText(QStringLiteral("leche"));
    };
    chooser();
    shot.save(QStringLiteral("form-chooser"), chooser);
    render::closeOverlays(&root);
    // The new form leaves the stack before the route is opened again and the reader starts from
    // the list.
    root.pageStack()->pop();
    render::settle(300);

    // The reader: the capture, a reading held back by the server, the verification.
    screen = openAdjustments(root);
    AdjustmentScannerWizard *reader = screen->_openScanner();
    render::settle(400);
    shot.save(QStringLiteral("reader-capture"));
    QFile sheet(samples.value(0));
    sheet.open(QIODevice::ReadOnly);
    // The sheet is read here beforehand, so that the result can be handed to the fake server as
    // its answer. If there is no reading, an empty object is sent in its place.
    const std::optional<Json> reading =
        DemoAdjustments::readSheet(server, sheet.readAll(), sheet.fileName());
    // Queued before the reader sends its request, so this answer is waiting for it. The 20 second
    // delay keeps the reader on its waiting step long enough to be drawn.
    server.enqueue("POST", QStringLiteral("/api/ia/ajuste/"),
                   FakeResponse::json(200, {{"ajuste", reading.value_or(Json::object())}})
                       .after(std::chrono::seconds(20)));
    reader->_leer(samples.value(0));
    render::settle(300);
    shot.save(QStringLiteral("reader-reading"));
    // Keeps the event loop turning until the delayed answer arrives. The limit has to stay above
    // the 20 seconds given to the server, or the wait would end before the verification step.
    render::pumpUntil([&] { return reader->step() == AdjustmentScannerWizard::stepVerification; },
                      30000);
    render::settle(300);
    shot.save(QStringLiteral("reader-verification"));

    AdjustmentFormPage *form = reader->_pasarAlAjuste();
    render::settle(400);
    shot.save(QStringLiteral("form-prefilled"));
    if (form) {
        // Index 0 is the first item read from the sheet. This picture is taken only when the
        // reader returned a form.
        form->_goToItem(0);
        render::settle(300);
        shot.save(QStringLiteral("form-prefilled-card"));
    }
    return shot.ok ? 0 : 1;
}
