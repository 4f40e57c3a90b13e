/*
 * Fills a store and its preferences with a small demo shop, so that catalogue screens have stock,
 * expiring lots, prices and a movement history to show. Records refer to each other by uid text,
 * so a uid changed in one place must be changed wherever it is repeated. Categories, taxes,
 * branches, warehouses and the price list are put straight into their collections, while products
 * and their presentations go through the product repository. Dates count from the current day,
 * which keeps the lots equally near to expiry whenever it runs. The preferences come last and
 * select one of the seeded branches.
 */
#include "tools/render-catalog/demo_catalog.h"

#include <map>
#include <tuple>
#include <vector>

#include <QDate>

#include "app/models/branch_schema.h"
#include "app/models/category_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/product_repository.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// Negative days lie in the past. The date is moved by calendar days and then given a local hour,
// midnight by default, so 0 means the start of today.
DateTime dayFromToday(const int days, const int hour = 0)
{
    const QDate d = QDate::currentDate().addDays(days);
    return DateTime::local(d.year(), d.month(), d.day(), hour);
}

// One row of the product table. The two stock figures are for the warehouses alm-matriz and
// alm-bodega, and price and cost are for a single piece. The lots flag comes last with a default,
// so rows without lots can leave it out.
struct DemoProduct
{
    const char *uid;
    const char *name;
    const char *category;
    double matriz;
    double bodega;
    double price;
    double cost;
    const char *barcode;
    bool lots = false;
};

} // namespace

void seedDemoCatalog(store::Database &db, Preferences &preferences)
{
    const char *categories[] = {"Abarrotes", "Bebidas", "Lácteos", "Limpieza", "Farmacia"};
    for (const char *name : categories) {
        Category c;
        // Takes the first six letters in lower case, so Abarrotes becomes cat-abarro. The text is
        // decoded before it is cut, so an accented letter counts as one. Products build their
        // category uid by the same rule, and a new category must differ from the others within six
        // letters.
        c.uid = u"cat-"_s + QString::fromUtf8(name).toLower().left(6);
        c.name = QString::fromUtf8(name);
        categorys(db).put(c);
    }
    for (const auto &[uid, name, pct] :
         {std::tuple{"iva-16", "IVA 16%", 16.0}, std::tuple{"iva-0", "IVA 0%", 0.0}}) {
        Tax t;
        t.uid = QString::fromLatin1(uid);
        t.name = QString::fromLatin1(name);
        t.percentage = pct;
        taxs(db).put(t);
    }
    Supplier s;
    s.uid = u"prov-lala"_s;
    s.name = u"Distribuidora del Centro"_s;
    suppliers(db).put(s);
    Branch branch;
    branch.uid = u"suc-matriz"_s;
    branch.name = u"Matriz"_s;
    // Names a warehouse that is stored further down. The warehouse points back with its branch
    // uid, so the two literals have to agree in both directions.
    branch.defaultWarehouseId = u"alm-matriz"_s;
    branchs(db).put(branch);
    Branch north;
    north.uid = u"suc-norte"_s;
    north.name = u"Sucursal Norte"_s;
    north.defaultWarehouseId = u"alm-bodega"_s;
    branchs(db).put(north);
    for (const auto &[uid, name, branchId] :
         {std::tuple{"alm-matriz", "Almacén principal", "suc-matriz"},
          std::tuple{"alm-bodega", "Bodega norte", "suc-norte"}}) {
        Warehouse w;
        w.uid = QString::fromLatin1(uid);
        w.name = QString::fromUtf8(name);
        w.branchId = QString::fromLatin1(branchId);
        warehouses(db).put(w);
    }
    PriceList mayoreo;
    // The wholesale price of each single piece refers to this uid.
    mayoreo.uid = u"lp-mayoreo"_s;
    mayoreo.name = u"Mayoreo"_s;
    mayoreo.currency = u"MXN"_s;
    priceLists(db).put(mayoreo);

    const DemoProduct products[] = {
        {"p-arroz", "Arroz Morelos 1 kg", "Abarrotes", 42, 10, 32.5, 24, "7501000111206"},
        {"p-frijol", "Frijol negro 1 kg", "Abarrotes", 3, 0, 38, 29, "7501000112203"},
        {"p-aceite", "Aceite vegetal 1 L", "Abarrotes", 0, 0, 54.9, 41, "7501000113200"},
        {"p-atun", "Atún en agua 140 g", "Abarrotes", 26, 12, 21.5, 15, "7501000114207"},
        {"p-coca", "Refresco de cola 600 ml", "Bebidas", 120, 48, 18, 12.4, "7501055300075"},
        {"p-agua", "Agua natural 1.5 L", "Bebidas", 4, 0, 14, 8.5, "7501055310074"},
        {"p-jugo", "Jugo de naranja 1 L", "Bebidas", 9, 6, 29, 20, "7501055320073"},
        {"p-leche", "Leche entera 1 L", "Lácteos", 36, 12, 27.5, 21, "7501020515350", true},
        {"p-yogurt", "Yogurt natural 1 kg", "Lácteos", 15, 0, 46, 33, "7501020516357", true},
        {"p-queso", "Queso panela 400 g", "Lácteos", 8, 4, 74, 55, "7501020517354", true},
        {"p-crema", "Crema ácida 450 ml", "Lácteos", 2, 0, 39, 28, "7501020518351", true},
        {"p-jabon", "Jabón líquido 1 L", "Limpieza", 18, 6, 42, 30, "7509546000015"},
        {"p-cloro", "Cloro 1 L", "Limpieza", 2, 0, 19.5, 12, "7509546000022"},
        {"p-para", "Paracetamol 500 mg 10 tabs", "Farmacia", 14, 0, 25, 11, "7501008492030", true},
        {"p-huevo", "Huevo blanco 30 pzas", "Abarrotes", 11, 0, 89, 70, "7501000115204"},
    };
    // Lots by product: (code, warehouse, quantity, days to expiry).
    const std::map<QString, std::vector<std::tuple<const char *, const char *, double, int>>> lots =
        {
            {"p-leche",
             {{"L-2406", "alm-matriz", 12, 3},
              {"L-2407", "alm-matriz", 24, 20},
              {"L-2398", "alm-bodega", 12, -2}}},
            {"p-yogurt",
             {{"Y-118", "alm-matriz", 5, -15},
              {"Y-121", "alm-matriz", 10, 6},
              {"Y-125", "alm-matriz", 6, 30}}},
            {"p-queso",
             {{"QP-77", "alm-matriz", 8, 12},
              {"QP-75", "alm-bodega", 4, 0},
              {"QP-80", "alm-matriz", 4, 18}}},
            {"p-crema", {{"CR-09", "alm-matriz", 2, 28}}},
            {"p-para",
             {{"PA-2301", "alm-matriz", 4, -40},
              {"PA-2405", "alm-matriz", 6, 25},
              {"PA-2409", "alm-matriz", 4, 200}}},
        };
    LocalProductRepository repository(db);
    int n = 0;
    for (const DemoProduct &d : products) {
        Product p;
        p.uid = QString::fromLatin1(d.uid);
        p.name = QString::fromUtf8(d.name);
        p.category = QString::fromUtf8(d.category);
        p.categoryId = u"cat-"_s + p.category.toLower().left(6);
        p.taxId = u"iva-16"_s;
        // The main warehouse gets a balance even at zero, as with the oil, while the second gets
        // one only when it holds stock.
        p.stockBalances = {{u"alm-matriz"_s, d.matriz}};
        if (d.bodega > 0)
            p.stockBalances.push_back({u"alm-bodega"_s, d.bodega});
        p.kind.edit().unitKey = u"H87"_s;
        p.kind.edit().unitName = u"Pieza"_s;
        p.kind.edit().unitSymbol = u"pz"_s;
        p.syncStatus = u"sincronizado"_s;
        if (d.lots) {
            p.trackLots = p.trackExpiry = true;
            // A product flagged for lots must have an entry in the map: at() throws when the key
            // is not found, which would end the seeding halfway.
            for (const auto &[code, warehouse, quantity, days] : lots.at(p.uid)) {
                ProductLot l;
                l.lotCode = QString::fromLatin1(code);
                l.warehouseId = QString::fromLatin1(warehouse);
                l.quantity = quantity;
                l.unitCost = d.cost;
                // The days may be negative: L-2398 expired two days ago, QP-75 carries today's
                // date and PA-2409 has 200 days left.
                l.expirationDate = dayFromToday(days);
                p.lots.push_back(l);
            }
        }
        // The only product given stock limits of its own. Its 120 pieces in the main warehouse lie
        // between 24 and 150.
        if (p.uid == u"p-coca"_s) {
            p.lowStockThreshold = 24;
            p.detail.edit().maxStock = 150;
        }
        // Saved before its presentations, which refer to it by uid.
        repository.saveProduct(p);
        std::vector<ProductPresentation> presentations;
        ProductPresentation unit;
        unit.uid = u"pres-"_s + p.uid;
        unit.productUid = p.uid;
        unit.nombre = u"Pieza"_s;
        unit.unitKey = u"H87"_s;
        unit.unitName = u"Pieza"_s;
        unit.unitSymbol = u"pz"_s;
        unit.barcode = QString::fromLatin1(d.barcode);
        unit.precio = d.price;
        unit.costo = d.cost;
        unit.esPredeterminada = true;
        // Wholesale is 8 % below the normal price: rice at 32.50 becomes 29.90.
        unit.priceListPrices = {ProductPrice{u"lp-mayoreo"_s, d.price * 0.92, 6}};
        unit.syncStatus = u"sincronizado"_s;
        presentations.push_back(unit);
        // Every third row also gets a box, starting with the first: rice, tuna, juice, cheese and
        // bleach.
        if (n % 3 == 0) {
            // Starts as a copy of the piece, so the product uid, unit and sync status carry over.
            // Whatever must differ is overwritten below, above all the uid, which would otherwise
            // be the same for both.
            ProductPresentation box = unit;
            box.uid = u"pres-caja-"_s + p.uid;
            box.nombre = u"Caja con 12"_s;
            box.factorConversion = 12;
            // Keeps the first twelve digits and changes the last to 9, so the box can be told from
            // the piece: 7501000111206 becomes 7501000111209. No product that gets a box has a
            // code ending in 9.
            box.barcode = QString::fromLatin1(d.barcode).left(12) + u"9"_s;
            // Twelve pieces with 10 % off, while the cost has no discount: for rice, 32.50 x 12 x
            // 0.9 = 351 against 24 x 12 = 288.
            box.precio = d.price * 12 * 0.9;
            box.costo = d.cost * 12;
            // The copy brought the flag along. Clearing it leaves the piece as the one default
            // presentation of the product.
            box.esPredeterminada = false;
            // Emptied because the copied price is for one piece and would be far too low for a box
            // of twelve.
            box.priceListPrices = {};
            presentations.push_back(box);
        }
        // Called once with the full list, since a second call for the same product would replace
        // the first.
        repository.replacePresentationsForProduct(p.uid, presentations);
        ++n;
    }

    struct Move
    {
        const char *product;
        const char *warehouse;
        MovementType type;
        // Signed: negative when stock leaves the warehouse, positive when it comes in.
        double quantity;
        // Stock of that product in that warehouse after the movement, typed in by hand and not
        // computed.
        double balance;
        const char *reference;
        const char *reason;
        int daysAgo;
        int hour;
    };
    // Rows go from oldest to newest. For rice in the main warehouse the balances run 60, 50 after
    // the transfer and 42 after the sale, which is the stock in the product table, so a changed
    // quantity needs the later balances changed too. The transfer is two rows with one reference,
    // -10 in one warehouse and 10 in the other.
    const Move moves[] = {
        {"p-arroz", "alm-matriz", MovementType::purchase, 48, 60, "c-1042", "Compra: c-1042", 6, 9},
        {"p-leche", "alm-matriz", MovementType::purchase, 36, 48, "c-1043", "Compra: c-1043", 5,
         10},
        {"p-coca", "alm-matriz", MovementType::sale, -6, 126, "v-88120", "Venta: M1-C1-000812", 4,
         12},
        {"p-arroz", "alm-matriz", MovementType::transferOut, -10, 50, "t-0031",
         "Transferencia salida: t-0031", 4, 16},
        {"p-arroz", "alm-bodega", MovementType::transferIn, 10, 10, "t-0031",
         "Transferencia entrada: t-0031", 4, 16},
        {"p-frijol", "alm-matriz", MovementType::adjustment, -2, 3, "aj-0007",
         "Ajuste: Merma por humedad", 3, 11},
        {"p-leche", "alm-matriz", MovementType::sale, -12, 36, "v-88155", "Venta: M1-C1-000815", 2,
         13},
        {"p-yogurt", "alm-matriz", MovementType::sale, -3, 15, "v-88160", "Venta: M1-C1-000816", 2,
         18},
        {"p-arroz", "alm-matriz", MovementType::sale, -8, 42, "v-88172", "Venta: M1-C1-000817", 1,
         9},
        {"p-cloro", "alm-matriz", MovementType::sale, -4, 2, "v-88172", "Venta: M1-C1-000817", 1,
         9},
        {"p-atun", "alm-matriz", MovementType::adjustment, 2, 26, "aj-0008",
         "Ajuste: Conteo físico", 0, 8},
        {"p-aceite", "alm-matriz", MovementType::sale, -3, 0, "v-88190", "Venta: M1-C1-000819", 0,
         10},
    };
    for (const Move &m : moves) {
        // The age in days is negated to give a date in the past. The reason is decoded as UTF-8
        // because some reasons have accents, while the other texts are plain ASCII.
        StockMovement movement(StockMovement::Args{
            .productId = QString::fromLatin1(m.product),
            .warehouseId = QString::fromLatin1(m.warehouse),
            .type = m.type,
            .quantity = m.quantity,
            .balanceAfter = m.balance,
            .referenceId = QString::fromLatin1(m.reference),
            .reason = QString::fromUtf8(m.reason),
            .date = dayFromToday(-m.daysAgo, m.hour),
        });
        stockMovements(db).put(movement);
    }
    // The list includes H87, the unit key written on the products and presentations above.
    preferences.setString(
        u"enterprise_units_v1"_s,
        uR"([{"key":"H87","name":"Pieza","symbol":"pz"},{"key":"KGM","name":"Kilogramo","symbol":"kg"},{"key":"LTR","name":"Litro","symbol":"L"},{"key":"XBX","name":"Caja","symbol":"caja"}])"_s);
    preferences.setString(u"enterprise_business_type"_s, u"abarrotes"_s);
    preferences.setBool(u"enterprise_initial_setup_completed"_s, true);
    // Has to be the uid of a branch stored above; its default warehouse is the one that holds most
    // of the demo stock.
    preferences.setString(u"selected_branch_id"_s, u"suc-matriz"_s);
}
