/*
 * Puts one rental shop on the fake server and the same one on a device's local store. The server's
 * records are the source: the device's copies are read back from them and parsed with the models'
 * own fromJson, so both sides agree on uids and fields. That fixes the order, seedServer first and
 * then seedDevice or openTurn, since both dereference records that seedServer stores.
 */
#include "rental_shop_helpers.h"

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/branch_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using namespace Qt::StringLiterals;

namespace rentalshop {

void seedServer(FakeVendorServer &server)
{
    DemoRentals::install(server);
    server.seedRecord(u"sucursales"_s, {{"uid", kBranch.toStdString()},
                                        {"nombre", "Sucursal Centro"},
                                        {"es_activa", true},
                                        {"almacen_por_defecto_uid", kWarehouse.toStdString()}});
    server.seedRecord(u"almacenes"_s, {{"uid", kWarehouse.toStdString()},
                                       {"nombre", "Bodega"},
                                       {"sucursal_uid", kBranch.toStdString()}});
    server.seedRecord(u"cajas"_s, {{"uid", kRegister.toStdString()},
                                   {"nombre", "Caja 1"},
                                   {"sucursal_uid", kBranch.toStdString()},
                                   {"es_activa", true}});
    DemoRentals::seedRentalCatalogue(server.store(), kWarehouse);
}

void seedDevice(ShellFixture &fixture, const FakeVendorServer &server)
{
    store::Database &db = *fixture.localStore->store();
    Branch branch = Branch::fromJson(*server.record(u"sucursales"_s, kBranch));
    branchs(db).put(branch);
    Warehouse warehouse = Warehouse::fromJson(*server.record(u"almacenes"_s, kWarehouse));
    warehouses(db).put(warehouse);
    CashRegister caja = CashRegister::fromJson(*server.record(u"cajas"_s, kRegister));
    cashRegisters(db).put(caja);
    LocalProductRepository products(db);
    // The server nests a product's presentations in its JSON while the device keeps them apart, so
    // they are parsed with the product's uid and stored by a second call. A product without the
    // key gets an empty list.
    for (const Json &json : server.records(u"productos"_s)) {
        const Product product = Product::fromJson(json);
        products.saveProduct(product);
        std::vector<ProductPresentation> units;
        for (const Json &unit : json.value("presentaciones", Json::array()))
            units.push_back(ProductPresentation::fromJson(product.uid, unit));
        products.replacePresentationsForProduct(product.uid, units);
    }
    // This customer is put on the device alone; the server gets no record of her here.
    Customer laura;
    laura.uid = u"cli-laura"_s;
    laura.name = u"Laura Méndez"_s;
    laura.phone = u"55 1234 9876"_s;
    customers(db).put(laura);
    // With the branch already chosen in the preferences, the app has a current branch after it
    // starts, which RentalScreenTest::startShop waits for.
    fixture.preferences->setString(BranchProvider::kSelectedBranchKey, kBranch);
}

void openTurn(ShellFixture &fixture, FakeVendorServer &server, const QString &userUid)
{
    store::Database &db = *fixture.localStore->store();
    CashCut cut;
    cut.uid = kCut;
    cut.registerId = kRegister;
    cut.branchId = kBranch;
    cut.openedAt = DateTime::now();
    cut.openedByUserId = userUid;
    cashCuts(db).put(cut);
    // On the device the turn is held by two rows that point at each other: the cut names its
    // register and the register names its current cut. The register is parsed anew from the
    // server's record and stored over the one from seedDevice; the server's own register record is
    // left as it was.
    CashRegister r = CashRegister::fromJson(*server.record(u"cajas"_s, kRegister));
    r.currentCutId = cut.uid;
    cashRegisters(db).put(r);
    server.seedRecord(u"cortes"_s, {{"uid", kCut.toStdString()},
                                    {"caja_uid", kRegister.toStdString()},
                                    {"sucursal_uid", kBranch.toStdString()},
                                    {"esta_abierto", true}});
}

} // namespace rentalshop
