// Usage: render-adjustments <output folder>
// Writes adjustments-list, adjustment-detail, form-new, form-chooser, form-prefilled,
// form-prefilled-card, reader-capture, reader-reading and reader-verification, each
// -wide/-compact and -light/-dark, drawn over the demo company synchronised from the fake server.

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>

#include "app/models/inventory_adjustment.h"
#include "app/providers/app_state.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/routes/route_guard.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/screens/adjustments/adjustment_scanner_wizard.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/services/api_service.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_spinner.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/render-support/render_support.h"

namespace {

const QSize kWide(1280, 800);
const QSize kCompact(390, 844);

struct Shot
{
    MyApp &root;
    QString out;
    bool ok = true;

    void save(const QString &name, const std::function<void()> &again = {})
    {
        for (const bool dark : {false, true}) {
            root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize &size : {kWide, kCompact}) {
                root.resize(size);
                render::settle(250);
                if (again) {
                    again();
                    render::settle(450);
                }
                for (AppSpinner *spinner : root.findChildren<AppSpinner *>())
                    spinner->setValue(0.7);
                const QString suffix =
                    (size == kWide ? QStringLiteral("-wide") : QStringLiteral("-compact")) +
                    (dark ? QStringLiteral("-dark") : QString());
                ok &= render::savePicture(root.grab(),
                                          out + u'/' + name + suffix + QStringLiteral(".png"));
            }
        }
        root.state()->theme().setTheme(ThemeMode::light);
        root.resize(kWide);
        render::settle(200);
    }
};

void closeOverlays(QWidget *root)
{
    for (AppOverlay *overlay : AppOverlay::openIn(root))
        overlay->finish();
    render::settle(300);
}

AdjustmentsScreen *openAdjustments(MyApp &root)
{
    AppNav::go(root.pageStack()->currentPage(), QStringLiteral("/adjustments"));
    AdjustmentsScreen *screen = nullptr;
    render::pumpUntil([&] {
        auto *guard = qobject_cast<RouteGuard *>(root.pageStack()->currentPage());
        screen = guard ? qobject_cast<AdjustmentsScreen *>(guard->content()) : nullptr;
        return screen != nullptr;
    });
    render::settle(300);
    return screen;
}

void run(QCoro::Task<void> task)
{
    bool done = false;
    [](QCoro::Task<void> t, bool *flag) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), &done);
    render::pumpUntil([&] { return done; }, 30000);
}

// Two adjustments of the sample shop, one with a lot, one cancelled.
void recordSamples(AppState &state)
{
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
    counted.uid = QStringLiteral("1749512345678");
    counted.warehouseId = QStringLiteral("alm-matriz");
    counted.reason = QStringLiteral("Conteo de fin de mes");
    counted.date = DateTime::now().addDays(-2);
    counted.items = {line("prod-leche-entera-1l", 6, "L-0612"), line("prod-arroz-1kg", -3)};
    run(state.inventory().addAdjustment(counted, QString(), QString()));
    InventoryAdjustment broken;
    broken.uid = QStringLiteral("1749598765432");
    broken.warehouseId = QStringLiteral("alm-matriz");
    broken.reason = QStringLiteral("Merma: botellas rotas en el piso de venta");
    broken.date = DateTime::now().addDays(-1);
    broken.items = {line("prod-arroz-1kg", -1)};
    run(state.inventory().addAdjustment(broken, QString(), QString()));
    run(state.products().loadProducts());
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    FakeVendorServer server;
    DemoCompany demo;
    demo.password = QStringLiteral("Render-Demo-1");
    demo.install(server);
    if (!server.listen()) {
        std::fprintf(stderr, "the demo server did not start\n");
        return 1;
    }
    QTemporaryDir sheets;
    const QStringList samples = DemoAdjustments::writeSampleSheets(sheets.path());

    ShellFixture fixture;
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    const auto [access, refresh] = server.issueTokens();
    run(fixture.api->guardarTokens(access, demo.schema, refresh));
    render::logInAdmin(fixture.services(true));
    MyApp root(fixture.services(true));
    root.resize(kWide);
    root.show();
    render::settle(400);
    run(root.state()->sync().sincronizarTodo());
    render::pumpUntil([&] { return root.state()->products().productByUid(QStringLiteral(
                                       "prod-leche-entera-1l")) != nullptr; });
    recordSamples(*root.state());
    render::settle(400);

    Shot shot{root, out};
    AdjustmentsScreen *screen = openAdjustments(root);
    if (!screen) {
        std::fprintf(stderr, "the adjustments screen did not open\n");
        return 1;
    }
    shot.save(QStringLiteral("adjustments-list"));
    const auto detail = [&] {
        closeOverlays(&root);
        for (const InventoryAdjustment &a : root.state()->inventory().adjustments())
            if (a.uid == QStringLiteral("1749512345678"))
                screen->_showAdjustmentDetail(a);
    };
    detail();
    shot.save(QStringLiteral("adjustment-detail"), detail);
    closeOverlays(&root);

    AdjustmentFormPage *fresh = screen->_openForm();
    render::settle(400);
    shot.save(QStringLiteral("form-new"));
    // The product chooser over the new form, searching.
    const auto chooser = [&] {
        closeOverlays(&root);
        if (!fresh || !fresh->card())
            return;
        fresh->card()->productChooser()->button()->click();
        render::settle(400);
        if (auto *list = root.findChild<ProductMapperList *>())
            list->searchEdit()->setText(QStringLiteral("leche"));
    };
    chooser();
    shot.save(QStringLiteral("form-chooser"), chooser);
    closeOverlays(&root);
    root.pageStack()->pop();
    render::settle(300);

    // The reader: the capture, a reading held back by the server, the verification.
    screen = openAdjustments(root);
    AdjustmentScannerWizard *reader = screen->_openScanner();
    render::settle(400);
    shot.save(QStringLiteral("reader-capture"));
    QFile sheet(samples.value(0));
    sheet.open(QIODevice::ReadOnly);
    const std::optional<Json> reading =
        DemoAdjustments::readSheet(server, sheet.readAll(), sheet.fileName());
    server.enqueue("POST", QStringLiteral("/api/ia/ajuste/"),
                   FakeResponse::json(200, {{"ajuste", reading.value_or(Json::object())}})
                       .after(std::chrono::seconds(20)));
    reader->_leer(samples.value(0));
    render::settle(300);
    shot.save(QStringLiteral("reader-reading"));
    render::pumpUntil(
        [&] { return reader->step() == AdjustmentScannerWizard::stepVerification; }, 30000);
    render::settle(300);
    shot.save(QStringLiteral("reader-verification"));

    AdjustmentFormPage *form = reader->_pasarAlAjuste();
    render::settle(400);
    shot.save(QStringLiteral("form-prefilled"));
    if (form) {
        form->_goToItem(0);
        render::settle(300);
        shot.save(QStringLiteral("form-prefilled-card"));
    }
    return shot.ok ? 0 : 1;
}
