// Pictures of the physical inventory screens against the demo company of the fake vendor
// server (in this process, on 127.0.0.1), after logging in as its administrator:
//   render-physical-inventory <output folder>
// Each picture is written wide (1280 x 720) and compact (390 x 800), light and dark:
//   list: the counts of the demo shop; new-sheet: the new count sheet with some categories;
//   count: the open count's "Contar" tab after a few scans, with a pending choice;
//   count-offline: the card of a capture lost to the network;
//   review: its "Revisar" tab; apply-dialog: "Aplicar diferencias" asking over it;
//   applied: the applied count, read-only.
// Names end in "-wide-light", "-wide-dark", "-compact-light" and "-compact-dark".

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/physical_inventory/count_tab.h"
#include "app/screens/physical_inventory/physical_inventory_detail_screen.h"
#include "app/screens/physical_inventory/physical_inventory_screen.h"
#include "app/screens/physical_inventory/review_tab.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/render-support/render_support.h"

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "render-physical-inventory: %s\n", what);
    return 1;
}

template <typename T> T *visible(QWidget *root)
{
    for (T *found : root->findChildren<T *>()) {
        if (found->isVisible())
            return found;
    }
    return nullptr;
}

void scan(CountTab *tab, const QString &text)
{
    QTest::keyClicks(tab->field(), text);
    QTest::keyClick(tab->field(), Qt::Key_Return);
    render::pumpUntil([tab] { return !tab->enviando(); });
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    FakeVendorServer server;
    DemoCompany demo;
    demo.password = QStringLiteral("Demo-render1");
    demo.install(server);
    if (!server.listen())
        return fail("the fake server does not listen");

    QTemporaryDir dir;
    std::unique_ptr<QWidget> window(startApplication(render::onlineOptions(dir, server.baseUrl())));
    auto *root = qobject_cast<MyApp *>(window.get());
    if (!root)
        return fail("the application did not start");
    root->resize(1280, 720);
    root->show();
    const auto gate = [root] {
        return qobject_cast<SessionGate *>(root->pageStack()->currentPage());
    };
    if (!render::pumpUntil([&] { return gate() && gate()->shown() == QStringLiteral("login"); },
                           15000))
        return fail("no login");
    auto *login = root->findChild<LoginScreen *>();
    QTest::keyClicks(login->companyField(), demo.schema);
    QTest::keyClicks(login->userField(), demo.email);
    QTest::keyClicks(login->passwordField(), demo.password);
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    if (!render::pumpUntil(
            [&] { return gate() && gate()->shown().startsWith(QStringLiteral("home:")); }, 30000))
        return fail("the login did not lead home");
    // The first synchronisation brings the sample shop.
    render::pumpUntil([&] { return root->state()->products().products().size() >= 40; }, 30000);
    render::settle(800);

    render::Shooter shooter(root, out);
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/physical-inventory"));
    render::settle(300);
    auto *list = visible<PhysicalInventoryScreen>(root);
    if (!list || !render::pumpUntil([&] { return list->inventarios().has_value(); }))
        return fail("the list did not load");
    shooter.shoot(QStringLiteral("list"));

    // The new count sheet: some categories chosen.
    list->_nuevo();
    render::settle(400);
    if (AppOverlay::openIn(root).isEmpty())
        return fail("no new sheet");
    for (AppSelect *select : AppOverlay::openIn(root).last()->findChildren<AppSelect *>()) {
        if (select->comboBox()->findText(QStringLiteral("Solo algunas categorías")) >= 0) {
            select->comboBox()->setCurrentIndex(1);
            emit select->comboBox()->activated(1);
        }
    }
    for (CatalogChip *chip : AppOverlay::openIn(root).last()->findChildren<CatalogChip *>()) {
        if (chip->text() == QStringLiteral("Bebidas") || chip->text() == QStringLiteral("Lácteos"))
            chip->click();
    }
    AppOverlay::openIn(root).last()->findChild<QLineEdit *>()->setText(
        QStringLiteral("Refrigeradores"));
    shooter.shoot(QStringLiteral("new-sheet"));
    render::closeOverlays(root, 400);

    // The open count of the sample shop.
    QString open;
    QString applied;
    for (const Json &row : *list->inventarios()) {
        const std::string estado = row.value("estado", std::string());
        if (estado == "contando" && open.isEmpty())
            open = QString::fromStdString(row.value("uid", std::string()));
        if (estado == "aplicado" && applied.isEmpty())
            applied = QString::fromStdString(row.value("uid", std::string()));
    }
    list->_abrir(open);
    render::settle(300);
    auto *detail = visible<PhysicalInventoryDetailScreen>(root);
    if (!detail || !render::pumpUntil([&] { return detail->inventario().has_value(); }))
        return fail("the open count did not load");
    CountTab *tab = detail->countTab();
    if (!tab || !render::pumpUntil([&] { return tab->capturas().has_value(); }))
        return fail("no count tab");
    scan(tab, QStringLiteral("2*") + ean13(QStringLiteral("750100000013")));
    scan(tab, QStringLiteral("leche"));
    shooter.shoot(QStringLiteral("count"));

    // A capture lost to the network.
    tab->field()->clear();
    server.enqueue(
        "POST", QStringLiteral("/api/inventario-fisico/") + open + "/capturas/",
        FakeResponse::json(201, Json::object()).withFault(FakeResponse::Fault::closeMidAnswer));
    scan(tab, QStringLiteral("3*") + ean13(QStringLiteral("750100000005")));
    shooter.shoot(QStringLiteral("count-offline"));

    detail->showTab(1);
    render::settle(300);
    shooter.shoot(QStringLiteral("review"));
    // "Aplicar diferencias" asks over the dimmed page.
    if (const auto &apply = detail->scaffold()->inputs().primaryAction; apply && apply->onPressed) {
        apply->onPressed();
        render::settle(500);
        shooter.shoot(QStringLiteral("apply-dialog"));
        render::closeOverlays(root, 400);
    }

    root->pageStack()->pop();
    render::settle(400);
    list->_abrir(applied);
    render::settle(300);
    detail = visible<PhysicalInventoryDetailScreen>(root);
    if (!detail || !render::pumpUntil([&] { return detail->inventario().has_value(); }))
        return fail("the applied count did not load");
    shooter.shoot(QStringLiteral("applied"));
    return shooter.ok() ? 0 : 1;
}
