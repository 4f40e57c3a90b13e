#include "catalog_screen_helpers.h"

#include <ctime>

#include <sqlite3.h>

#include <QDate>
#include <QPushButton>
#include <QTimer>

#include "app/models/category_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/providers/enterprise_provider.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/branch_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/routes/route_guard.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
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

QCoro::Task<Json> generarProductoForTests(ApiService &api, QString nombre)
{
    Json body = Json::object();
    body["nombre"] = json::fromQString(nombre);
    QCoro::Task<Json> request = api.post(u"/api/ia/producto/"_s, std::move(body));
    const Json answer = co_await std::move(request);
    co_return answer.at("producto");
}

SnackLog::SnackLog(QWidget *context)
{
    auto messages = m_messages;
    SnackQueue *queue = &AppSnackBar::of(context)->queue();
    // Each message is noted and sent on its way, so the next one shows without its 4 s wait.
    QObject::connect(queue, &SnackQueue::entryShown, AppSnackBar::of(context),
                     [messages, queue](const SnackEntry &entry) {
                         messages->append(entry.message);
                         QTimer::singleShot(0, queue, [queue] { queue->hideCurrent(); });
                     });
}

bool SnackLog::waitFor(const QString &message) const
{
    return waitUntil([&] { return m_messages->contains(message); },
                     std::chrono::milliseconds(3000));
}

QPushButton *overlayButton(QWidget *root, const QString &text)
{
    const QList<AppOverlay *> open = AppOverlay::openIn(root);
    if (open.isEmpty())
        return nullptr;
    for (QPushButton *button : open.last()->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

bool overlayOpen(QWidget *root)
{
    for (AppOverlay *overlay : AppOverlay::openIn(root)) {
        if (!overlay->isFinished())
            return true;
    }
    return false;
}

void CatalogScreenTest::putCategory(const QString &uid, const QString &name)
{
    Category c;
    c.uid = uid;
    c.name = name;
    categorys(*fixture.localStore->store()).put(c);
}

void CatalogScreenTest::putTax(const QString &uid, const QString &name)
{
    Tax t;
    t.uid = uid;
    t.name = name;
    t.percentage = 16;
    taxs(*fixture.localStore->store()).put(t);
}

void CatalogScreenTest::putSupplier(const QString &uid, const QString &name)
{
    Supplier s;
    s.uid = uid;
    s.name = name;
    suppliers(*fixture.localStore->store()).put(s);
}

void CatalogScreenTest::setUnits(const QList<std::tuple<QString, QString, QString>> &units)
{
    Json list = Json::array();
    for (const auto &[key, name, symbol] : units)
        list.push_back(EnterpriseUnit{key, name, symbol}.toMap());
    fixture.preferences->setString(EnterpriseProvider::kUnitsKey, json::dump(list));
}

void CatalogScreenTest::hideTable(const QString &collection, const bool hidden)
{
    const QByteArray name = collection.toUtf8();
    const QByteArray from = hidden ? name : name + "_hidden";
    const QByteArray to = hidden ? name + "_hidden" : name;
    const QByteArray sql = "ALTER TABLE \"" + from + "\" RENAME TO \"" + to + "\"";
    char *error = nullptr;
    const int rc = sqlite3_exec(fixture.localStore->store()->handle(), sql.constData(), nullptr,
                                nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

MyApp &CatalogScreenTest::start(const UserRole role, const QStringList &permissions,
                                const QSize size)
{
    fixture.addLoggedUser(role, {}, permissions);
    AppServices services = fixture.services();
    if (adjustServices)
        adjustServices(services);
    root = std::make_unique<MyApp>(services);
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
    AppState &loaded = state();
    waitUntil([&] {
        return guard->shown() == u"page"_s && !loaded.products().isLoading() &&
               !loaded.enterprise().isLoading() && !loaded.cash().isLoading() &&
               loaded.branches().hasLoaded();
    });
    // And what they queued: the page's rebuild and layout.
    settleEvents();
    return guard->content();
}

AppState &CatalogScreenTest::state()
{
    return *root->state();
}

} // namespace catalogscreens
