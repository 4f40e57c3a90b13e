#include <gtest/gtest.h>

#include <algorithm>

#include <QCoro/QCoroFuture>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>

#include "app/models/branch_schema.h"
#include "app/models/sale.h"
#include "app/models/stock_movement_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/my_app.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/kardex_tab.h"
#include "app/screens/inventory/lot_expiry_section.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/screens/inventory/stock_tab_index.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/stock_alert_source.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "catalog_screen_helpers.h"
#include "platform/core/background_threads.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace std::chrono_literals;

namespace {

// Column cells of every row, as "cell|cell|…".
QStringList rowsOf(const DataListView *list, const QList<int> &columns)
{
    QStringList out;
    const DataListModel &model = list->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (const int c : columns)
            cells.append(model.cell(row, c));
        out.append(cells.join(u'|'));
    }
    return out;
}

void search(SearchFiltersBar *bar, const QString &text)
{
    bar->search()->edit()->setText(text);
    ASSERT_TRUE(waitUntil([bar] { return !bar->search()->isWaiting(); }));
}

// The open filter sheet's select labelled `label`, set to the option labelled `option`.
void choose(QWidget *root, const QString &label, const QString &option)
{
    for (AppSelect *select : AppOverlay::openIn(root).last()->findChildren<AppSelect *>()) {
        if (select->comboBox()->accessibleName() != label)
            continue;
        const int index = select->comboBox()->findText(option);
        ASSERT_GE(index, 0) << option.toStdString();
        select->comboBox()->setCurrentIndex(index);
        emit select->comboBox()->activated(index);
        QCoreApplication::processEvents();
        return;
    }
    FAIL() << "no select " << label.toStdString();
}

void pressSheetButton(QWidget *root, const QString &text)
{
    for (QPushButton *button : AppOverlay::openIn(root).last()->findChildren<QPushButton *>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    FAIL() << "no button " << text.toStdString();
}

class InventoryScreenTest : public CatalogScreenTest
{
protected:
    InventoryScreen *openInventory(const QSize size = QSize(1280, 720))
    {
        start(UserRole::admin, {}, size);
        return screenOf<InventoryScreen>(open(u"/inventory"_s));
    }
};

} // namespace

// Badges, counters and the three filters of the stock tab; the limit 5 is the same for every
// product, whatever its own threshold.
TEST_F(InventoryScreenTest, StockBadgesCountersAndFilters)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putWarehouse(u"B"_s, u"Bodega"_s);
    Product ownThreshold = product(u"p4"_s, u"Cereal"_s, {{u"A"_s, 10}}, u"Abarrotes"_s);
    ownThreshold.lowStockThreshold = 20;
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"A"_s, 5}}, u"Lácteos"_s),
                 product(u"p2"_s, u"Pan"_s, {{u"A"_s, 5.5}}, u"Panadería"_s),
                 product(u"p3"_s, u"Aceite"_s, {{u"A"_s, 0}, {u"B"_s, 0}}, u"Abarrotes"_s),
                 ownThreshold,
                 product(u"p5"_s, u"Sal"_s, {{u"A"_s, 0}, {u"X"_s, 3}}, u"Abarrotes"_s)},
                {presentation(u"pr1"_s, u"p1"_s, u"750LECHE"_s)});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();
    const DataListView *list = tab->list();

    EXPECT_EQ(rowsOf(list, {0, 1, 2}),
              (QStringList{"Aceite|Agotado|0 uds", "Sal|Bajo|3 uds", "Leche|Bajo|5 uds",
                           "Pan|Disponible|5.5 uds", "Cereal|Disponible|10 uds"}));
    EXPECT_EQ(list->model().look(1, 1).badge, AppBadgeVariant::warning);
    EXPECT_EQ(list->model().look(0, 1).badge, AppBadgeVariant::destructive);
    EXPECT_EQ(list->model().look(3, 1).badge, AppBadgeVariant::outline);
    EXPECT_EQ(list->model().look(2, 0).subtitle, u"Lácteos"_s);
    // Balances by warehouse name, in the destructive, warning or normal colour.
    const DataCellLook sal = list->model().look(1, 3);
    ASSERT_EQ(sal.runs.size(), 2);
    EXPECT_EQ(sal.runs[0].text, u"Matriz: 0"_s);
    EXPECT_EQ(sal.runs[0].tone, DataCellTone::destructive);
    EXPECT_EQ(sal.runs[1].text, u"Sin almacén: 3"_s);
    EXPECT_EQ(sal.runs[1].tone, DataCellTone::warning);
    EXPECT_EQ(tab->summaryText(), u"5 productos, 23.5 unidades, 2 críticos, 1 sin stock."_s);

    // Search: name, category or any presentation barcode, trimmed and in any case.
    search(tab->searchBar(), u"  750leche "_s);
    EXPECT_EQ(rowsOf(list, {0}), QStringList{"Leche"});
    search(tab->searchBar(), u"PANADER"_s);
    EXPECT_EQ(rowsOf(list, {0}), QStringList{"Pan"});
    search(tab->searchBar(), u"zzz"_s);
    EXPECT_TRUE(list->showsEmpty());
    // Accents never matter either, on either side, as on the sale screen.
    const std::pair<QString, QString> folded[] = {
        {u"lacteos"_s, u"Leche"_s}, {u"PANADERIA"_s, u"Pan"_s}, {u"acéite"_s, u"Aceite"_s}};
    for (const auto &[typed, found] : folded) {
        search(tab->searchBar(), typed);
        EXPECT_EQ(rowsOf(list, {0}), QStringList{found}) << qPrintable(typed);
    }
    search(tab->searchBar(), QString());

    // Critical only keeps 5 and below, 0 included; a warehouse keeps only stock above 0 there.
    StockFilters filters;
    filters.criticalOnly = true;
    tab->setFilters(filters);
    EXPECT_EQ(rowsOf(list, {0}), (QStringList{"Aceite", "Sal", "Leche"}));
    filters = {};
    filters.warehouse = u"A"_s;
    tab->setFilters(filters);
    EXPECT_EQ(rowsOf(list, {0}), (QStringList{"Leche", "Pan", "Cereal"}));
    EXPECT_EQ(tab->searchBar()->filtersButton()->count(), 1);
}

// The filter sheet edits copies: "Aplicar" takes them, "Restablecer" resets, a dismissal
// changes nothing.
TEST_F(InventoryScreenTest, StockFilterSheet)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putProducts(
        {product(u"p1"_s, u"Leche"_s, {{u"A"_s, 3}}), product(u"p2"_s, u"Pan"_s, {{u"A"_s, 30}})});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();

    tab->searchBar()->filtersButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !AppOverlay::openIn(root.get()).isEmpty(); }));
    choose(root.get(), u"Almacén"_s, u"Matriz"_s);
    auto *chip = AppOverlay::openIn(root.get()).last()->findChild<CatalogChip *>();
    ASSERT_NE(chip, nullptr);
    chip->click();
    QCoreApplication::processEvents();
    pressSheetButton(root.get(), u"Aplicar"_s);
    ASSERT_TRUE(waitUntil([&] { return tab->filters().criticalOnly; }));
    EXPECT_EQ(tab->filters().warehouse, u"A"_s);
    EXPECT_EQ(tab->searchBar()->filtersButton()->count(), 2);
    EXPECT_EQ(rowsOf(tab->list(), {0}), QStringList{"Leche"});

    tab->searchBar()->filtersButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !AppOverlay::openIn(root.get()).isEmpty(); }));
    choose(root.get(), u"Caducidad"_s, u"Vencidos"_s);
    AppOverlay::openIn(root.get()).last()->finish();
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(root.get()).isEmpty(); }));
    EXPECT_EQ(tab->filters().expiry, ExpiryFilter::all);

    tab->searchBar()->filtersButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !AppOverlay::openIn(root.get()).isEmpty(); }));
    pressSheetButton(root.get(), u"Restablecer"_s);
    ASSERT_TRUE(waitUntil([&] { return tab->filters().activeCount() == 0; }));
    EXPECT_EQ(rowsOf(tab->list(), {0}), (QStringList{"Leche", "Pan"}));
}

TEST_F(InventoryScreenTest, LotSectionAndExpiryFilters)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putWarehouse(u"B"_s, u"Bodega"_s);
    Product milk = product(u"p1"_s, u"Leche"_s, {{u"A"_s, 50}, {u"B"_s, 10}});
    milk.trackLots = milk.trackExpiry = true;
    for (const int days : {-400, 0, 1, 2, 3, 4, 5, 6, 7, 30, 31})
        milk.lots.push_back(lot(u"A"_s, u" l-%1 "_s.arg(days), 2, days));
    milk.lots.push_back(lot(u"B"_s, u"B-1"_s, 1, -1));
    milk.lots.push_back(lot(u"A"_s, u"VACIO"_s, 0, 2));
    Product yogurt = product(u"p2"_s, u"Yogurt"_s, {{u"A"_s, 8}});
    yogurt.trackLots = yogurt.trackExpiry = true;
    yogurt.lots = {lot(u"A"_s, QString(), 3, 10)};
    Product lotsOnly = product(u"p3"_s, u"Azúcar"_s, {{u"A"_s, 9}});
    lotsOnly.trackLots = true;
    lotsOnly.lots = {lot(u"A"_s, u"Z"_s, 3, -5)};
    putProducts({milk, yogurt, lotsOnly});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();

    LotExpirySection *section = tab->lotSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->countText(), u"12 lotes"_s);
    EXPECT_EQ(section->expiringBadge()->label(), u"Próx. 30 días: 10"_s);
    EXPECT_EQ(section->expiredBadge()->label(), u"Vencidos: 2"_s);
    ASSERT_EQ(section->tiles().size(), 10);
    EXPECT_EQ(section->moreText(), u"Mostrando 10 de 12 lotes"_s);
    EXPECT_EQ(section->tiles()[0]->badge()->label(), u"Vencido hace 400 días"_s);
    EXPECT_EQ(section->tiles()[0]->badge()->variant(), AppBadgeVariant::destructive);
    // The warehouse by the name the business gives it.
    EXPECT_EQ(section->tiles()[1]->detailText(), u"Lote B-1 • 9 jun 2025 • 1 uds • Alm: Bodega"_s);
    EXPECT_EQ(section->tiles()[2]->badge()->label(), u"Caduca hoy"_s);
    EXPECT_EQ(section->tiles()[2]->detailText(), u"Lote L-0 • 10 jun 2025 • 2 uds • Alm: Matriz"_s);
    EXPECT_EQ(section->tiles()[3]->badge()->label(), u"Caduca en 1 día"_s);
    // The alert bell says the same of the same lot, counted the same way: one figure, one
    // wording.
    const BellAlert bell{u"k"_s,
                         u"Leche"_s,
                         2,
                         u"L-1"_s,
                         StockAlertProvider::daysToExpiry(*milk.lots[2].expirationDate,
                                                          fixedNow().toQDateTime().date()),
                         BellAlert::Kind::expiry7Days};
    EXPECT_EQ(bell.badgeLabel(), section->tiles()[3]->badge()->label());

    StockFilters filters;
    filters.expiry = ExpiryFilter::expired;
    tab->setFilters(filters);
    EXPECT_EQ(rowsOf(tab->list(), {0}), QStringList{"Leche"});
    filters.expiry = ExpiryFilter::expiring30;
    tab->setFilters(filters);
    EXPECT_EQ(rowsOf(tab->list(), {0}), (QStringList{"Yogurt", "Leche"}));
    // In warehouse B only the expired lot counts, and only B's lots have rows.
    filters.warehouse = u"B"_s;
    tab->setFilters(filters);
    EXPECT_TRUE(tab->list()->showsEmpty());
    filters.expiry = ExpiryFilter::expired;
    tab->setFilters(filters);
    EXPECT_EQ(rowsOf(tab->list(), {0}), QStringList{"Leche"});
    ASSERT_NE(tab->lotSection(), nullptr);
    EXPECT_EQ(tab->lotSection()->countText(), u"1 lote"_s);
    EXPECT_EQ(tab->lotSection()->moreText(), QString());
}

TEST_F(InventoryScreenTest, KardexRowsTotalsAndFilters)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putWarehouse(u"B"_s, u"Bodega"_s);
    Product milk = product(u"p1"_s, u"Leche"_s, {{u"A"_s, 5}, {u"B"_s, 5}});
    milk.trackLots = milk.trackExpiry = true;
    milk.lots = {lot(u"B"_s, u"V"_s, 2, -3), lot(u"A"_s, u"F"_s, 2, 20)};
    putProducts({milk, product(u"p2"_s, u"Pan"_s)});
    const auto move = [](const char *productId, const char *warehouse, MovementType type,
                         double quantity, const char *reference, const char *reason, int hour) {
        return StockMovement(StockMovement::Args{.productId = QString::fromLatin1(productId),
                                                 .warehouseId = QString::fromLatin1(warehouse),
                                                 .type = type,
                                                 .quantity = quantity,
                                                 .balanceAfter = 7,
                                                 .referenceId = QString::fromLatin1(reference),
                                                 .reason = QString::fromUtf8(reason),
                                                 .date = DateTime::local(2025, 6, 9, hour)});
    };
    putMovement(move("p1", "A", MovementType::sale, -2, "V-100", "Venta: M1-000100", 9));
    putMovement(move("p1", "B", MovementType::purchase, 3, "C-7", "Compra: C-7", 10));
    putMovement(move("p2", "A", MovementType::adjustment, 0, "AJ-1", "Ajuste: Conteo", 11));
    putMovement(move("gone", "Z", MovementType::transferIn, 4, "T-1", "Transferencia", 12));
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->tabBar(), Qt::LeftButton, {}, screen->tabBar()->tabRect(1).center());
    EXPECT_EQ(screen->currentTab(), 1);
    KardexTab *tab = screen->kardexTab();
    const DataListView *list = tab->list();
    // The ledger is read on the worker: each question settles before its rows are read.
    const auto settle = [tab] { ASSERT_TRUE(waitUntil([tab] { return !tab->busy(); })); };
    settle();

    EXPECT_EQ(
        rowsOf(list, {0, 1, 3, 5}),
        (QStringList{"gone|+4|Z|9 jun 2025, 12:00", "Pan|0|Matriz|9 jun 2025, 11:00",
                     "Leche|+3|Bodega|9 jun 2025, 10:00", "Leche|-2|Matriz|9 jun 2025, 09:00"}));
    EXPECT_EQ(list->model().look(0, 0).subtitle, u"Entrada por Transferencia"_s);
    EXPECT_EQ(tab->summaryText(), u"4 movimientos, entradas +7, salidas -2."_s);

    const struct
    {
        const char *query;
        QStringList expected;
    } searches[] = {{"  m1-0001 ", {"Leche|-2"}}, // reason
                    {"GONE", {"gone|+4"}},        // product id
                    {"pan", {"Pan|0"}},           // product name
                    {"c-7", {"Leche|+3"}}};       // reference
    for (const auto &s : searches) {
        search(tab->searchBar(), QString::fromUtf8(s.query));
        settle();
        EXPECT_EQ(rowsOf(list, {0, 1}), s.expected) << s.query;
    }
    search(tab->searchBar(), QString());
    settle();

    // The expiry filter looks at the lots of the movement's own warehouse; a product no longer
    // in the catalogue never passes it.
    KardexFilters filters;
    filters.expiry = ExpiryFilter::expired;
    tab->setFilters(filters);
    settle();
    EXPECT_EQ(rowsOf(list, {0, 3}), QStringList{"Leche|Bodega"});
    EXPECT_EQ(tab->summaryText(), u"1 movimiento, entradas +3, salidas 0."_s);
    filters = {};
    filters.type = MovementType::sale;
    filters.warehouse = u"A"_s;
    tab->setFilters(filters);
    settle();
    EXPECT_EQ(rowsOf(list, {0, 1}), QStringList{"Leche|-2"});
    EXPECT_EQ(tab->searchBar()->filtersButton()->count(), 2);

    // Through the sheet.
    tab->searchBar()->filtersButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !AppOverlay::openIn(root.get()).isEmpty(); }));
    choose(root.get(), u"Tipo"_s, u"Todos"_s);
    choose(root.get(), u"Caducidad de producto"_s, u"Próx. 30 días"_s);
    pressSheetButton(root.get(), u"Aplicar"_s);
    ASSERT_TRUE(waitUntil([&] { return tab->filters().expiry == ExpiryFilter::expiring30; }));
    settle();
    EXPECT_FALSE(tab->filters().type);
    EXPECT_EQ(rowsOf(list, {0, 1}), QStringList{"Leche|-2"});
}

// The screen follows changes of the catalogue and of the look while it is open, in both widths.
TEST_F(InventoryScreenTest, FollowsTheCatalogueTheLookAndTheWidth)
{
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"A"_s, 8}})});
    InventoryScreen *screen = openInventory(QSize(390, 780));
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();
    EXPECT_TRUE(tab->list()->canvas()->compact());
    EXPECT_EQ(rowsOf(tab->list(), {0}), QStringList{"Leche"});

    ProductProvider &products = state().products();
    Product bread = product(u"p2"_s, u"Pan"_s, {{u"A"_s, 1}});
    ASSERT_TRUE(runTask(products.addProduct(bread, {})));
    ASSERT_TRUE(waitUntil([&] { return tab->list()->model().rowCount() == 2; }));
    EXPECT_EQ(rowsOf(tab->list(), {0}), (QStringList{"Pan", "Leche"}));

    state().theme().setTheme(ThemeMode::dark);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->grab().isNull());
    root->resize(1280, 720);
    EXPECT_TRUE(waitUntil([&] { return !tab->list()->canvas()->compact(); }));
    state().theme().setTheme(ThemeMode::light);

    // Pull-to-refresh runs a synchronisation (offline here) and reloads from the store (the
    // business settings too, during which the route shows its loader and builds the page anew).
    LocalProductRepository(*fixture.localStore->store())
        .saveProduct(product(u"p3"_s, u"Sal"_s, {{u"A"_s, 2}}));
    runTask(tab->list()->refresh());
    ASSERT_TRUE(waitUntil([&] {
        auto *again = root->findChild<InventoryScreen *>();
        return again && again->stockTab()->list()->model().rowCount() == 3;
    }));
}

// Each tab is made when first shown: made before or after a switch of the look, it shows its
// rows and follows the look while open.
TEST_F(InventoryScreenTest, EachTabShowsItsContentWhenFirstSelectedAndFollowsTheLook)
{
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"A"_s, 8}})});
    putMovement(StockMovement({.productId = u"p1"_s,
                               .warehouseId = u"A"_s,
                               .type = MovementType::purchase,
                               .quantity = 8,
                               .balanceAfter = 8,
                               .referenceId = u"C-1"_s,
                               .reason = u"Compra: C-1"_s,
                               .date = DateTime::local(2025, 6, 9, 10)}));
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    // Mean lightness of a widget as the window paints it now (over the window's ground).
    const auto lightness = [this](QWidget *widget) {
        const QImage image =
            root->grab(QRect(widget->mapTo(root.get(), QPoint()), widget->size())).toImage();
        double sum = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4)
                sum += image.pixelColor(x, y).lightnessF();
        }
        return sum / ((image.width() / 4 + 1) * (image.height() / 4 + 1));
    };
    ASSERT_TRUE(waitUntil([screen] {
        const auto *tab = screen->findChild<StockTab *>();
        return tab && tab->list()->model().rowCount() == 1;
    }));
    StockTab *stock = screen->findChild<StockTab *>();
    EXPECT_TRUE(stock->isVisible());
    EXPECT_EQ(screen->findChild<KardexTab *>(), nullptr);
    state().theme().setTheme(ThemeMode::dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowsOf(stock->list(), {0}), QStringList{"Leche"});

    // The kardex, first selected in the dark look, then the look switched back while it is open.
    QTest::mouseClick(screen->tabBar(), Qt::LeftButton, {}, screen->tabBar()->tabRect(1).center());
    auto *kardex = screen->findChild<KardexTab *>();
    ASSERT_NE(kardex, nullptr);
    EXPECT_TRUE(kardex->isVisible());
    ASSERT_TRUE(waitUntil([kardex] { return !kardex->busy(); }));
    EXPECT_EQ(rowsOf(kardex->list(), {0, 1}), QStringList{"Leche|+8"});
    const double darkKardex = lightness(kardex);
    state().theme().setTheme(ThemeMode::light);
    EXPECT_TRUE(waitUntil([&] { return lightness(kardex) > darkKardex + 0.3; }));
    EXPECT_EQ(rowsOf(kardex->list(), {0}), QStringList{"Leche"});

    // Back on the first tab: the same one, with its rows.
    QTest::mouseClick(screen->tabBar(), Qt::LeftButton, {}, screen->tabBar()->tabRect(0).center());
    EXPECT_EQ(screen->findChild<StockTab *>(), stock);
    EXPECT_TRUE(stock->isVisible());
    EXPECT_EQ(rowsOf(stock->list(), {0}), QStringList{"Leche"});
}

// A service (a rental's charge, a parking tariff) is never stocked: it is no row of the stock and
// counts among none of its figures.
TEST_F(InventoryScreenTest, ServicesAreNotAmongTheStock)
{
    putWarehouse(u"A"_s, u"Bodega"_s);
    Product cargo = product(u"renta-cargo"_s, u"Cargo de renta"_s, {}, u"Cargos de renta"_s);
    cargo.kind.edit().productType = u"servicio"_s;
    putProducts({product(u"p1"_s, u"Silla plegable"_s, {{u"A"_s, 10}}, u"Mobiliario"_s), cargo},
                {});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();
    EXPECT_EQ(rowsOf(tab->list(), {0}), (QStringList{"Silla plegable"}));
    EXPECT_EQ(tab->view().rows.size(), 1);
    EXPECT_EQ(tab->view().withoutStock, 0);
}

// The stock tab keeps what it prepared of the catalogue across a reload in place (a sale): the
// product moves to its new place by stock, a renamed one is found by its new name, and a search
// typed on narrows what the shorter one found; every build equals one made from nothing.
TEST_F(InventoryScreenTest, StockTabFollowsReloadsInPlace)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putProducts({product(u"p1"_s, u"Leche entera"_s, {{u"A"_s, 10}}, u"Lácteos"_s),
                 product(u"p2"_s, u"Pan"_s, {{u"A"_s, 3}}, u"Panadería"_s),
                 product(u"p3"_s, u"Leche light"_s, {{u"A"_s, 7}}, u"Lácteos"_s)},
                {presentation(u"pr1"_s, u"p1"_s, u"750LE-1"_s),
                 presentation(u"pr2"_s, u"p2"_s, u"750PA-2"_s)});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();
    ProductProvider &products = state().products();
    const auto fromNothing = [&] {
        StockTabIndex fresh;
        QStringList names;
        const StockView view =
            computeStockView(products, fresh, tab->filters(), QDate::currentDate());
        for (const StockRow &row : view.rows)
            names.append(products.products()[std::size_t(row.index)].name);
        return names;
    };
    const auto shown = [&] { return rowsOf(tab->list(), {0}); };
    ASSERT_EQ(shown(), (QStringList{"Pan", "Leche light", "Leche entera"}));

    search(tab->searchBar(), u"LE"_s);
    EXPECT_EQ(shown(), (QStringList{"Leche light", "Leche entera"}));
    search(tab->searchBar(), u"lech"_s);
    EXPECT_EQ(shown(), (QStringList{"Leche light", "Leche entera"}));
    search(tab->searchBar(), u"750"_s);
    EXPECT_EQ(shown(), (QStringList{"Pan", "Leche entera"}));

    // A sale leaves 1 of the whole milk; the bread is renamed (same length, then longer).
    const quint64 before = products.revision();
    LocalProductRepository repository(*fixture.localStore->store());
    Product sold = *repository.getProductByUid(u"p1"_s);
    sold.stockBalances = {WarehouseStock{u"A"_s, 1}};
    repository.saveProduct(sold);
    Product renamed = *repository.getProductByUid(u"p2"_s);
    renamed.name = u"Pam"_s;
    repository.saveProduct(renamed);
    runTask(products.reloadProducts({u"p1"_s, u"p2"_s}));
    ASSERT_TRUE(products.replacedInPlaceSince(before)) << "the reload kept every place";
    search(tab->searchBar(), u"750"_s);
    tab->rebuild();
    EXPECT_EQ(shown(), (QStringList{"Leche entera", "Pam"}));
    EXPECT_EQ(shown(), fromNothing());
    search(tab->searchBar(), u"pam"_s);
    EXPECT_EQ(shown(), QStringList{"Pam"});

    renamed.name = u"Pan de caja"_s;
    repository.saveProduct(renamed);
    runTask(products.reloadProducts({u"p2"_s}));
    search(tab->searchBar(), u"de caja"_s);
    EXPECT_EQ(shown(), QStringList{"Pan de caja"});
    search(tab->searchBar(), QString());
    EXPECT_EQ(shown(), (QStringList{"Leche entera", "Pan de caja", "Leche light"}));
    EXPECT_EQ(shown(), fromNothing());
}

// A search by product name reads the catalogue's names folded once per catalogue: a product
// renamed where it stands (a reload in place) is found by its new name, one added by a whole
// load too, and the tab opened again reads the same fold.
TEST_F(InventoryScreenTest, KardexSearchFollowsTheCataloguesNames)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"A"_s, 5}}),
                 product(u"p2"_s, u"Pan"_s, {{u"A"_s, 5}}),
                 product(u"p3"_s, u"Arroz"_s, {{u"A"_s, 5}})});
    for (const char *uid : {"p1", "p2", "p3", "p4"})
        putMovement(StockMovement({.productId = QString::fromLatin1(uid),
                                   .warehouseId = u"A"_s,
                                   .type = MovementType::sale,
                                   .quantity = -1,
                                   .balanceAfter = 4,
                                   .referenceId = u"V-"_s + QString::fromLatin1(uid),
                                   .reason = u"Venta"_s,
                                   .date = DateTime::local(2025, 6, 9, 9)}));
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    screen->tabBar()->setCurrent(1);
    KardexTab *tab = screen->kardexTab();
    const auto found = [&tab](const QString &text) {
        tab->setSearch(text);
        EXPECT_TRUE(waitUntil([tab] { return !tab->busy(); }));
        return rowsOf(tab->list(), {0});
    };
    ASSERT_TRUE(waitUntil([tab] { return !tab->busy(); }));
    EXPECT_EQ(found(u"PAN"_s), QStringList{"Pan"});
    EXPECT_EQ(found(u"arroz"_s), QStringList{"Arroz"});

    ProductProvider &products = state().products();
    LocalProductRepository repository(*fixture.localStore->store());
    Product renamed = *repository.getProductByUid(u"p3"_s);
    renamed.name = u"Azúcar morena"_s;
    repository.saveProduct(renamed);
    const quint64 before = products.revision();
    runTask(products.reloadProducts({u"p3"_s}));
    ASSERT_TRUE(products.replacedInPlaceSince(before)) << "the reload kept every place";
    EXPECT_EQ(found(u"AZÚCAR"_s), QStringList{"Azúcar morena"});
    EXPECT_TRUE(found(u"arroz"_s).isEmpty());

    putProducts({product(u"p4"_s, u"Frijol"_s, {{u"A"_s, 5}})});
    runTask(products.loadProducts());
    EXPECT_EQ(found(u"frijol"_s), QStringList{"Frijol"});
    EXPECT_EQ(found(u"morena"_s), QStringList{"Azúcar morena"});
    const std::shared_ptr<const KardexNames> folded =
        runTask([](ProductProvider &provider) -> QCoro::Task<std::shared_ptr<const KardexNames>> {
            co_return co_await provider.loweredNames();
        }(products));
    ASSERT_EQ(folded->size(), 4u);
    EXPECT_EQ(folded->back(), (std::pair<QString, QString>(u"p4"_s, u"frijol"_s)));
}

// The catalogue folds its names on the background threads, which a busy machine starves: a
// search typed while they are all taken still finds its product and counts its movements.
TEST_F(InventoryScreenTest, KardexSearchAnswersWhileTheBackgroundThreadsAreTaken)
{
    putWarehouse(u"A"_s, u"Matriz"_s);
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"A"_s, 5}}),
                 product(u"p2"_s, u"AZÚCAR Morena"_s, {{u"A"_s, 5}})});
    for (const char *uid : {"p1", "p2", "p2"})
        putMovement(StockMovement({.productId = QString::fromLatin1(uid),
                                   .warehouseId = u"A"_s,
                                   .type = MovementType::sale,
                                   .quantity = -1,
                                   .balanceAfter = 4,
                                   .referenceId = u"V-1"_s,
                                   .reason = u"Venta"_s,
                                   .date = DateTime::local(2025, 6, 9, 9)}));
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([screen] { return screen->stockTab()->list()->showsRows(); }));
    // A new catalogue whose names nobody has folded yet, then every background thread taken.
    putProducts({product(u"p3"_s, u"Frijol"_s, {{u"A"_s, 5}})});
    runTask(state().products().loadProducts());
    QThreadPool *pool = background_threads::pool();
    QSemaphore held;
    std::atomic<int> holding = 0;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&] {
            ++holding;
            held.acquire();
        });
    const auto release = qScopeGuard([&] {
        held.release(pool->maxThreadCount());
        pool->waitForDone();
    });
    ASSERT_TRUE(waitUntil([&] { return holding.load() == pool->maxThreadCount(); }));

    QTest::mouseClick(screen->tabBar(), Qt::LeftButton, {}, screen->tabBar()->tabRect(1).center());
    KardexTab *tab = screen->kardexTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitUntil([tab] { return !tab->busy(); }));
    search(tab->searchBar(), u"azúcar"_s);
    ASSERT_TRUE(waitUntil([tab] { return !tab->busy(); }));
    EXPECT_EQ(rowsOf(tab->list(), {0}), (QStringList{"AZÚCAR Morena", "AZÚCAR Morena"}));
    ASSERT_TRUE(tab->totals());
    EXPECT_EQ(tab->totals()->rows, 2);
    EXPECT_EQ(tab->summaryText(), u"2 movimientos, entradas 0, salidas -2."_s);
}

// A catalogue larger than a piece is walked between turns of the event loop: what it shows
// equals the view made at once, for every filter, and a change that arrives while the walk or
// the ordering runs is caught up, not lost.
TEST_F(InventoryScreenTest, StockTabBuiltInPiecesEqualsTheViewMadeAtOnce)
{
    const std::size_t pieces = StockTab::setPieceSize(2);
    const auto restore = qScopeGuard([pieces] { StockTab::setPieceSize(pieces); });
    putWarehouse(u"A"_s, u"Matriz"_s);
    putWarehouse(u"B"_s, u"Bodega"_s);
    Product milk = product(u"p1"_s, u"Leche"_s, {{u"A"_s, 4}, {u"B"_s, 1}}, u"Lácteos"_s);
    milk.trackLots = milk.trackExpiry = true;
    milk.lots = {lot(u"A"_s, u"L1"_s, 2, 3), lot(u"B"_s, u"L2"_s, 1, -2)};
    Product yogurt = product(u"p5"_s, u"Yogurt"_s, {{u"A"_s, 5}}, u"Lácteos"_s);
    yogurt.trackLots = yogurt.trackExpiry = true;
    yogurt.lots = {lot(u"A"_s, u"Y1"_s, 5, 3)};
    // Equal totals keep the catalogue's order.
    putProducts({milk, product(u"p2"_s, u"Pan"_s, {{u"A"_s, 5}}, u"Panadería"_s),
                 product(u"p3"_s, u"Aceite"_s, {{u"A"_s, 0}}, u"Abarrotes"_s),
                 product(u"p4"_s, u"Arroz"_s, {{u"B"_s, 12}}, u"Abarrotes"_s), yogurt,
                 product(u"p6"_s, u"Sal"_s, {{u"A"_s, -1}}, u"Abarrotes"_s),
                 product(u"p7"_s, u"Frijol"_s, {{u"A"_s, 5}, {u"B"_s, 2}}, u"Abarrotes"_s)},
                {presentation(u"pr1"_s, u"p4"_s, u"750ARROZ"_s)});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();
    ProductProvider &products = state().products();
    const auto described = [&](const StockView &view) {
        QStringList out;
        for (const StockRow &row : view.rows)
            out.append(products.products()[std::size_t(row.index)].name + u' ' +
                       QString::number(row.total));
        out.append(u"%1 %2 %3"_s.arg(view.units).arg(view.critical).arg(view.withoutStock));
        for (const LotExpiryRow &lot : view.lots)
            out.append(lot.productName + u' ' + lot.lotLabel + u' ' + QString::number(lot.days));
        return out;
    };
    const auto atOnce = [&] {
        StockTabIndex fresh;
        const DateTime now = DateTime::now();
        return described(computeStockView(products, fresh, tab->filters(),
                                          QDate(now.year(), now.month(), now.day())));
    };
    const auto settled = [&] { return waitUntil([tab] { return !tab->building(); }); };
    ASSERT_TRUE(settled());
    EXPECT_EQ(rowsOf(tab->list(), {0}),
              (QStringList{"Sal", "Aceite", "Leche", "Pan", "Yogurt", "Frijol", "Arroz"}));
    EXPECT_EQ(described(tab->view()), atOnce());
    EXPECT_EQ(tab->summaryText(), u"7 productos, 33 unidades, 3 críticos, 2 sin stock."_s);

    StockFilters criticalOnly;
    criticalOnly.criticalOnly = true;
    StockFilters inB;
    inB.warehouse = u"B"_s;
    StockFilters expiring;
    expiring.expiry = ExpiryFilter::expiring30;
    StockFilters searched;
    searched.search = u" 750arr"_s;
    StockFilters category;
    category.search = u"LÁCTEOS"_s;
    for (const StockFilters &filters : {criticalOnly, inB, expiring, searched, category}) {
        tab->setFilters(filters);
        ASSERT_TRUE(settled());
        EXPECT_EQ(described(tab->view()), atOnce()) << filters.search.toStdString();
    }
    tab->setFilters({});
    ASSERT_TRUE(settled());

    // A sale reloaded in place while the rows are walked.
    LocalProductRepository repository(*fixture.localStore->store());
    Product sold = *repository.getProductByUid(u"p4"_s);
    sold.stockBalances = {WarehouseStock{u"B"_s, 2}};
    repository.saveProduct(sold);
    tab->setFilters(criticalOnly);
    ASSERT_TRUE(tab->building());
    runTask(products.reloadProducts({u"p4"_s}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(described(tab->view()), atOnce());
    EXPECT_EQ(rowsOf(tab->list(), {0}),
              (QStringList{"Sal", "Aceite", "Arroz", "Leche", "Pan", "Yogurt"}));

    // A new product makes the order again; a sale in place and then a whole load arrive while
    // it is made.
    putProducts({product(u"p8"_s, u"Azúcar"_s, {{u"A"_s, 1}}, u"Abarrotes"_s)}, {});
    runTask(products.reloadProducts({u"p8"_s}));
    tab->rebuild();
    ASSERT_TRUE(tab->building());
    sold.stockBalances = {WarehouseStock{u"B"_s, 0}};
    repository.saveProduct(sold);
    runTask(products.reloadProducts({u"p4"_s}));
    ASSERT_TRUE(tab->building());
    runTask(products.loadProducts());
    ASSERT_TRUE(settled());
    EXPECT_EQ(described(tab->view()), atOnce());
    EXPECT_EQ(rowsOf(tab->list(), {0}),
              (QStringList{"Sal", "Aceite", "Arroz", "Azúcar", "Leche", "Pan", "Yogurt"}));

    // The first search reads the products' texts in pieces too; a product renamed where it
    // stands meanwhile, among the texts already read or after them, is found by its new name.
    StockFilters bread;
    bread.search = u"pan"_s;
    tab->setFilters(bread);
    ASSERT_TRUE(tab->building());
    Product first = *repository.getProductByUid(u"p1"_s);
    first.name = u"Panes"_s;
    repository.saveProduct(first);
    Product last = *repository.getProductByUid(u"p8"_s);
    last.name = u"Pan de azúcar"_s;
    repository.saveProduct(last);
    runTask(products.reloadProducts({u"p1"_s, u"p8"_s}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(rowsOf(tab->list(), {0}), (QStringList{"Pan de azúcar", "Panes", "Pan"}));
    EXPECT_EQ(described(tab->view()), atOnce());
}

// A large catalogue's first rows are shown as soon as every product's total is known, before the
// whole order is made and walked: they are the beginning of the whole list (services left out,
// equal totals in catalogue order), with no counters and no lots until the list is whole.
TEST_F(InventoryScreenTest, StockTabShowsItsFirstRowsBeforeTheWholeList)
{
    const std::size_t pieces = StockTab::setPieceSize(2);
    const std::size_t lowest = StockTabIndex::setLowestCount(3);
    const auto restore = qScopeGuard([pieces, lowest] {
        StockTab::setPieceSize(pieces);
        StockTabIndex::setLowestCount(lowest);
    });
    putWarehouse(u"A"_s, u"Matriz"_s);
    Product cargo = product(u"s1"_s, u"Cargo de renta"_s, {}, u"Cargos"_s);
    cargo.kind.edit().productType = u"servicio"_s;
    Product milk = product(u"p1"_s, u"Leche"_s, {{u"A"_s, 4}}, u"Lácteos"_s);
    milk.trackLots = milk.trackExpiry = true;
    milk.lots = {lot(u"A"_s, u"L1"_s, 4, 3)};
    putProducts({product(u"p2"_s, u"Pan"_s, {{u"A"_s, 9}}), cargo, milk,
                 product(u"p3"_s, u"Arroz"_s, {{u"A"_s, 4}}),
                 product(u"p4"_s, u"Sal"_s, {{u"A"_s, 0}}),
                 product(u"p5"_s, u"Aceite"_s, {{u"A"_s, 7}}),
                 product(u"p6"_s, u"Frijol"_s, {{u"A"_s, 4}})});
    ASSERT_NE(openInventory(), nullptr);

    // A second "Inventario" opened over the first, followed a turn of the event loop at a time.
    auto *screen = new InventoryScreen(state(), root.get());
    screen->setGeometry(root->rect());
    screen->show();
    QStringList early;
    bool earlyWhileBuilding = false;
    QString earlySummary = u"-"_s;
    bool earlyLots = true;
    StockTab *tab = nullptr;
    for (int turn = 0; turn < 10000; ++turn) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tab = screen->findChild<StockTab *>();
        if (!tab)
            continue;
        if (early.isEmpty() && tab->list()->showsRows()) {
            early = rowsOf(tab->list(), {0, 2});
            earlyWhileBuilding = tab->building();
            earlySummary = tab->summaryText();
            earlyLots = tab->lotSection() != nullptr;
        }
        if (!tab->building() && tab->list()->showsRows())
            break;
    }
    ASSERT_NE(tab, nullptr);
    ASSERT_FALSE(tab->building());
    EXPECT_TRUE(earlyWhileBuilding) << "the first rows waited for the whole list";
    EXPECT_EQ(early, (QStringList{"Sal|0 uds", "Leche|4 uds", "Arroz|4 uds"}));
    EXPECT_EQ(earlySummary, QString());
    EXPECT_FALSE(earlyLots);
    EXPECT_EQ(rowsOf(tab->list(), {0, 2}),
              (QStringList{"Sal|0 uds", "Leche|4 uds", "Arroz|4 uds", "Frijol|4 uds",
                           "Aceite|7 uds", "Pan|9 uds"}));
    EXPECT_EQ(tab->summaryText(), u"6 productos, 28 unidades, 3 críticos, 1 sin stock."_s);
    ASSERT_NE(tab->lotSection(), nullptr);
}

// A sale of more than there is (allowed by the business) leaves the balance below zero, and
// every reading of it says so: the stored product, the catalogue, the kardex and the open stock
// tab read -1, not 0.
TEST_F(InventoryScreenTest, AnOversoldProductShowsItsNegativeBalance)
{
    putWarehouse(u"A"_s, u"Matriz"_s, u"S1"_s);
    Branch branch;
    branch.uid = u"S1"_s;
    branch.name = u"Centro"_s;
    branch.defaultWarehouseId = u"A"_s;
    branchs(*fixture.localStore->store()).put(branch);
    putProducts(
        {product(u"p1"_s, u"Leche"_s, {{u"A"_s, 2}}), product(u"p2"_s, u"Pan"_s, {{u"A"_s, 9}})});
    fixture.preferences->setBool(EnterpriseProvider::kAllowSaleWithoutStockKey, true);
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *tab = screen->stockTab();
    ASSERT_EQ(rowsOf(tab->list(), {0, 2}), (QStringList{"Leche|2 uds", "Pan|9 uds"}));

    CartItem line;
    line.productId = u"p1"_s;
    line.productName = u"Leche"_s;
    line.quantity = 3;
    line.productPrice = 20;
    Sale sale;
    sale.uid = u"venta-1"_s;
    sale.branchId = u"S1"_s;
    sale.registerId = u"caja-1"_s;
    sale.date = fixedNow();
    sale.items = {line};
    sale.subtotal = sale.total = 60;
    // As the checkout completes a sale: stored with its stock, then the catalogue read again.
    runTask(state().sales().addSale(sale));
    runTask(state().products().loadProducts());

    EXPECT_DOUBLE_EQ(LocalProductRepository(*fixture.localStore->store())
                         .getProductByUid(u"p1"_s)
                         ->getStockForWarehouse(u"A"_s),
                     -1);
    const Product *listed = state().products().productByUid(u"p1"_s);
    ASSERT_NE(listed, nullptr);
    EXPECT_DOUBLE_EQ(listed->getStockForWarehouse(u"A"_s), -1);
    EXPECT_DOUBLE_EQ(listed->totalStock(), -1);
    ASSERT_TRUE(waitUntil([&] {
        return rowsOf(tab->list(), {0, 1, 2}).value(0) == u"Leche|Agotado|-1 uds"_s;
    })) << rowsOf(tab->list(), {0, 1, 2}).join(u", "_s).toStdString();
    const DataCellLook balances = tab->list()->model().look(0, 3);
    ASSERT_EQ(balances.runs.size(), 1);
    EXPECT_EQ(balances.runs[0].text, u"Matriz: -1"_s);
    EXPECT_EQ(tab->summaryText(), u"2 productos, 8 unidades, 0 críticos, 1 sin stock."_s);

    // The kardex's balance after the sale.
    auto query = stockMovements(*fixture.localStore->store()).query();
    const std::optional<StockMovement> moved = query.equalTo(u"productId", u"p1"_s).findFirst();
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->quantity, -3);
    EXPECT_DOUBLE_EQ(moved->balanceAfter, -1);
}

// Both tabs read the store as it is whenever they are shown and follow it while they are: a
// transfer received shows its stock in the destination at once, and a sale made while the
// kardex is open appears on top of it with the totals counted again.
TEST_F(InventoryScreenTest, BothTabsFollowTheStore)
{
    putWarehouse(u"A"_s, u"Matriz"_s, u"S1"_s);
    putWarehouse(u"B"_s, u"Bodega trasera"_s, u"S1"_s);
    Branch branch;
    branch.uid = u"S1"_s;
    branch.name = u"Centro"_s;
    branch.defaultWarehouseId = u"A"_s;
    branchs(*fixture.localStore->store()).put(branch);
    putProducts({product(u"p1"_s, u"Leche"_s, {{u"A"_s, 10}})});
    InventoryScreen *screen = openInventory();
    ASSERT_NE(screen, nullptr);
    StockTab *stock = screen->stockTab();
    const auto balances = [stock] {
        QStringList out;
        for (const DataCellRun &run : stock->list()->model().look(0, 3).runs)
            out.append(run.text);
        return out.join(u", "_s);
    };
    ASSERT_EQ(balances(), u"Matriz: 10"_s);

    InventoryProvider &inventory = state().inventory();
    Transfer sent;
    sent.uid = u"t1"_s;
    sent.fromWarehouseId = u"A"_s;
    sent.toWarehouseId = u"B"_s;
    sent.date = fixedNow();
    sent.workflowState = u"en_transito"_s;
    TransferItem item;
    item.productId = u"p1"_s;
    item.quantity = 4;
    sent.items = {item};
    ASSERT_EQ(runTask(inventory.addTransfer(sent, u""_s, u""_s)), std::nullopt);
    Transfer received = sent;
    received.workflowState = u"recibido"_s;
    received.items[0].receivedQuantity = 4;
    ASSERT_EQ(runTask(inventory.updateTransfer(received, u""_s, u""_s)), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return balances() == u"Matriz: 6, Bodega trasera: 4"_s; }))
        << balances().toStdString();

    // The kardex, shown for the first time after the transfer.
    screen->tabBar()->setCurrent(1);
    KardexTab *kardex = screen->kardexTab();
    ASSERT_TRUE(waitUntil([&] { return kardex->isVisible() && !kardex->busy(); }));
    EXPECT_TRUE(rowsOf(kardex->list(), {0, 1, 2, 3}).contains(u"Leche|+4|4|Bodega trasera"_s));
    const std::size_t before = kardex->rows().size();

    CartItem line;
    line.productId = u"p1"_s;
    line.productName = u"Leche"_s;
    line.quantity = 1;
    line.productPrice = 20;
    Sale sale;
    sale.uid = u"venta-1"_s;
    sale.branchId = u"S1"_s;
    sale.registerId = u"caja-1"_s;
    sale.date = fixedNow().addMicroseconds(1000000);
    sale.items = {line};
    sale.subtotal = sale.total = 20;
    runTask(state().sales().addSale(sale));
    ASSERT_TRUE(waitUntil([&] { return kardex->rows().size() == before + 1 && !kardex->busy(); }));
    EXPECT_EQ(rowsOf(kardex->list(), {0, 1, 2}).value(0), u"Leche|-1|5"_s);
    ASSERT_TRUE(kardex->totals());
    EXPECT_EQ(kardex->totals()->rows, qint64(before + 1));
    EXPECT_TRUE(kardex->summaryText().startsWith(QString::number(before + 1) + u" movimientos"_s));

    // Back on the stock: the sale is there too.
    screen->tabBar()->setCurrent(0);
    EXPECT_TRUE(waitUntil([&] { return balances() == u"Matriz: 5, Bodega trasera: 4"_s; }))
        << balances().toStdString();

    // A return while the kardex is hidden: both tabs end on the same balance.
    runTask(state().sales().returnSaleItems(u"venta-1"_s, {{u"p1"_s, 1}}));
    EXPECT_TRUE(waitUntil([&] { return balances() == u"Matriz: 6, Bodega trasera: 4"_s; }))
        << balances().toStdString();
    screen->tabBar()->setCurrent(1);
    ASSERT_TRUE(waitUntil([&] { return kardex->isVisible() && !kardex->busy(); }));
    EXPECT_EQ(kardex->rows().size(), before + 2);
    EXPECT_TRUE(std::any_of(kardex->rows().begin(), kardex->rows().end(), [](const auto &m) {
        return m.warehouseId == u"A"_s && m.quantity == 1 && m.balanceAfter == 6;
    }));
    EXPECT_EQ(kardex->totals()->rows, qint64(kardex->rows().size()));
}

TEST_F(InventoryScreenTest, NeedsTheInventoryPermission)
{
    start(UserRole::cashier, {u"usuarios.pos_vender"_s});
    EXPECT_EQ(qobject_cast<InventoryScreen *>(open(u"/inventory"_s)), nullptr);
}
