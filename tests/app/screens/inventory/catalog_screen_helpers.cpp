#include "catalog_screen_helpers.h"

#include <ctime>

#include <QDate>

#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/routes/route_guard.h"
#include "app/utils/app_transitions.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace catalogscreens {

DateTime fixedNow()
{
    return DateTime::local(2025, 6, 10, 12, 0);
}

DateTime inDays(const int days)
{
    const QDate d = QDate(2025, 6, 10).addDays(days);
    return DateTime::local(d.year(), d.month(), d.day());
}

Product product(const QString &uid, const QString &name,
                const std::vector<std::pair<QString, double>> &balances, const QString &category)
{
    Product p;
    p.uid = uid;
    p.name = name;
    p.category = category;
    for (const auto &[warehouse, quantity] : balances)
        p.stockBalances.push_back(WarehouseStock{warehouse, quantity});
    return p;
}

ProductLot lot(const QString &warehouse, const QString &code, const double quantity, const int days)
{
    ProductLot l;
    l.warehouseId = warehouse;
    l.lotCode = code;
    l.quantity = quantity;
    l.expirationDate = inDays(days);
    return l;
}

ProductPresentation presentation(const QString &uid, const QString &productUid,
                                 const std::optional<QString> &barcode,
                                 const std::optional<double> price, const bool isDefault)
{
    ProductPresentation p;
    p.uid = uid;
    p.productUid = productUid;
    p.nombre = u"Pieza"_s;
    p.barcode = barcode;
    p.precio = price;
    p.esPredeterminada = isDefault;
    return p;
}

void CatalogScreenTest::SetUp()
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    const qint64 now = fixedNow().microsecondsSinceEpoch();
    Clock::setForTesting([now] { return now; });
    AppTransitions::setAnimationsDisabled(true);
    fixture.setBusiness(u"abarrotes"_s);
}

void CatalogScreenTest::TearDown()
{
    root.reset();
    AppTransitions::setAnimationsDisabled(false);
    Clock::setForTesting(nullptr);
}

void CatalogScreenTest::putProducts(const std::vector<Product> &products,
                                    const std::vector<ProductPresentation> &presentations)
{
    LocalProductRepository repository(*fixture.localStore->store());
    for (const Product &p : products) {
        repository.saveProduct(p);
        std::vector<ProductPresentation> mine;
        for (const ProductPresentation &presentation : presentations) {
            if (presentation.productUid == p.uid)
                mine.push_back(presentation);
        }
        if (!mine.empty())
            repository.replacePresentationsForProduct(p.uid, mine);
    }
}

void CatalogScreenTest::putWarehouse(const QString &uid, const QString &name,
                                     const QString &branchId)
{
    Warehouse w;
    w.uid = uid;
    w.name = name;
    w.branchId = branchId;
    warehouses(*fixture.localStore->store()).put(w);
}

void CatalogScreenTest::putMovement(const StockMovement &movement)
{
    StockMovement stored = movement;
    stockMovements(*fixture.localStore->store()).put(stored);
}

MyApp &CatalogScreenTest::start(const UserRole role, const QStringList &permissions,
                                const QSize size)
{
    fixture.addLoggedUser(role, {}, permissions);
    root = std::make_unique<MyApp>(fixture.services());
    root->resize(size);
    root->show();
    return *root;
}

QWidget *CatalogScreenTest::open(const QString &route)
{
    AppNav::go(root->pageStack()->currentPage(), route);
    auto *guard = qobject_cast<RouteGuard *>(root->pageStack()->currentPage());
    if (!guard || root->pageStack()->currentSettings().name != route)
        return nullptr;
    // Let the first loads of the state objects finish.
    waitUntil([&] { return guard->shown() == u"page"_s; });
    runEventLoopFor(std::chrono::milliseconds(20));
    return guard->content();
}

AppState &CatalogScreenTest::state()
{
    return *root->state();
}

} // namespace catalogscreens
