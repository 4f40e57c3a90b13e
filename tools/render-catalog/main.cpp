/*
 * Draws a fixed set of pictures of the running app, over a demo shop kept in a temporary folder.
 * The entry point starts the services, seeds the shop, logs in and shows one window, which the
 * inventory pass and then the catalogue pass share. Each step opens a route, waits, finds the
 * screen below the current page and saves the window at a given size. Theme, size, open overlays
 * and the page stack carry over from one picture to the next, so steps put back the light theme
 * and the wide size and close what they opened. A failed picture is remembered in a flag that ends
 * up in the exit code.
 */
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/kardex_tab.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/screens/categories/categories_screen.h"
#include "app/screens/price_checker/price_checker_screen.h"
#include "app/screens/products/presentation_draft.h"
#include "app/screens/products/product_form_modal.h"
#include "app/screens/products/products_screen.h"
#include "app/providers/product_provider.h"
#include "app/widgets/products/quick_product_sheet.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/navigation/notification_bell.h"
#include "platform/preferences/preferences.h"
#include "tools/render-catalog/demo_catalog.h"
#include "tools/render-support/render_support.h"

// Usage: render-catalog <output folder> [inventory|catalogue]
// Writes inventory-stock-{wide,compact}[-dark].png, inventory-kardex-{wide,compact}[-dark].png
// and inventory-alerts-wide.png (the bell's panel over the stock tab); products, editor-new,
// editor-stored, quick-sheet, categories and price-checker, each -wide and -compact;
// price-checker-empty -wide, -1580 and -compact, light and dark.
namespace {

void settle(const int ms = 200)
{
    render::settle(ms);
}

bool save(QWidget *root, const QSize &size, const QString &path)
{
    return render::saveAt(root, size, path, 200);
}

// Searches below the current page, so a screen of the same type on another page of the stack is
// not picked up. Gives null when the page holds no T, which callers use to tell that a route did
// not open.
template <class T> T *find(MyApp &root)
{
    return root.pageStack()->currentPage()->findChild<T *>();
}

bool renderInventory(MyApp &root, const QString &out)
{
    AppNav::go(root.pageStack()->currentPage(), QStringLiteral("/inventory"));
    settle(400);
    auto *screen = find<InventoryScreen>(root);
    if (!screen) {
        std::fprintf(stderr, "the inventory screen did not open\n");
        return false;
    }
    // Results are joined with &=, which does not short-circuit: after one failed picture the rest
    // are still drawn, and the failure still reaches the exit code.
    bool ok = true;
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        settle();
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral(".png");
        screen->tabBar()->setCurrent(0);
        ok &= save(&root, QSize(1280, 800), out + "/inventory-stock-wide" + suffix);
        // Scrolled past the lots to the list.
        QScrollBar *bar = screen->stockTab()->findChild<QScrollArea *>()->verticalScrollBar();
        // The maximum is read after the wide picture has been taken, because the scroll range
        // depends on the size the tab was last laid out at.
        bar->setValue(bar->maximum());
        ok &= save(&root, QSize(1280, 800), out + "/inventory-stock-list-wide" + suffix);
        bar->setValue(0);
        ok &= save(&root, QSize(390, 844), out + "/inventory-stock-compact" + suffix);
        // Read again rather than reused: the 390-wide layout has a scroll range of its own, so the
        // wide maximum could stop short of the end.
        bar->setValue(bar->maximum());
        ok &= save(&root, QSize(390, 844), out + "/inventory-stock-list-compact" + suffix);
        bar->setValue(0);
        screen->tabBar()->setCurrent(1);
        // The ledger's first page is read on the worker.
        for (int i = 0; i < 100 && screen->kardexTab()->busy(); ++i)
            settle(20);
        // The wait above ends after 100 rounds of settle(20), nominally two seconds. If the tab is
        // still busy by then, the picture is taken all the same.
        ok &= save(&root, QSize(1280, 800), out + "/inventory-kardex-wide" + suffix);
        ok &= save(&root, QSize(390, 844), out + "/inventory-kardex-compact" + suffix);
    }
    // The loop ends in the dark theme on the ledger tab at compact size; the alerts picture needs
    // light, stock and wide.
    root.state()->theme().setTheme(ThemeMode::light);
    screen->tabBar()->setCurrent(0);
    root.resize(1280, 800);
    settle();
    // Searched from the window, not from the current page. Without a bell the alerts picture is
    // skipped and the result stays as it was.
    if (auto *bell = root.findChild<NotificationBell *>()) {
        bell->showPanel();
        settle(600);
        ok &= save(&root, QSize(1280, 800), out + "/inventory-alerts-wide.png");
        // The panel would otherwise lie over the pictures of the catalogue pass, which uses the
        // same window.
        render::closeOverlays(&root, 400);
    }
    return ok;
}

// Navigates and then looks for the screen the route should show; null means that it was not on the
// current page after the wait.
template <class T> T *openScreen(MyApp &root, const QString &route)
{
    AppNav::go(root.pageStack()->currentPage(), route);
    settle(400);
    return find<T>(root);
}

// Saves the wide picture, then the compact one, and returns the window to 1280 x 800, so that the
// next step begins from the wide layout.
bool saveBoth(MyApp &root, const QString &out, const QString &name)
{
    bool ok = save(&root, QSize(1280, 800), out + "/" + name + "-wide.png");
    ok &= save(&root, QSize(390, 844), out + "/" + name + "-compact.png");
    root.resize(1280, 800);
    settle();
    return ok;
}

bool renderCatalogue(MyApp &root, const QString &out)
{
    bool ok = true;
    root.state()->theme().setTheme(ThemeMode::light);
    settle();
    auto *products = openScreen<ProductsScreen>(root, QStringLiteral("/products"));
    if (!products)
        return false;
    ok &= saveBoth(root, out, QStringLiteral("products"));

    // The editor of a new product, then of a product with three presentations and lots.
    ProductFormModal *editor = products->_openForm();
    settle(600);
    ok &= saveBoth(root, out, QStringLiteral("editor-new"));
    // The editor is a page on the stack, so it is left by popping. Until then the products page is
    // not the current one, and find would search the wrong page.
    root.pageStack()->pop();
    settle(600);
    const Product *milk = root.state()->products().productByUid(QStringLiteral("p-leche"));
    if (milk) {
        editor = products->_openForm(*milk);
        settle(600);
        if (editor) {
            // Three presentations: the stored one and two more.
            editor->addPresentation();
            editor->addPresentation();
            // Taken after both additions, so that the list includes the new rows.
            const QList<PresentationRow *> rows = editor->presentationRows();
            const char *names[] = {"Caja con 12", "Six pack"};
            const char *factors[] = {"12", "6"};
            // Row 0 is the stored presentation and stays untouched. Row 1 takes index 0 of the
            // arrays (Caja con 12, factor 12, 310.00) and row 2 takes index 1 (Six pack, 6,
            // 160.00). The bound of 3 keeps i - 1 inside the two-element arrays, and rows.size()
            // covers an editor with fewer rows.
            for (int i = 1; i < rows.size() && i < 3; ++i) {
                rows[i]->draft().nombre->setText(QString::fromUtf8(names[i - 1]));
                rows[i]->draft().factor->setText(QString::fromLatin1(factors[i - 1]));
                rows[i]->draft().precio->setText(i == 1 ? QStringLiteral("310.00")
                                                        : QStringLiteral("160.00"));
            }
        }
        settle(300);
        ok &= saveBoth(root, out, QStringLiteral("editor-stored"));
        if (editor) {
            editor->page()->scrollArea()->verticalScrollBar()->setValue(
                editor->page()->scrollArea()->verticalScrollBar()->maximum());
            ok &= save(&root, QSize(1280, 800), out + "/editor-stored-end-wide.png");
        }
        root.pageStack()->pop();
        settle(600);
    }

    // The quick product sheet over the products screen.
    showQuickProductSheet(products, QStringLiteral("Galletas de avena"), 18.5);
    settle(600);
    ok &= save(&root, QSize(1280, 800), out + "/quick-sheet-wide.png");
    render::closeOverlays(&root, 400);
    // The sheet is closed before the resize and opened afresh afterwards, so the compact picture
    // shows one built for the narrow window.
    root.resize(390, 844);
    settle();
    showQuickProductSheet(find<ProductsScreen>(root), QStringLiteral("Galletas de avena"), 18.5);
    settle(600);
    ok &= save(&root, QSize(390, 844), out + "/quick-sheet-compact.png");
    render::closeOverlays(&root, 400);
    root.resize(1280, 800);
    settle();

    if (openScreen<CategoriesScreen>(root, QStringLiteral("/categories")))
        ok &= saveBoth(root, out, QStringLiteral("categories"));

    if (auto *checker = openScreen<PriceCheckerScreen>(root, QStringLiteral("/price-checker"))) {
        // The empty panel at three widths, the look switched while the screen is open.
        for (const bool dark : {false, true}) {
            root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            // The look goes before the extension, as in price-checker-empty-1580-dark.png; light
            // pictures get no suffix.
            const QString look = dark ? QStringLiteral("-dark") : QString();
            ok &= save(&root, QSize(1280, 800), out + "/price-checker-empty-wide" + look + ".png");
            ok &= save(&root, QSize(1580, 900), out + "/price-checker-empty-1580" + look + ".png");
            ok &=
                save(&root, QSize(420, 844), out + "/price-checker-empty-compact" + look + ".png");
        }
        root.state()->theme().setTheme(ThemeMode::light);
        root.resize(1280, 800);
        settle();
        // Comes after the empty pictures, since a lookup replaces the empty panel with a result.
        checker->_lookupCode(QStringLiteral("7501020515350"), PriceCheckerScanOrigin::manual);
        checker->setShowCost(true);
        settle(300);
        ok &= saveBoth(root, out, QStringLiteral("price-checker"));
        // Climbs from the result card to the nearest scroll area around it. If there is no card or
        // no such ancestor, walk ends as null, the cast gives null too, and the picture is taken
        // unscrolled.
        QWidget *walk = checker->resultCard();
        while (walk && !qobject_cast<QScrollArea *>(walk))
            walk = walk->parentWidget();
        if (auto *scroll = qobject_cast<QScrollArea *>(walk))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        ok &= save(&root, QSize(1280, 800), out + "/price-checker-detail-wide.png");
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, because Qt chooses its platform plugin while that
    // object is being constructed.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    // Declared before the services and the window: locals are destroyed in reverse order, so the
    // folder is removed after those using it are gone.
    QTemporaryDir dir;
    const StartupOptions options = render::offlineOptions(dir);

    const std::optional<AppServices> started = render::startServices(options);
    if (!started)
        return 1;
    const AppServices &services = *started;
    // Seeded before the window is built, so the app finds the shop's data from its first page on.
    seedDemoCatalog(*services.localStore->store(), *services.preferences);
    render::logInAdmin(services);

    auto root = render::showApp(services);
    // Without a second argument both passes run, inventory first. A word other than the two names
    // matches neither pass, so nothing is drawn and the exit code is 0.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool ok = true;
    if (only.isEmpty() || only == QStringLiteral("inventory"))
        ok &= renderInventory(*root, out);
    if (only.isEmpty() || only == QStringLiteral("catalogue"))
        ok &= renderCatalogue(*root, out);
    return ok ? 0 : 1;
}
