// Usage: render-purchases <output folder>
// Writes purchases-list, purchase-detail, wizard-capture, wizard-analysis, wizard-items,
// wizard-items-all, wizard-summary, orders and order-detail, each -wide/-compact and
// -light/-dark, drawn over the demo company synchronised from the fake server.

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/routes/route_guard.h"
#include "app/screens/purchase_orders_screen.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/services/api_service.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_spinner.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/render-support/render_support.h"

namespace {

const QSize kWide(1280, 800);
const QSize kCompact(390, 844);

struct Shot
{
    MyApp &root;
    QString out;
    bool ok = true;

    // The current view in both looks and both widths.
    void save(const QString &name, const std::function<void()> &again = {})
    {
        for (const bool dark : {false, true}) {
            root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize &size : {kWide, kCompact}) {
                root.resize(size);
                render::settle(250);
                // An overlay is opened again for the width it has to fit.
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

PurchasesScreen *openPurchases(MyApp &root)
{
    AppNav::go(root.pageStack()->currentPage(), QStringLiteral("/purchases"));
    PurchasesScreen *screen = nullptr;
    render::pumpUntil([&] {
        auto *guard = qobject_cast<RouteGuard *>(root.pageStack()->currentPage());
        screen = guard ? qobject_cast<PurchasesScreen *>(guard->content()) : nullptr;
        return screen != nullptr;
    });
    render::settle(300);
    return screen;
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
    QTemporaryDir tickets;
    const QStringList samples = DemoPurchases::writeSampleTickets(tickets.path());

    ShellFixture fixture;
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    const auto [access, refresh] = server.issueTokens();
    {
        QCoro::Task<void> saving = fixture.api->guardarTokens(access, demo.schema, refresh);
        bool done = false;
        [](QCoro::Task<void> task, bool *flag) -> QCoro::Task<void> {
            co_await std::move(task);
            *flag = true;
        }(std::move(saving), &done);
        render::pumpUntil([&] { return done; });
    }
    render::logInAdmin(fixture.services(true));
    MyApp root(fixture.services(true));
    root.resize(kWide);
    root.show();
    render::settle(400);
    {
        bool synced = false;
        [](AppState *state, bool *flag) -> QCoro::Task<void> {
            QCoro::Task<void> running = state->sync().sincronizarTodo();
            co_await std::move(running);
            *flag = true;
        }(root.state(), &synced);
        render::pumpUntil([&] { return synced; }, 30000);
    }
    render::pumpUntil([&] {
        return root.state()->inventory().purchases().size() == 3 &&
               root.state()->enterprise().comprasConOrden();
    });
    render::settle(400);

    Shot shot{root, out};
    PurchasesScreen *purchases = openPurchases(root);
    if (!purchases) {
        std::fprintf(stderr, "the purchases screen did not open\n");
        return 1;
    }
    shot.save(QStringLiteral("purchases-list"));
    const auto detail = [&] {
        closeOverlays(&root);
        purchases->_showPurchaseDetails(root.state()->inventory().purchases().front());
    };
    detail();
    shot.save(QStringLiteral("purchase-detail"), detail);
    closeOverlays(&root);

    // The AI wizard: the capture, a reading held back by the server, the rows, the summary.
    PurchaseScannerWizard *wizard = purchases->_openScanner(false);
    render::settle(400);
    shot.save(QStringLiteral("wizard-capture"));
    QFile lacteos(samples.value(0));
    lacteos.open(QIODevice::ReadOnly);
    const std::optional<Json> reading =
        DemoPurchases::readTicket(server, lacteos.readAll(), lacteos.fileName());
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

    purchases = openPurchases(root);
    wizard = purchases->_openScanner(false);
    render::settle(300);
    wizard->_readChosen(samples.value(1));
    render::pumpUntil([&] { return wizard->step() == PurchaseScannerWizard::stepItems; }, 30000);
    wizard->primaryButton()->click();
    render::settle(300);
    shot.save(QStringLiteral("wizard-summary"));
    root.pageStack()->pop();
    render::settle(400);

    // The purchase orders and one of them.
    purchases = openPurchases(root);
    PurchaseOrdersScreen *orders = purchases->_openOrders();
    render::pumpUntil([&] { return !orders->loading(); });
    render::settle(300);
    shot.save(QStringLiteral("orders"));
    Json sent;
    for (const Json &order : orders->ordenes())
        if (order["folio"] == "OC-0003")
            sent = order;
    const auto orderDetail = [&] {
        closeOverlays(&root);
        orders->_detalle(sent, true);
    };
    orderDetail();
    shot.save(QStringLiteral("order-detail"), orderDetail);
    closeOverlays(&root);
    return shot.ok ? 0 : 1;
}
