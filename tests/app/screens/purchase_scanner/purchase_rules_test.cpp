// The purchase wizard's rules as tables: the reading of a ticket into rows, the fuzzy product
// match, rows and totals, the refusals, the purchase built, the cost notice and the purchase
// orders (the body sent, an order turned into rows, the actions offered per state).

#include <cmath>

#include <gtest/gtest.h>

#include "app/models/product.h"
#include "app/models/supplier.h"
#include "app/models/warehouse.h"
#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/screens/purchases_screen.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Leaves the other product fields at their defaults, since the rules tested here only need the
// uid, the name and whether lots or expiry dates are tracked.
Product item(const QString &uid, const QString &name, const bool lots = false,
             const bool expiry = false)
{
    Product p;
    p.uid = uid;
    p.name = name;
    p.trackLots = lots;
    p.trackExpiry = expiry;
    return p;
}

// A catalogue walked as the wizard walks the loaded one.
struct Catalogue
{
    std::vector<Product> products;

    // The closure keeps a pointer to this catalogue, so the catalogue must outlive it. A visitor
    // that returns false ends the walk early, which lets a match stop at the first product that
    // fits.
    purchasescan::CatalogueWalk walk() const
    {
        return [this](const std::function<bool(const Product &)> &visit) {
            for (const Product &p : products) {
                if (!visit(p))
                    return;
            }
        };
    }
    // Gives a pointer into the products vector, valid only while that vector stays as it is. An
    // unknown uid gives nullptr, which is how the tests play a product that is no longer loaded
    // ("zz", "gone").
    ProductLookup lookup() const
    {
        return [this](const QString &uid) -> const Product * {
            for (const Product &p : products) {
                if (p.uid == uid)
                    return &p;
            }
            return nullptr;
        };
    }
};

// Returned as a shared pointer because the rules take lists of shared rows, so a test can keep a
// row and change it after it has been put in a list. Leaving out the product makes an unmapped
// row.
std::shared_ptr<ScannedItem> row(const QString &text, const double quantity, const double cost,
                                 const std::optional<QString> &product = std::nullopt)
{
    auto r = std::make_shared<ScannedItem>();
    r->text = text;
    r->quantity = quantity;
    r->unitCost = cost;
    r->productUid = product;
    return r;
}

} // namespace

TEST(PurchaseFuzzyMatch, ThreeCharactersOnBothSides)
{
    // The two-letter names stand first in the walk, so a match that accepted them would win over
    // any later product. Two products contain "arroz", and the first one walked is the one
    // expected.
    const Catalogue catalogue{{item(u"te"_s, u"Te"_s), item(u"pz"_s, u"Pz"_s),
                               item(u"coca"_s, u"Coca-Cola 600 ml"_s),
                               item(u"azucar"_s, u"azucar"_s), item(u"arroz"_s, u"Arroz 1 kg"_s),
                               item(u"arroz2"_s, u"Arroz integral"_s)}};
    // The length is counted after trimming: "  co  " has six characters but only two that matter,
    // so it matches nothing although "Coca-Cola 600 ml" contains it. Case is ignored, and
    // containment works both ways: "coca" lies within a product name, while the name "azucar" lies
    // within "azucar refinada 1kg".
    const struct
    {
        const char *text;
        const char *match; // nullptr: none
    } rows[] = {
        {"co", nullptr},
        {"  co  ", nullptr},
        {"coca", "coca"},
        {" COCA ", "coca"},
        {"azucar refinada 1kg", "azucar"},
        // The name within the text, but a name of two letters never swallows every row.
        {"te verde 20 sobres", nullptr},
        {"caja pz surtida", nullptr},
        {"arroz", "arroz"},
        {"frijol", nullptr},
    };
    for (const auto &r : rows) {
        const std::optional<QString> found =
            purchasescan::fuzzyMatchProduct(QString::fromUtf8(r.text), catalogue.walk());
        EXPECT_EQ(found,
                  r.match ? std::optional<QString>(QString::fromUtf8(r.match)) : std::nullopt)
            << r.text;
    }
}

TEST(PurchaseTicketReading, LinesBecomeRows)
{
    const Catalogue catalogue{{item(u"coca"_s, u"Coca-Cola 600 ml"_s)}};
    // Each line bends the expected shape in its own way: missing keys, numbers sent as strings
    // with spaces around them, words where figures belong, a number as the text, a null, a
    // negative and an infinite value. The supplier's uid comes as a number and has to end up as
    // the text "42".
    const Json compra = json::parse(QStringLiteral(R"({
        "proveedor": "Distribuidora La Nueva", "proveedor_uid": 42, "total": "77.5",
        "renglones": [
            {"texto": "Galletas"},
            {"texto": "coca", "cantidad": "2.5", "costo_unitario": " 12.50 "},
            {"texto": "Pan", "cantidad": "dos", "costo_unitario": "gratis"},
            {"cantidad": 3, "costo_unitario": 4},
            {"texto": 750100, "producto_uid": "p-9", "cantidad": null},
            {"texto": "Sal", "cantidad": -2, "costo_unitario": "Infinity"}
        ]})"));
    const purchasescan::TicketReading reading = purchasescan::readTicket(compra, catalogue.walk());
    EXPECT_EQ(reading.supplierName, u"Distribuidora La Nueva"_s);
    EXPECT_EQ(reading.supplierUid, u"42"_s);
    // A quantity that is missing, null or unreadable becomes 1, and a cost that is missing,
    // unreadable or infinite becomes 0. A negative quantity such as -2 is kept, because refusing
    // it is left to the later verification. The uid "p-9" sent with the line is taken as it is,
    // although the catalogue does not hold it; "coca" gets its product from the fuzzy match.
    const struct
    {
        const char *text;
        double quantity;
        double cost;
        const char *product;
    } expected[] = {
        {"Galletas", 1, 0, nullptr}, {"coca", 2.5, 12.5, "coca"},
        {"Pan", 1, 0, nullptr},      {"Artículo Desconocido", 3, 4, nullptr},
        {"750100", 1, 0, "p-9"},     {"Sal", -2, 0, nullptr},
    };
    // Stops the test on a wrong count, because the loop runs over the rows read and would index
    // past the end of the expected table if there were more of them.
    ASSERT_EQ(reading.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < reading.rows.size(); ++i) {
        const ScannedItem &r = *reading.rows[i];
        EXPECT_EQ(r.text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(r.quantity, expected[i].quantity) << i;
        EXPECT_EQ(r.unitCost, expected[i].cost) << i;
        EXPECT_EQ(r.productUid, expected[i].product
                                    ? std::optional<QString>(QString::fromUtf8(expected[i].product))
                                    : std::nullopt)
            << i;
    }

    // No lines, or lines of the wrong shape.
    EXPECT_TRUE(purchasescan::readTicket(Json::object(), catalogue.walk()).rows.empty());
    EXPECT_TRUE(purchasescan::readTicket({{"renglones", nullptr}}, catalogue.walk()).rows.empty());
    // A null list counts as no lines, but a text in its place, or a root that is not an object,
    // throws. A malformed answer is thereby told apart from a ticket without lines.
    EXPECT_THROW(purchasescan::readTicket({{"renglones", "x"}}, catalogue.walk()), JsonTypeError);
    EXPECT_THROW(purchasescan::readTicket(Json::array(), catalogue.walk()), JsonTypeError);
}

// What the server read may hold figures the wizard cannot add up, or texts no screen shows.
TEST(PurchaseTicketReading, HugeFiguresAreRefusedAndLongTextsBounded)
{
    const Catalogue catalogue{{item(u"coca"_s, u"Coca-Cola 600 ml"_s)}};
    // A double ends near 1.8e308. In the first list a single amount overflows, 1e308 × 10; in the
    // second each amount is finite and only their sum, 2e308, is not. Both the amounts and the
    // running total must therefore be checked.
    for (const char *lines : {R"([{"texto":"a","cantidad":1e308,"costo_unitario":"10"}])",
                              R"([{"texto":"a","cantidad":1e308,"costo_unitario":1},
                                  {"texto":"b","cantidad":1e308,"costo_unitario":1}])"})
        EXPECT_THROW(
            purchasescan::readTicket({{"renglones", Json::parse(lines)}}, catalogue.walk()),
            NumberFormatError)
            << lines;

    // Far longer than the limit, so the exact size expected below shows that the text was cut. The
    // line's text and the supplier's name are bounded separately.
    const std::string huge(200000, 'x');
    const purchasescan::TicketReading reading = purchasescan::readTicket(
        {{"proveedor", huge}, {"renglones", {{{"texto", huge}, {"cantidad", 1}}}}},
        catalogue.walk());
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_EQ(reading.rows[0]->text.size(), kShownTextLimit);
    EXPECT_EQ(reading.supplierName->size(), kShownTextLimit);
}

TEST(PurchaseRows, FieldsTotalsAndLabels)
{
    // "Cantidad" and "Precio unitario" as the fields start and as typed.
    EXPECT_EQ(purchasescan::quantityText(3), u"3"_s);
    // Whole quantities show no decimals and the others only those they need, so 0.1 does not spill
    // its binary tail into the field. Costs are written with two decimals.
    EXPECT_EQ(purchasescan::quantityText(2.5), u"2.5"_s);
    EXPECT_EQ(purchasescan::quantityText(0.1), u"0.1"_s);
    EXPECT_EQ(purchasescan::costText(12.5), u"12.50"_s);
    // Spaces around the figure are ignored. Whatever is not a finite number becomes NaN instead of
    // a default, so that the verification can refuse the row rather than save a quantity nobody
    // typed.
    EXPECT_EQ(purchasescan::parseQuantity(u" 4.25 "_s), 4.25);
    EXPECT_TRUE(std::isnan(purchasescan::parseQuantity(u"dos"_s)));
    EXPECT_TRUE(std::isnan(purchasescan::parseQuantity(u""_s)));
    EXPECT_TRUE(std::isnan(purchasescan::parseQuantity(u"Infinity"_s)));
    // A decimal comma is read as a point. Unlike a quantity, an unreadable cost falls back to 0,
    // which the verification accepts.
    EXPECT_EQ(purchasescan::parseCost(u"12,5"_s), 12.5);
    EXPECT_EQ(purchasescan::parseCost(u"abc"_s), 0);

    // 3 × 10.5 + 2 × 0.25 = 31.5 + 0.5 = 32. The row whose quantity is NaN has to be left out,
    // since adding it would turn the whole total into NaN. The figures are exact in binary, so
    // plain equality holds.
    const ScannedRows rows{row(u"a"_s, 3, 10.5), row(u"b"_s, 2, 0.25),
                           row(u"c"_s, std::nan(""), 9)};
    EXPECT_EQ(purchasescan::rowsTotal(rows), 32);

    const Catalogue catalogue{{item(u"p1"_s, u"Arroz 1 kg"_s)}};
    EXPECT_EQ(purchasescan::itemLabel(*row(u"texto"_s, 1, 0), catalogue.lookup()), u"texto"_s);
    // Once a row is mapped, the product's name takes the place of the text read from the ticket.
    EXPECT_EQ(purchasescan::itemLabel(*row(u"texto"_s, 1, 0, u"p1"_s), catalogue.lookup()),
              u"Arroz 1 kg"_s);
    // A product no longer loaded: the row's own text.
    EXPECT_EQ(purchasescan::itemLabel(*row(u"texto"_s, 1, 0, u"zz"_s), catalogue.lookup()),
              u"texto"_s);
    // The number shown is the last six characters of the uid; a shorter uid such as "c1" is shown
    // whole.
    EXPECT_EQ(purchasescan::purchaseName(u"1718000123456789"_s), u"Compra #456789"_s);
    EXPECT_EQ(purchasescan::purchaseName(u"c1"_s), u"Compra #c1"_s);
}

TEST(PurchaseRows, RefusalsAndTheirOrder)
{
    const Catalogue catalogue{{item(u"p"_s, u"Jabón"_s), item(u"lot"_s, u"Suero"_s, true),
                               item(u"exp"_s, u"Leche"_s, false, true)}};
    // Kept by name because the checks after the loop fill in the lot and the date. The table
    // shares these same objects, so they must stay incomplete until the loop has ended.
    auto lotRow = row(u"suero"_s, 1, 1, u"lot"_s);
    auto expiryRow = row(u"leche"_s, 1, 1, u"exp"_s);
    // A refusal about one row carries that row's index so the wizard can point to it, while an
    // empty list or an unmapped product carries none. NaN is refused like zero, because it is not
    // greater than zero. For the total, the row named is the one at which the running sum
    // overflows: 1e308 is still finite after row 0, and 2e308 is not after row 1.
    const struct
    {
        ScannedRows rows;
        bool orderMode;
        const char *refusal;
        std::optional<int> at;
    } cases[] = {
        {{}, false, "Agrega al menos un artículo", std::nullopt},
        {{row(u"x"_s, 1, 1, u"p"_s), row(u"y"_s, 1, 1)},
         false,
         "Mapea todos los productos antes de continuar",
         std::nullopt},
        {{row(u"x"_s, 1, 1, u"p"_s), row(u"y"_s, 0, 1, u"p"_s)},
         false,
         "La cantidad de Jabón debe ser mayor a cero.",
         1},
        {{row(u"y"_s, -1, 1, u"p"_s)}, false, "La cantidad de Jabón debe ser mayor a cero.", 0},
        {{row(u"y"_s, std::nan(""), 1, u"p"_s)},
         false,
         "La cantidad de Jabón debe ser mayor a cero.",
         0},
        {{row(u"y"_s, 2, -1, u"p"_s)}, false, "El costo de Jabón no puede ser negativo.", 0},
        {{lotRow}, false, "El producto Suero requiere un lote en la compra.", 0},
        {{expiryRow}, false, "El producto Leche requiere fecha de caducidad.", 0},
        // "1e308" typed as a quantity: finite, its amount and the total are not.
        {{row(u"y"_s, 1e308, 10, u"p"_s)}, false, "El importe de Jabón es demasiado grande.", 0},
        {{row(u"x"_s, 1e308, 1, u"p"_s), row(u"y"_s, 1e308, 1, u"p"_s)},
         false,
         "El total de la compra es demasiado grande.",
         1},
        // An order skips such rows when it is saved: nothing to refuse here.
        {{row(u"y"_s, 0, 1, u"p"_s), lotRow}, true, nullptr, std::nullopt},
        {{row(u"y"_s, 2, 0, u"p"_s)}, false, nullptr, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto refusal =
            purchasescan::verificationRefusal(c.rows, c.orderMode, catalogue.lookup());
        if (!c.refusal) {
            // The message is only read when the expectation fails, which is exactly when there is
            // a refusal to read it from.
            EXPECT_FALSE(refusal) << refusal->message.toStdString();
            continue;
        }
        // Must stop the test here, since the next lines dereference the refusal.
        ASSERT_TRUE(refusal) << c.refusal;
        EXPECT_EQ(refusal->message, QString::fromUtf8(c.refusal));
        EXPECT_EQ(refusal->row, c.at) << c.refusal;
    }
    // A lot made only of spaces counts as no lot. With a real code and a date, both rows pass
    // together.
    lotRow->lotCode = u"  "_s;
    EXPECT_TRUE(purchasescan::verificationRefusal({lotRow}, false, catalogue.lookup()));
    lotRow->lotCode = u"L-1"_s;
    expiryRow->expiry = QDate(2025, 9, 1);
    EXPECT_FALSE(purchasescan::verificationRefusal({lotRow, expiryRow}, false, catalogue.lookup()));

    // The save's checks, in their order.
    const ScannedRows mapped{row(u"x"_s, 1, 1, u"p"_s)};
    const std::optional<QString> none;
    const QString uid = u"u"_s;
    // In order mode the loaded order is asked for first, even though the rows, the supplier and
    // the warehouse are all in place.
    EXPECT_EQ(purchasescan::purchaseSaveRefusal(mapped, true, none, uid, uid),
              u"Carga la orden de compra que llegó (paso de artículos)."_s);
    EXPECT_EQ(purchasescan::purchaseSaveRefusal(mapped, true, uid, uid, uid), std::nullopt);
    // Outside order mode no order is needed, but the supplier and the warehouse both are: either
    // one missing gives the same refusal.
    EXPECT_EQ(purchasescan::purchaseSaveRefusal(mapped, false, none, none, uid),
              u"Selecciona proveedor y almacén"_s);
    EXPECT_EQ(purchasescan::purchaseSaveRefusal(mapped, false, none, uid, none),
              u"Selecciona proveedor y almacén"_s);
    // An unmapped row does not count as something to save, so a list made only of such rows is
    // refused like an empty one.
    EXPECT_EQ(purchasescan::purchaseSaveRefusal({row(u"x"_s, 1, 1)}, false, none, uid, uid),
              u"No hay productos mapeados para guardar"_s);
}

TEST(PurchaseRows, ThePurchaseBuilt)
{
    // "Suero" tracks both lots and expiry dates and "Arroz" tracks neither, so the same purchase
    // shows a lot that is kept and one that is dropped.
    const Catalogue catalogue{{item(u"p1"_s, u"Arroz"_s), item(u"lot"_s, u"Suero"_s, true, true)}};
    auto tracked = row(u"suero"_s, 2, 0.25, u"lot"_s);
    tracked->lotCode = u" L-7 "_s;
    tracked->expiry = QDate(2025, 9, 1);
    auto plain = row(u"arroz"_s, 3, 10.5, u"p1"_s);
    // A lot left on a row whose product does not track lots must not reach the purchase: its item
    // is expected without one.
    plain->lotCode = u"ignorado"_s;
    // The row without a product is dropped. The one whose product is not in the catalogue stays,
    // since its uid is still known, but its item has no product name.
    const ScannedRows rows{plain, row(u"sin mapear"_s, 5, 5), tracked,
                           row(u"borrado"_s, 1, 2, u"gone"_s)};
    // The moment is passed in rather than read from the clock, so the purchase's date can be
    // compared exactly.
    const DateTime now = DateTime::local(2025, 6, 10, 12, 0);
    const Purchase p = purchasescan::buildPurchase(rows, u"1749578400000000"_s, now, u"prov"_s,
                                                   u"alm"_s, u"oc-1"_s, catalogue.lookup());
    EXPECT_EQ(p.uid, u"1749578400000000"_s);
    EXPECT_EQ(p.supplierId, u"prov"_s);
    EXPECT_EQ(p.warehouseId, u"alm"_s);
    EXPECT_EQ(p.date, now);
    EXPECT_EQ(p.status, TransactionStatus::active);
    EXPECT_EQ(p.ordenCompraUid, u"oc-1"_s);
    EXPECT_EQ(p.syncStatus, u"pendiente"_s);
    // 3 × 10.5 + 2 × 0.25 + 1 × 2 = 34. The unmapped row's 5 × 5 is not counted, so the total
    // agrees with the items saved.
    EXPECT_EQ(p.total, 34);
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[0].productName, u"Arroz"_s);
    EXPECT_EQ(p.items[0].lotCode, std::nullopt);
    // The spaces around the lot are trimmed, and the expiry day becomes local midnight of that
    // day.
    EXPECT_EQ(p.items[1].lotCode, u"L-7"_s);
    EXPECT_TRUE(p.items[1].expirationDate->isAtSameMomentAs(DateTime::local(2025, 9, 1)));
    EXPECT_EQ(p.items[2].productName, std::nullopt);
    EXPECT_EQ(p.items[2].quantity, 1);
}

TEST(PurchaseSummary, TheCostNoticePerSetting)
{
    // With cost updates off, the adjustment setting makes no difference to the notice. An empty
    // setting reads the same as "ninguno": the sale price is left alone.
    const struct
    {
        bool actualiza;
        const char *ajuste;
        const char *notice;
    } rows[] = {
        {false, "porcentaje", "El costo de los productos no cambia con esta compra."},
        {true, "porcentaje",
         "Al sincronizar, el costo de cada producto queda en lo pagado y el precio de venta sube "
         "el mismo porcentaje."},
        {true, "monto",
         "Al sincronizar, el costo de cada producto queda en lo pagado y el precio de venta sube "
         "el mismo monto."},
        {true, "ninguno",
         "Al sincronizar, el costo de cada producto queda en lo pagado sin cambiar el precio de "
         "venta."},
        {true, "",
         "Al sincronizar, el costo de cada producto queda en lo pagado sin cambiar el "
         "precio de venta."},
    };
    for (const auto &r : rows)
        EXPECT_EQ(purchasescan::avisoCostos(r.actualiza, QString::fromUtf8(r.ajuste)),
                  QString::fromUtf8(r.notice));
}

TEST(PurchaseOrders, TheBodySent)
{
    // Only the first two rows can be ordered. The others have no product or a quantity that is not
    // above zero, NaN included, and are skipped without an error.
    const ScannedRows rows{row(u"a"_s, 3, 8, u"p1"_s),    row(u"b"_s, 2.5, 12.5, u"p2"_s),
                           row(u"sin"_s, 4, 1),           row(u"cero"_s, 0, 1, u"p3"_s),
                           row(u"neg"_s, -1, 1, u"p4"_s), row(u"nan"_s, std::nan(""), 1, u"p5"_s)};
    const Json body =
        purchaseorders::newOrder(u"prov"_s, u"alm"_s, purchaseorders::orderLines(rows));
    // The figures go out as texts: quantities keep at least one decimal ("3.0"), unlike the "3" of
    // the entry field, and costs are written with two.
    EXPECT_EQ(body, json::parse(QStringLiteral(R"({"proveedor_uid": "prov", "almacen_uid": "alm",
        "detalles": [{"producto_uid": "p1", "cantidad_pedida": "3.0", "costo_unitario": "8.00"},
                     {"producto_uid": "p2", "cantidad_pedida": "2.5", "costo_unitario": "12.50"}]})")));
    EXPECT_TRUE(purchaseorders::orderLines({row(u"cero"_s, 0, 1, u"p3"_s)}).empty());
}

TEST(PurchaseOrders, AnOrderBecomesRows)
{
    // "p-nuevo" is left out on purpose, to see what an order's line becomes when its product is
    // not loaded.
    const Catalogue catalogue{{item(u"p-caja"_s, u"Refresco"_s), item(u"p-x"_s, u"Galleta"_s)}};
    Supplier supplier;
    supplier.uid = u"prov-1"_s;
    Warehouse here;
    here.uid = u"alm-1"_s;
    here.branchId = u"suc-1"_s;
    Warehouse there;
    there.uid = u"alm-2"_s;
    there.branchId = u"suc-2"_s;
    // Quantities and costs are in the units ordered, and the factor says how many pieces each unit
    // holds. Numbers come both as texts and as plain numbers, and several lines leave out keys.
    const Json order = json::parse(QStringLiteral(R"({
        "uid": "oc-1", "folio": "OC-0007", "proveedor_uid": "prov-1", "almacen_uid": "alm-1",
        "almacen_nombre": "Bodega", "detalles": [
            {"producto_uid": "p-caja", "nombre_producto": "Caja refresco", "cantidad_pedida": 10,
             "cantidad_recibida": "4", "factor_conversion": "12", "costo_unitario": "120"},
            {"producto_uid": "p-x", "cantidad_pedida": 5, "cantidad_recibida": 5},
            {"producto_uid": "p-x", "cantidad_pedida": 5, "cantidad_recibida": 7},
            {"producto_uid": "p-x", "cantidad_pedida": 2, "factor_conversion": 0,
             "costo_unitario": 9},
            {"cantidad_pedida": 3},
            {"producto_uid": "p-nuevo", "cantidad_pedida": "1.5", "costo_unitario": "x"}
        ]})"));
    const purchaseorders::AppliedOrder applied = purchaseorders::applyOrder(
        order, catalogue.lookup(), {supplier}, {here, there}, u"suc-1"_s);
    EXPECT_EQ(applied.uid, u"oc-1"_s);
    EXPECT_EQ(applied.folio, u"OC-0007"_s);
    EXPECT_EQ(applied.supplierUid, u"prov-1"_s);
    EXPECT_EQ(applied.warehouseUid, u"alm-1"_s);
    EXPECT_TRUE(applied.warning.isEmpty());
    // First line: 10 - 4 = 6 boxes pending, × 12 = 72 pieces, at 120 / 12 = 10 each. Lines
    // received in full or in excess, and the one without a product, give no row. A factor of 0
    // gives 0 pieces and leaves the cost at 9 instead of dividing by it. The text is the order's
    // own name, then the catalogue's, then empty.
    const struct
    {
        const char *text;
        double quantity;
        double cost;
        const char *product;
    } expected[] = {
        {"Caja refresco", 72, 10, "p-caja"},
        {"Galleta", 0, 9, "p-x"},
        {"", 1.5, 0, "p-nuevo"},
    };
    ASSERT_EQ(applied.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < applied.rows.size(); ++i) {
        EXPECT_EQ(applied.rows[i]->text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(applied.rows[i]->quantity, expected[i].quantity) << i;
        EXPECT_EQ(applied.rows[i]->unitCost, expected[i].cost) << i;
        EXPECT_EQ(applied.rows[i]->productUid, QString::fromUtf8(expected[i].product)) << i;
    }

    // Another branch's warehouse, an unknown supplier: the choices stay as they were.
    Json elsewhere = order;
    elsewhere["almacen_uid"] = "alm-2";
    elsewhere["proveedor_uid"] = "prov-otro";
    const purchaseorders::AppliedOrder moved = purchaseorders::applyOrder(
        elsewhere, catalogue.lookup(), {supplier}, {here, there}, u"suc-1"_s);
    EXPECT_EQ(moved.supplierUid, std::nullopt);
    EXPECT_EQ(moved.warehouseUid, std::nullopt);
    // The warehouse's name is the one written in the order, which is still "Bodega" here because
    // only the uid was changed.
    EXPECT_EQ(moved.warning,
              u"La orden es para Bodega, que no es de esta sucursal. Elige el almacén al final."_s);
    EXPECT_TRUE(
        purchaseorders::applyOrder({{"uid", "oc-2"}}, catalogue.lookup(), {}, {}, std::nullopt)
            .rows.empty());

    // 7 pieces of 2 boxes of 12 received: the 17 pending are whole, as pieces are counted.
    const Json sevenIn = json::parse(QStringLiteral(R"({"uid": "oc-3", "detalles": [
        {"producto_uid": "p-caja", "cantidad_pedida": "2", "cantidad_recibida": "0.583333333",
         "factor_conversion": "12", "costo_unitario": "264"}]})"));
    const purchaseorders::AppliedOrder rest =
        purchaseorders::applyOrder(sevenIn, catalogue.lookup(), {}, {}, std::nullopt);
    ASSERT_EQ(rest.rows.size(), 1u);
    // 24 pieces ordered less 0.583333333 × 12 = 6.999999996 leaves 17.000000004, which must come
    // out as exactly 17. Only such noise is rounded away: the 1.5 pending of "p-nuevo" above stays
    // 1.5. The cost is 264 / 12 = 22.
    EXPECT_EQ(rest.rows[0]->quantity, 17);
    EXPECT_EQ(rest.rows[0]->unitCost, 22);
}

// A reading while an order is loaded: the order's lines take the quantity and cost read for
// their product and keep their lots; the previous reading gives way, rows typed stay.
TEST(PurchaseOrders, ATicketReadIntoALoadedOrderJoinsItsLines)
{
    // Hides the helper of the same name, because the merge depends on where each row came from:
    // the order, an earlier reading or the user.
    const auto row = [](const char *product, const double quantity, const double cost,
                        const ScannedItem::Origin origin) {
        auto r = std::make_shared<ScannedItem>();
        if (product)
            r->productUid = QString::fromLatin1(product);
        r->text = QString::fromLatin1(product ? product : "sin mapear");
        r->quantity = quantity;
        r->unitCost = cost;
        r->origin = origin;
        return r;
    };
    using O = ScannedItem::Origin;
    const auto milk = row("p-leche", 24, 22, O::order);
    milk->lotCode = u"L-9"_s;
    const auto rice = row("p-arroz", 6, 24, O::order);
    const auto typed = row("p-frijol", 2, 28, O::typed);
    const auto oldRead = row(nullptr, 1, 0, O::read);
    const ScannedRows read{row("p-leche", 20, 21.5, O::read), row("p-coca", 12, 13.5, O::read)};
    // Four rows are left: the order's two, the typed one, and the cola read now, which no line of
    // the order holds and so goes to the end. The earlier reading is gone.
    const ScannedRows rows = purchaseorders::mergeReading({milk, rice, typed, oldRead}, read);
    ASSERT_EQ(rows.size(), 4u);
    // Compares pointers: the order's row is updated in place and not replaced, which is why the
    // new figures can be checked through milk and why its lot survives.
    EXPECT_EQ(rows[0], milk);
    EXPECT_EQ(milk->quantity, 20);
    EXPECT_EQ(milk->unitCost, 21.5);
    EXPECT_EQ(milk->lotCode, u"L-9"_s);
    EXPECT_EQ(rows[1], rice);
    EXPECT_EQ(rice->quantity, 6) << "not on the ticket: the order's figure";
    EXPECT_EQ(rows[2], typed);
    EXPECT_EQ(rows[3]->productUid, u"p-coca"_s);
}

// An order's line in the units it was ordered in and in the product's own.
TEST(PurchaseOrders, ALineInItsPresentationAndInPieces)
{
    const auto line = [](const char *json) { return Json::parse(json); };
    // Two boxes of 12 are 24 pieces, and 264 / 12 = 22 per piece. Without a presentation name the
    // factor itself is shown ("× 12 pz"), and without a factor the line is only told in pieces.
    // The first two lines hold their figures as texts and as numbers, and both must read alike.
    const struct
    {
        Json line;
        QString presentation;
        QString quantities;
        QString cost;
    } rows[] = {
        {line(R"({"cantidad_pedida":"2","cantidad_recibida":"0","factor_conversion":"12",
                  "costo_unitario":"264.00"})"),
         u"Caja con 12"_s, u"0 / 2 Caja con 12 (0 / 24 pz)"_s,
         u"$264.00 por Caja con 12 · $22.00 por pz"_s},
        {line(R"({"cantidad_pedida":2,"cantidad_recibida":1,"factor_conversion":12,
                  "costo_unitario":264})"),
         QString(), u"1 / 2 × 12 pz (12 / 24 pz)"_s, u"$264.00 por 12 pz · $22.00 por pz"_s},
        {line(R"({"cantidad_pedida":"6","cantidad_recibida":"0","costo_unitario":"31.00"})"),
         QString(), u"0 / 6 pz"_s, u"$31.00 por pz"_s},
    };
    for (const auto &r : rows) {
        const purchaseorders::LineFigures figures =
            purchaseorders::lineFigures(r.line, r.presentation, u"pz"_s);
        EXPECT_EQ(figures.quantities, r.quantities);
        EXPECT_EQ(figures.cost, r.cost);
    }
}

// Pending units in base units, or a cost per unit, that overflow: the order is refused whole.
TEST(PurchaseOrders, AnOrderWhoseFiguresOverflowIsRefused)
{
    const Catalogue catalogue{{item(u"p-x"_s, u"Galleta"_s)}};
    // In order: 1e308 × 10 pieces; 1e308 less a negative received quantity, 2e308; a unit cost of
    // 1e300 / 1e-300; and 1e200 × 1e200, where quantity and cost are finite but the amount is not.
    for (const char *line :
         {R"({"producto_uid":"p-x","cantidad_pedida":1e308,"factor_conversion":10})",
          R"({"producto_uid":"p-x","cantidad_pedida":1e308,"cantidad_recibida":-1e308})",
          R"({"producto_uid":"p-x","cantidad_pedida":2,"costo_unitario":1e300,
              "factor_conversion":1e-300})",
          R"({"producto_uid":"p-x","cantidad_pedida":1e200,"costo_unitario":1e200})"}) {
        const Json order = {{"uid", "oc-1"}, {"detalles", {Json::parse(line)}}};
        const purchaseorders::AppliedOrder applied =
            purchaseorders::applyOrder(order, catalogue.lookup(), {}, {}, std::nullopt);
        // A refused order comes back without rows and without a uid, so a caller cannot take it
        // for one that was loaded.
        EXPECT_EQ(applied.refusal, purchaseorders::kOrderTooLarge) << line;
        EXPECT_TRUE(applied.rows.empty()) << line;
        EXPECT_TRUE(applied.uid.isEmpty()) << line;
    }
}

TEST(PurchaseOrders, ActionsBadgesAndNumbersPerState)
{
    // The first line never has anything received and only the second varies, so the receipt has to
    // be looked for in every line and not just in the first.
    const auto order = [](const char *estado, const double received) {
        return Json{
            {"estado", estado},
            {"detalles",
             Json::array({{{"cantidad_pedida", 5}, {"cantidad_recibida", 0}},
                          {{"cantidad_pedida", 5},
                           {"cantidad_recibida", QString::number(received).toStdString()}}})}};
    };
    // Sending belongs to a draft alone, and cancelling needs a draft or a sent order of which
    // nothing has been received. Receiving stays open until the order is complete or cancelled. An
    // unknown state offers nothing and shows its raw text as the badge. Without the right to act
    // no action is offered, but the badge stays the same.
    const struct
    {
        const char *estado;
        double received;
        bool mayAct;
        bool receive, send, cancel;
        const char *badge;
        AppBadgeVariant variant;
    } rows[] = {
        {"borrador", 0, true, true, true, true, "Borrador", AppBadgeVariant::secondary},
        {"borrador", 2, true, true, true, false, "Borrador", AppBadgeVariant::secondary},
        {"enviada", 0, true, true, false, true, "Enviada", AppBadgeVariant::warning},
        {"parcial", 2, true, true, false, false, "Parcial", AppBadgeVariant::warning},
        {"recibida", 5, true, false, false, false, "Recibida", AppBadgeVariant::success},
        {"cancelada", 0, true, false, false, false, "Cancelada", AppBadgeVariant::outline},
        {"archivada", 0, true, false, false, false, "archivada", AppBadgeVariant::outline},
        {"borrador", 0, false, false, false, false, "Borrador", AppBadgeVariant::secondary},
    };
    for (const auto &r : rows) {
        const purchaseorders::Actions a =
            purchaseorders::actionsFor(order(r.estado, r.received), r.mayAct);
        EXPECT_EQ(a.receive, r.receive) << r.estado << r.received;
        EXPECT_EQ(a.send, r.send) << r.estado << r.received;
        EXPECT_EQ(a.cancel, r.cancel) << r.estado << r.received;
        EXPECT_EQ(a.any(), r.receive || r.send || r.cancel);
        const purchaseorders::Badge badge = purchaseorders::badgeFor(QString::fromUtf8(r.estado));
        EXPECT_EQ(badge.text, QString::fromUtf8(r.badge));
        EXPECT_EQ(badge.variant, r.variant) << r.estado;
    }
    // Spaces around the figure are ignored, and a text that is no number counts as 0.
    EXPECT_EQ(purchaseorders::num({{"total_estimado", " 12.5 "}}, "total_estimado"), 12.5);
    EXPECT_EQ(purchaseorders::num({{"total_estimado", "n/d"}}, "total_estimado"), 0);
    EXPECT_EQ(purchaseorders::dateText({{"fecha", "mañana"}}), QString());
    // The time lies half an hour before midnight UTC, so a date shown one day later would mean the
    // moment was moved to a zone ahead of UTC.
    EXPECT_EQ(purchaseorders::dateText({{"fecha", "2025-06-03T23:30:00Z"}}), u"3 jun 2025"_s);
}

TEST(PurchasesList, TextsOfTheScreen)
{
    EXPECT_EQ(PurchasesScreen::subtitleFor(0), u"0 compras registradas."_s);
    // Only 1 takes the singular; 0 is worded as a plural.
    EXPECT_EQ(PurchasesScreen::subtitleFor(1), u"1 compra registrada."_s);
    EXPECT_EQ(PurchasesScreen::subtitleFor(12), u"12 compras registradas."_s);
    EXPECT_EQ(PurchasesScreen::bulkCancelText(2), u"Cancelar (2)"_s);
    EXPECT_EQ(PurchasesScreen::cancelManyTitle(2), u"Cancelar 2 compras"_s);
    EXPECT_EQ(PurchasesScreen::cancelManyDone(2), u"2 compras canceladas"_s);
    EXPECT_EQ(PurchasesScreen::statusText(TransactionStatus::active), u"Activa"_s);
    EXPECT_EQ(PurchasesScreen::statusText(TransactionStatus::cancelled), u"Cancelada"_s);
    EXPECT_EQ(PurchasesScreen::statusText(TransactionStatus::returned), u"Devuelta"_s);
    EXPECT_EQ(PurchasesScreen::statusVariant(TransactionStatus::cancelled),
              AppBadgeVariant::secondary);
    EXPECT_EQ(PurchasesScreen::statusVariant(TransactionStatus::active), AppBadgeVariant::outline);

    PurchaseItem line;
    // 2.5 × 10 = 25. The quantity shows no needless decimals, as the 3 below confirms, while the
    // money shows two.
    line.quantity = 2.5;
    line.unitCost = 10;
    EXPECT_EQ(PurchasesScreen::lineText(line), u"2.5 x $10.00 = $25.00"_s);
    line.quantity = 3;
    EXPECT_EQ(PurchasesScreen::lineText(line), u"3 x $10.00 = $30.00"_s);
    // The same line is filled in step by step to show the order of preference: the product's name,
    // then its id, then "S/N" when it has neither.
    EXPECT_EQ(PurchasesScreen::lineLabel(line), u"S/N"_s);
    line.productId = u"p-1"_s;
    EXPECT_EQ(PurchasesScreen::lineLabel(line), u"p-1"_s);
    line.productName = u"Arroz"_s;
    EXPECT_EQ(PurchasesScreen::lineLabel(line), u"Arroz"_s);
}
