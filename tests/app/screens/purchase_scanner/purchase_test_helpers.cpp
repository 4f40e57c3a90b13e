/*
 * Sets up a small shop for tests of the purchase screens and gives them short ways to drive it.
 * SetUp starts a fake server, points the API at it with a stored session, replaces the device
 * pickers and fills the local store. The server gets its own copies of the records that orders
 * refer to, so the uids on both sides must stay the same. The tests then start the app, open the
 * list or the wizard and choose products through the helpers, while seedOrder adds orders on the
 * server's side.
 */
#include "purchase_test_helpers.h"

#include <QListView>

#include "app/models/branch.h"
#include "app/models/branch_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/screens/purchase_scanner/purchase_row_editor.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_purchases.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace purchasetest {

// Each call of the factory makes a new camera over the same shared state, so a test can keep
// steering the camera through that state whichever instance the app is using.
TestPickers::TestPickers(std::shared_ptr<FakeCameraState> state)
    : DeviceIaPickers([state] { return std::make_unique<FakeCamera>(state); })
{}

QCoro::Task<std::optional<QString>> TestPickers::pickPicture(QWidget *)
{
    co_return picture;
}

QCoro::Task<std::optional<QString>> TestPickers::pickFile(QWidget *)
{
    // A failure that is set wins over any file. Thrown inside the coroutine, it reaches the caller
    // when the task is awaited.
    if (failure)
        throw IaPickError(*failure);
    co_return file;
}

void PurchaseScreenTest::SetUp()
{
    CatalogScreenTest::SetUp();
    // The server has to be listening before its address is handed to the API service below.
    ASSERT_TRUE(server.listen());
    // The demo server's purchase orders and reading, without the sample shop.
    DemoPurchases::install(server, false);
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    const auto [access, refresh] = server.issueTokens();
    // The session is stored before any screen opens, so the app's requests already carry tokens
    // that this server issued.
    runTask(fixture.api->guardarTokens(access, u"mi-tienda"_s, refresh));
    camera->repeat = QByteArrayLiteral("\xff\xd8 foto del ticket");
    pickers = std::make_unique<TestPickers>(camera);
    // Registers a plain pointer while the fixture keeps ownership, so it has to be taken back in
    // TearDown.
    IaPickers::setForTesting(pickers.get());

    Branch here;
    here.uid = u"suc-1"_s;
    here.name = u"Matriz"_s;
    // The default is the second of the branch's two warehouses, so picking it cannot be confused
    // with simply taking the first one.
    here.defaultWarehouseId = u"alm-2"_s;
    branchs(*fixture.localStore->store()).put(here);
    Branch there;
    there.uid = u"suc-2"_s;
    there.name = u"Norte"_s;
    branchs(*fixture.localStore->store()).put(there);
    putWarehouse(u"alm-1"_s, u"Bodega"_s, u"suc-1"_s);
    putWarehouse(u"alm-2"_s, u"Piso de venta"_s, u"suc-1"_s);
    // Belongs to the other branch, for orders that are addressed to a warehouse the current one
    // does not have.
    putWarehouse(u"alm-9"_s, u"Almacén Norte"_s, u"suc-2"_s);
    putSupplier(u"prov-1"_s, u"Central de Abastos"_s);

    // The only product here that tracks lots and expiry dates, so a purchase of it is refused
    // until its row has both. Its one lot holds the same 4 units as its stock.
    Product milk = product(u"p-leche"_s, u"Leche entera 1 L"_s, {{u"alm-2"_s, 4}}, u"Lácteos"_s);
    milk.trackLots = true;
    milk.trackExpiry = true;
    milk.lots = {lot(u"alm-2"_s, u"L1"_s, 4, 40)};
    putProducts({milk,
                 product(u"p-arroz"_s, u"Arroz blanco 1 kg"_s, {{u"alm-2"_s, 10}}, u"Abarrotes"_s),
                 product(u"p-coca"_s, u"Coca-Cola 600 ml"_s, {}, u"Bebidas"_s),
                 product(u"p-frijol"_s, u"Frijol negro 1 kg"_s, {}, u"Abarrotes"_s)},
                {presentation(u"pr-arroz"_s, u"p-arroz"_s, u"7501000000011"_s, 32.5, true),
                 presentation(u"pr-coca"_s, u"p-coca"_s, u"7501000000028"_s, 19, true)});
    // The server knows the same products, for the orders it makes.
    for (const char *uid : {"p-leche", "p-arroz", "p-coca", "p-frijol"})
        server.seedRecord(u"productos"_s, {{"uid", uid}, {"nombre", uid}});
    server.seedRecord(u"proveedores"_s, {{"uid", "prov-1"}, {"nombre", "Central de Abastos"}});
    server.seedRecord(u"almacenes"_s, {{"uid", "alm-2"}, {"nombre", "Piso de venta"}});
}

void PurchaseScreenTest::TearDown()
{
    // Cleared first, so that the global pointer does not outlive the pickers it points to.
    IaPickers::setForTesting(nullptr);
    CatalogScreenTest::TearDown();
}

MyApp &PurchaseScreenTest::startShop(const QStringList &permissions, const QSize size)
{
    // No permissions listed means an administrator; listing any starts a cashier with those.
    return start(permissions.isEmpty() ? UserRole::admin : UserRole::cashier, permissions, size);
}

void PurchaseScreenTest::setSetting(const QString &key, const bool value)
{
    fixture.preferences->setBool(key, value);
}

void PurchaseScreenTest::setSetting(const QString &key, const QString &value)
{
    fixture.preferences->setString(key, value);
}

PurchasesScreen *PurchaseScreenTest::openPurchases()
{
    return screenOf<PurchasesScreen>(open(u"/purchases"_s));
}

PurchaseScannerWizard *PurchaseScreenTest::openWizard(const bool manual)
{
    PurchasesScreen *screen = openPurchases();
    if (!screen)
        return nullptr;
    PurchaseScannerWizard *wizard = screen->_openScanner(manual);
    settleEvents();
    return wizard;
}

PurchaseRowEditor *PurchaseScreenTest::shownEditor(PurchaseScannerWizard &wizard)
{
    if (wizard.items().empty())
        return nullptr;
    // The current index has to lie within the items, as at() throws otherwise. Only an empty list
    // is answered with null.
    return wizard.editorOf(wizard.items().at(std::size_t(wizard.currentIndex())).get());
}

void PurchaseScreenTest::chooseInSheet(const QString &productUid)
{
    ProductMapperList *list = nullptr;
    // The sheet may take a few turns of the event loop to appear, so its list is searched for
    // again on each try, in the last overlay listed.
    ASSERT_TRUE(waitUntil([&] {
        const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
        list = open.isEmpty() ? nullptr : open.last()->findChild<ProductMapperList *>();
        return list != nullptr;
    }));
    for (std::size_t i = 0; i < list->lines().size(); ++i) {
        if (list->lines()[i].uid == productUid) {
            list->choose(int(i));
            settleEvents();
            // Leaves at once, because choosing may close the sheet and take the list with it.
            return;
        }
    }
    ADD_FAILURE() << "the chooser does not list " << productUid.toStdString();
}

Json PurchaseScreenTest::seedOrder(const QString &uid, const QString &folio, const QString &estado,
                                   const QString &warehouse)
{
    // One line is untouched and one partly received: 2 boxes of 12 leave 24 pieces of milk at 264
    // / 12 = 22, and 10 - 4 leaves 6 of rice at 24. Any warehouse other than "alm-9" gets the name
    // "Piso de venta".
    Json order = {{"uid", uid.toStdString()},
                  {"folio", folio.toStdString()},
                  {"estado", estado.toStdString()},
                  {"fecha", "2025-06-08T16:00:00Z"},
                  {"proveedor_uid", "prov-1"},
                  {"proveedor_nombre", "Central de Abastos"},
                  {"almacen_uid", warehouse.toStdString()},
                  {"almacen_nombre", warehouse == u"alm-9"_s ? "Almacén Norte" : "Piso de venta"},
                  {"total_estimado", "500.00"},
                  {"motivo_cancelacion", nullptr},
                  {"detalles", Json::array({{{"producto_uid", "p-leche"},
                                             {"nombre_producto", "Leche entera 1 L"},
                                             {"cantidad_pedida", "2"},
                                             {"cantidad_recibida", "0"},
                                             {"factor_conversion", "12"},
                                             {"costo_unitario", "264.00"}},
                                            {{"producto_uid", "p-arroz"},
                                             {"nombre_producto", "Arroz blanco 1 kg"},
                                             {"cantidad_pedida", "10"},
                                             {"cantidad_recibida", "4"},
                                             {"factor_conversion", "1"},
                                             {"costo_unitario", "24.00"}}})}};
    server.seedRecord(DemoPurchases::kOrders, order);
    return order;
}

} // namespace purchasetest
