/*
 * Builds a small corner shop for the demo server and keeps its stock right while devices push to
 * it. Seeding turns a table of products into the JSON records a device pulls, together with the
 * branch, register, warehouse, taxes, units, price lists and categories those records point to by
 * uid. Two hooks then guard the stock: one keeps the server's own stock when an existing product
 * is pushed again, the other stops a document from moving stock that a new product had already
 * counted. The second hook relies on the arrival times the first one stores, and it wraps handlers
 * that must be registered before it.
 */
#include "tools/fake-vendor-server/demo_catalog.h"

#include <cmath>
#include <map>
#include <memory>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"

namespace {

// Products, register and warehouse all hang from these two uids. The past turns of the demo cash
// register write the same branch uid as a literal, so a change here must be made there too.
const char *const kDemoBranch = "suc-matriz";
const char *const kDemoWarehouse = "alm-matriz";

// One row of the shelf. Rows are filled by position, so a new field belongs at the end with a
// default value, or the existing rows would shift into the wrong fields.
struct DemoProduct
{
    // Becomes the product uid "prod-<slug>" and the presentation uid "prod-<slug>-base". The milk
    // promotion and the seeded past sales name some of these uids literally, so renaming a slug
    // breaks those links.
    const char *slug;
    const char *name;
    const char *category;
    // Price of one base unit, tax included: a piece, or a kilo for goods sold by weight.
    double price;
    double cost;
    // Counted in the same base unit as the price, and all of it placed in the one demo warehouse.
    double stock;
    // Decides the unit and the kind of bar code (weight), or whether the stock is split into dated
    // lots (lots). A row that leaves it out is sold by the piece.
    enum Kind { piece, weight, lots } kind = piece;
    // Uid of a seeded tax. Rows without it carry 0%; a row that sets it must also write the kind,
    // which comes first.
    const char *tax = "iva-0";
};

// A corner shop's shelf. Prices in MXN with tax included; groceries and basic foods carry 0%
// IVA, drinks, snacks and cleaning 16%.
const DemoProduct kDemoProducts[] = {
    {"arroz-1kg", "Arroz blanco 1 kg", "cat-abarrotes", 32.50, 24.00, 40},
    {"frijol-negro-1kg", "Frijol negro 1 kg", "cat-abarrotes", 38.00, 28.50, 35},
    {"azucar-1kg", "Azúcar estándar 1 kg", "cat-abarrotes", 31.00, 23.00, 30},
    {"aceite-1l", "Aceite vegetal 1 L", "cat-abarrotes", 45.00, 34.00, 3},
    {"harina-maiz-1kg", "Harina de maíz 1 kg", "cat-abarrotes", 24.50, 18.00, 28},
    {"atun-140g", "Atún en agua 140 g", "cat-abarrotes", 21.00, 15.00, 48},
    {"sopa-pasta-200g", "Sopa de pasta 200 g", "cat-abarrotes", 9.50, 6.50, 60},
    {"chiles-jalapenos-220g", "Chiles jalapeños en lata 220 g", "cat-abarrotes", 18.00, 12.50, 30},
    {"cafe-soluble-120g", "Café soluble 120 g", "cat-abarrotes", 79.00, 58.00, 15},
    {"sal-1kg", "Sal de mesa 1 kg", "cat-abarrotes", 14.00, 9.00, 0},
    {"refresco-cola-600", "Refresco de cola 600 ml", "cat-bebidas", 19.00, 13.50, 96,
     DemoProduct::piece, "iva-16"},
    {"refresco-cola-2l", "Refresco de cola 2 L", "cat-bebidas", 38.00, 28.00, 36,
     DemoProduct::piece, "iva-16"},
    {"agua-1l", "Agua purificada 1 L", "cat-bebidas", 12.00, 7.50, 60, DemoProduct::piece,
     "iva-16"},
    {"garrafon-20l", "Agua en garrafón 20 L", "cat-bebidas", 45.00, 30.00, 12, DemoProduct::piece,
     "iva-16"},
    {"jugo-naranja-1l", "Jugo de naranja 1 L", "cat-bebidas", 32.00, 23.00, 18, DemoProduct::piece,
     "iva-16"},
    {"agua-mineral-355", "Agua mineral 355 ml", "cat-bebidas", 16.00, 10.50, 48, DemoProduct::piece,
     "iva-16"},
    {"bebida-isotonica-1l", "Bebida isotónica 1 L", "cat-bebidas", 29.00, 20.00, 24,
     DemoProduct::piece, "iva-16"},
    {"leche-entera-1l", "Leche entera 1 L", "cat-lacteos", 28.50, 22.00, 40, DemoProduct::lots},
    {"leche-deslactosada-1l", "Leche deslactosada 1 L", "cat-lacteos", 30.00, 23.50, 30,
     DemoProduct::lots},
    {"yogur-fresa-1kg", "Yogur de fresa 1 kg", "cat-lacteos", 42.00, 31.00, 16, DemoProduct::lots},
    {"queso-panela-400g", "Queso panela 400 g", "cat-lacteos", 68.00, 50.00, 12, DemoProduct::lots},
    {"crema-200ml", "Crema ácida 200 ml", "cat-lacteos", 22.00, 16.00, 20, DemoProduct::lots},
    {"mantequilla-90g", "Mantequilla 90 g", "cat-lacteos", 24.00, 17.00, 18},
    {"queso-oaxaca", "Queso Oaxaca (por kilo)", "cat-lacteos", 159.00, 120.00, 6,
     DemoProduct::weight},
    {"detergente-1kg", "Detergente en polvo 1 kg", "cat-limpieza", 42.00, 30.00, 20,
     DemoProduct::piece, "iva-16"},
    {"cloro-1l", "Cloro 1 L", "cat-limpieza", 19.50, 12.00, 2, DemoProduct::piece, "iva-16"},
    {"jabon-barra-350g", "Jabón de barra 350 g", "cat-limpieza", 21.00, 14.50, 30,
     DemoProduct::piece, "iva-16"},
    {"papel-higienico-4", "Papel higiénico 4 rollos", "cat-limpieza", 36.00, 26.00, 30,
     DemoProduct::piece, "iva-16"},
    {"limpiador-pisos-1l", "Limpiador de pisos 1 L", "cat-limpieza", 27.00, 18.00, 18,
     DemoProduct::piece, "iva-16"},
    {"fibra-trastes", "Fibra para trastes", "cat-limpieza", 9.00, 5.00, 40, DemoProduct::piece,
     "iva-16"},
    {"papas-sal-45g", "Papas fritas con sal 45 g", "cat-botanas", 18.00, 12.50, 50,
     DemoProduct::piece, "iva-16"},
    {"cacahuates-100g", "Cacahuates japoneses 100 g", "cat-botanas", 16.00, 10.00, 40,
     DemoProduct::piece, "iva-16"},
    {"galletas-maria-170g", "Galletas María 170 g", "cat-botanas", 17.50, 12.00, 36,
     DemoProduct::piece, "iva-16"},
    {"chocolate-barra-40g", "Chocolate en barra 40 g", "cat-botanas", 15.00, 9.50, 60,
     DemoProduct::piece, "iva-16"},
    {"paleta-caramelo", "Paleta de caramelo", "cat-botanas", 4.00, 2.20, 120, DemoProduct::piece,
     "iva-16"},
    {"pan-dulce-concha", "Concha de pan dulce", "cat-botanas", 12.00, 7.00, 30, DemoProduct::piece,
     "iva-16"},
    {"jitomate", "Jitomate saladet (por kilo)", "cat-frutas-verduras", 29.90, 19.00, 25,
     DemoProduct::weight},
    {"cebolla-blanca", "Cebolla blanca (por kilo)", "cat-frutas-verduras", 32.00, 21.00, 18,
     DemoProduct::weight},
    {"papa-blanca", "Papa blanca (por kilo)", "cat-frutas-verduras", 36.00, 24.00, 22,
     DemoProduct::weight},
    {"platano-tabasco", "Plátano Tabasco (por kilo)", "cat-frutas-verduras", 24.00, 15.00, 30,
     DemoProduct::weight},
    {"limon-sin-semilla", "Limón sin semilla (por kilo)", "cat-frutas-verduras", 38.00, 26.00, 15,
     DemoProduct::weight},
    {"aguacate-hass", "Aguacate Hass (por kilo)", "cat-frutas-verduras", 69.00, 48.00, 10,
     DemoProduct::weight},
    {"huevo-blanco-12", "Huevo blanco 12 piezas", "cat-abarrotes", 46.00, 36.00, 24},
    {"tortillas-maiz-1kg", "Tortillas de maíz (por kilo)", "cat-abarrotes", 23.00, 16.00, 20,
     DemoProduct::weight},
};

// The uids must match the category written in the product rows; a product whose category is not
// listed here gets an empty category name.
const struct
{
    const char *uid;
    const char *name;
} kDemoCategories[] = {
    {"cat-abarrotes", "Abarrotes"},      {"cat-bebidas", "Bebidas"},
    {"cat-lacteos", "Lácteos"},          {"cat-limpieza", "Limpieza"},
    {"cat-botanas", "Botanas y dulces"}, {"cat-frutas-verduras", "Frutas y verduras"},
};

// A day counted from the day the catalogue is made, so that some lots are close to expiry.
std::string demoDay(const int offset)
{
    // Local calendar date as yyyy-MM-dd; a negative offset goes back. On 2025-03-10, demoDay(-20)
    // gives "2025-02-18". Callers append the time of day themselves.
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
}

// Amounts travel as text with two fixed decimals, so 32.50 * 0.92 is sent as "29.90" and no binary
// rounding tail reaches the device.
std::string demoMoney(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

QString categoryName(const char *uid)
{
    for (const auto &category : kDemoCategories) {
        // Wrapped in QLatin1String to compare the text; comparing the bare pointers would depend
        // on how the literals are stored.
        if (QLatin1String(category.uid) == QLatin1String(uid))
            return QString::fromUtf8(category.name);
    }
    return QString();
}

// Builds the full record of one row. The index is the row's position in the table and feeds the
// bar codes, lot codes and first expiry date, so inserting or reordering rows changes those values
// for the rows that follow.
Json productJson(const DemoProduct &p, const int index)
{
    const bool byWeight = p.kind == DemoProduct::weight;
    // The prefixes below are sized so that prefix and padded number make exactly the twelve digits
    // ean13 needs: 5 + 7 for goods sold by weight, 6 + 6 for the rest.
    const QString uid = QStringLiteral("prod-%1").arg(QLatin1String(p.slug));
    // Articles sold by weight have a scale code, as a shop prints on its own labels.
    const QString barcode =
        byWeight ? ean13(QStringLiteral("20000%1").arg(index + 1, 7, 10, QLatin1Char('0')))
                 : ean13(QStringLiteral("750100%1").arg(index + 1, 6, 10, QLatin1Char('0')));

    // The base presentation: factor 1, so its price and cost are the row's own, and it is the
    // default one. The two price list ids must exist among the seeded lists.
    Json presentation = {
        {"uid", (uid + QStringLiteral("-base")).toStdString()},
        {"nombre", byWeight ? "Kilogramo" : "Pieza"},
        {"clave_unidad", byWeight ? "KGM" : "H87"},
        {"nombre_unidad", byWeight ? "Kilogramo" : "Pieza"},
        {"simbolo_unidad", byWeight ? "kg" : "pz"},
        {"factor_conversion", "1.000"},
        {"codigo_barras", barcode.toStdString()},
        {"precio", demoMoney(p.price)},
        {"costo", demoMoney(p.cost)},
        {"es_a_granel", byWeight},
        {"es_vendible", true},
        {"es_comprable", true},
        {"es_predeterminada", true},
        {"es_activo", true},
        // The wholesale list: 8% off.
        {"priceListPrices",
         Json::array({{{"priceListId", "lp-publico"}, {"price", demoMoney(p.price)}},
                      {{"priceListId", "lp-mayoreo"}, {"price", demoMoney(p.price * 0.92)}}})},
    };
    Json presentations = Json::array({presentation});
    // Drinks also come by the box.
    if (QLatin1String(p.category) == QLatin1String("cat-bebidas")) {
        // A box holds 12 base units at 10% off: the 600 ml cola costs 19.00 * 12 * 0.9 = 205.20,
        // with a cost of 13.50 * 12 = 162.00. Its own bar code prefix keeps it from sharing a code
        // with the single piece, and its empty price list means it has no wholesale price.
        presentations.push_back({
            {"uid", (uid + QStringLiteral("-caja")).toStdString()},
            {"nombre", "Caja con 12"},
            {"clave_unidad", "XBX"},
            {"nombre_unidad", "Caja"},
            {"simbolo_unidad", "cja"},
            {"factor_conversion", "12.000"},
            {"codigo_barras",
             ean13(QStringLiteral("750200%1").arg(index + 1, 6, 10, QLatin1Char('0')))
                 .toStdString()},
            {"precio", demoMoney(p.price * 12 * 0.9)},
            {"costo", demoMoney(p.cost * 12)},
            {"es_a_granel", false},
            {"es_vendible", true},
            {"es_comprable", true},
            {"es_predeterminada", false},
            {"es_activo", true},
            {"priceListPrices", Json::array()},
        });
    }

    Json lots = Json::array();
    if (p.kind == DemoProduct::lots) {
        // Rounded down so that the first lot has a whole quantity; the second takes the rest,
        // which keeps the sum of the lots equal to the product's stock. A stock of 15 would split
        // into 7 and 8.
        const double first = std::floor(p.stock / 2);
        // The older lot of each dairy product is at another point of its life: one expired, one
        // within the week, the others within the month, so the stock alerts have something to say.
        static const int kFirstLotDays[] = {12, 5, -2, 20, 9};
        // The products with lots are five rows in a row (indexes 17 to 21), so the remainder gives
        // each a different entry: whole milk, 17 % 5 = 2, has the lot that expired two days ago.
        // Separating those rows in the table could give two of them the same date.
        const int firstLotDays = kFirstLotDays[index % 5];
        // The older lot, received twenty days ago. Index 17 gives the code "L118A", and its
        // partner below "L118B".
        lots.push_back({{"almacen_uid", kDemoWarehouse},
                        {"codigo_lote", QStringLiteral("L%1A").arg(index + 101).toStdString()},
                        {"cantidad", first},
                        {"costo_unitario", p.cost},
                        {"recibido_en", demoDay(-20) + "T09:00:00.000"},
                        {"fecha_caducidad", demoDay(firstLotDays) + "T00:00:00.000"}});
        // The newer lot expires 60 days from now, so any expiry alert comes from the older one.
        lots.push_back({{"almacen_uid", kDemoWarehouse},
                        {"codigo_lote", QStringLiteral("L%1B").arg(index + 101).toStdString()},
                        {"cantidad", p.stock - first},
                        {"costo_unitario", p.cost},
                        {"recibido_en", demoDay(-3) + "T09:00:00.000"},
                        {"fecha_caducidad", demoDay(60) + "T00:00:00.000"}});
    }

    // The warehouse balance repeats the total of the lots, and both must agree when there are
    // lots. With the threshold at 5, the oil (3), the bleach (2) and the salt (0) start below it.
    return {
        {"uid", uid.toStdString()},
        {"nombre", p.name},
        {"categoria_uid", p.category},
        {"categoria", categoryName(p.category).toStdString()},
        {"stock_por_almacen",
         Json::array({{{"almacen_uid", kDemoWarehouse}, {"cantidad", p.stock}}})},
        {"imagen", ""},
        {"impuesto_uid", p.tax},
        {"es_activo", true},
        {"tipo_producto", "producto"},
        {"clave_unidad", byWeight ? "KGM" : "H87"},
        {"nombre_unidad", byWeight ? "Kilogramo" : "Pieza"},
        {"simbolo_unidad", byWeight ? "kg" : "pz"},
        {"rastrear_lotes", p.kind == DemoProduct::lots},
        {"rastrear_caducidad", p.kind == DemoProduct::lots},
        {"lotes", std::move(lots)},
        {"low_stock_threshold", 5},
        {"presentaciones", std::move(presentations)},
    };
}

} // namespace

// Appends the EAN-13 check digit. The argument must be exactly twelve decimal digits: the loop
// reads positions 0 to 11 without looking at the length, and the check digit goes after whatever
// text was passed.
QString ean13(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const int digit = twelveDigits.at(i).digitValue();
        // Weights alternate 1, 3 from the left. For "750100000001" the even positions add 7 and
        // the odd ones (5 + 1 + 1) * 3 = 21, 28 in all, so the check digit is 2 and the code
        // "7501000000012".
        sum += (i % 2 == 0) ? digit : digit * 3;
    }
    // The outer remainder covers a sum that is already a multiple of ten: 10 - 0 would otherwise
    // append the two digits "10" instead of "0".
    return twelveDigits + QString::number((10 - sum % 10) % 10);
}

// Fills the server with the shop and returns how many products it made, without counting the other
// records. The records refer to each other by literal uids that nothing checks here, so both ends
// of a link must be changed together.
int seedDemoCatalog(FakeVendorServer &server)
{
    server.seedRecord(QStringLiteral("sucursales"), {{"uid", kDemoBranch},
                                                     {"nombre", "Matriz"},
                                                     {"direccion", "Av. Juárez 120, Centro"},
                                                     {"telefono", "55 1234 5678"},
                                                     {"es_activa", true},
                                                     {"almacen_por_defecto_uid", kDemoWarehouse}});
    // The seeded past turns and their sales belong to this register uid.
    server.seedRecord(QStringLiteral("cajas"), {{"uid", "caja-1"},
                                                {"nombre", "Caja 1"},
                                                {"sucursal_uid", kDemoBranch},
                                                {"es_activa", true}});
    server.seedRecord(QStringLiteral("almacenes"), {{"uid", kDemoWarehouse},
                                                    {"nombre", "Almacén principal"},
                                                    {"direccion", "Av. Juárez 120, Centro"},
                                                    {"sucursal_uid", kDemoBranch}});
    // The product rows choose one of these by uid. The percentage is text, like the money amounts.
    server.seedRecords(
        QStringLiteral("impuestos"),
        {{{"uid", "iva-16"}, {"nombre", "IVA 16%"}, {"porcentaje", "16.00"}, {"es_activo", true}},
         {{"uid", "iva-0"}, {"nombre", "IVA 0%"}, {"porcentaje", "0.00"}, {"es_activo", true}}});
    // The codes are the ones productJson writes for pieces, kilos and boxes; a new unit there
    // needs its record here.
    server.seedRecords(QStringLiteral("unidades_medida"), {{{"uid", "um-h87"},
                                                            {"clave", "H87"},
                                                            {"nombre", "Pieza"},
                                                            {"simbolo", "pz"},
                                                            {"es_activo", true}},
                                                           {{"uid", "um-kgm"},
                                                            {"clave", "KGM"},
                                                            {"nombre", "Kilogramo"},
                                                            {"simbolo", "kg"},
                                                            {"es_activo", true}},
                                                           {{"uid", "um-xbx"},
                                                            {"clave", "XBX"},
                                                            {"nombre", "Caja"},
                                                            {"simbolo", "cja"},
                                                            {"es_activo", true}}});
    // Both ids are written in the base presentation of every product, the second with the 8%
    // discount.
    server.seedRecords(
        QStringLiteral("listas_precios"),
        {{{"uid", "lp-publico"},
          {"nombre", "Público general"},
          {"moneda", "MXN"},
          {"es_activa", true}},
         {{"uid", "lp-mayoreo"}, {"nombre", "Mayoreo"}, {"moneda", "MXN"}, {"es_activa", true}}});
    server.seedRecord(QStringLiteral("proveedores"),
                      {{"uid", "prov-central"},
                       {"nombre", "Central de Abastos Distribuciones"},
                       {"contacto", "Jorge Ramírez"},
                       {"telefono", "55 5600 1200"},
                       {"email", "ventas@centraldist.mx"},
                       {"direccion", "Iztapalapa, CDMX"},
                       {"notas", ""}});
    std::vector<Json> categories;
    for (const auto &category : kDemoCategories)
        categories.push_back({{"uid", category.uid}, {"nombre", category.name}});
    server.seedRecords(QStringLiteral("categorias"), categories);

    std::vector<Json> products;
    // Starts at zero and follows the table order; productJson adds one where it prints a number,
    // so the first bar code ends its serial in 1.
    int index = 0;
    for (const DemoProduct &product : kDemoProducts)
        products.push_back(productJson(product, index++));
    server.seedRecords(QStringLiteral("productos"), products);

    // Ten percent off milk on weekends.
    server.seedRecord(QStringLiteral("promociones"),
                      {{"uid", "promo-leche-fin"},
                       {"nombre", "10% en leche el fin de semana"},
                       {"tipo", "porcentaje"},
                       {"es_activa", true},
                       {"repite_anualmente", false},
                       {"fecha_inicio", "2025-01-01"},
                       {"fecha_fin", "2030-12-31"},
                       {"dias_semana", Json::array({6, 7})},
                       {"presentaciones_uids", Json::array({"prod-leche-entera-1l-base",
                                                            "prod-leche-deslactosada-1l-base"})},
                       {"porcentaje_descuento", "10"}});

    server.seedRecord(QStringLiteral("clientes"), {{"uid", "cli-dona-lupita"},
                                                   {"nombre", "Guadalupe Hernández"},
                                                   {"telefono", "55 2345 6789"},
                                                   {"email", "lupita.hdz@example.mx"},
                                                   {"total_compras", 1850.0},
                                                   {"puntos_lealtad", 120},
                                                   {"limite_credito", 2000.0},
                                                   {"saldo_credito", 350.0},
                                                   {"es_activo", true}});
    return static_cast<int>(products.size());
}

namespace {

// The value under the first of two keys present (null when neither is).
Json firstOf(const Json &object, const char *key, const char *otherKey)
{
    // A key that is present wins even when its value is null; the other spelling is read only when
    // the first is absent. The argument must be a JSON object, because value() throws on any other
    // type.
    if (object.contains(key))
        return object[key];
    return object.value(otherKey, Json());
}

// A device's stock lists in the server's own form, the one its sales, returns and counts move:
// {"warehouseId", "quantity"} becomes {"almacen_uid", "cantidad"}, and a lot's keys likewise.
void inServerForm(Json &product)
{
    // An entry {"warehouseId": "alm-matriz", "quantity": 5} becomes {"almacen_uid": "alm-matriz",
    // "cantidad": 5}; keys not named here are dropped. A product without the list is left as it
    // is, and a value that is not an array becomes an empty list.
    if (const auto balances = product.find("stockBalances"); balances != product.end()) {
        Json out = Json::array();
        for (const Json &balance : balances->is_array() ? *balances : Json::array())
            out.push_back({{"almacen_uid", firstOf(balance, "almacen_uid", "warehouseId")},
                           {"cantidad", firstOf(balance, "cantidad", "quantity")}});
        // The new list is complete before this line, since erasing invalidates the iterator it was
        // read through. If the product carried both spellings, the device's list replaces the
        // server's.
        product.erase("stockBalances");
        product["stock_por_almacen"] = std::move(out);
    }
    // Same conversion for the lots, with the dates and the cost passed on unchanged.
    if (const auto lots = product.find("lots"); lots != product.end()) {
        Json out = Json::array();
        for (const Json &lot : lots->is_array() ? *lots : Json::array())
            out.push_back({{"almacen_uid", firstOf(lot, "almacen_uid", "warehouseId")},
                           {"codigo_lote", firstOf(lot, "codigo_lote", "lotCode")},
                           {"cantidad", firstOf(lot, "cantidad", "quantity")},
                           {"costo_unitario", firstOf(lot, "costo_unitario", "unitCost")},
                           {"recibido_en", firstOf(lot, "recibido_en", "receivedAt")},
                           {"fecha_caducidad", firstOf(lot, "fecha_caducidad", "expirationDate")}});
        product.erase("lots");
        product["lotes"] = std::move(out);
    }
}

// Both spellings of the balances and of the lots. Saving or restoring stock has to go through all
// four, or a list under the other spelling would survive beside the restored one.
const char *const kStockKeys[] = {"stockBalances", "stock_por_almacen", "lots", "lotes"};
const QString kProducts = QStringLiteral("productos");
// When each product a device created reached the server: {"uid", "fecha"}.
const QString kArrived = QStringLiteral("productos_llegados");

// Gives an invalid date for anything but a readable ISO text, so callers can test isValid()
// instead of the JSON type.
QDateTime demoDateOf(const Json &value)
{
    return value.is_string()
               ? QDateTime::fromString(QString::fromStdString(value.get<std::string>()),
                                       Qt::ISODateWithMs)
               : QDateTime();
}

// The latest moment a stock document records: made, and cancelled when it was.
QDateTime latestDateOf(const Json &document)
{
    QDateTime latest;
    // Takes the key "fecha" itself and any key that begins with "cancelad", such as
    // "cancelado_en"; rfind with position 0 tests just the start. A flag under such a key is not
    // text, gives an invalid date and is passed over.
    for (const auto &[key, value] : document.items()) {
        if (key != "fecha" && key.rfind("cancelad", 0) != 0)
            continue;
        const QDateTime when = demoDateOf(value);
        if (when.isValid() && (!latest.isValid() || when > latest))
            latest = when;
    }
    return latest;
}

// The stock of each product of `document` whose first stock, sent when the product arrived,
// already counted it.
std::map<QString, Json> stockCountedAtArrival(const FakeVendorServer &server, const Json &document)
{
    // Has to run before the document is applied, because it copies the stock as it stands now.
    // That is the current stock, not the one first sent, so movements applied since the arrival
    // are kept.
    std::map<QString, Json> kept;
    const QDateTime when = latestDateOf(document);
    if (!when.isValid())
        return kept;
    // Goes through every array of the document rather than one known key, and picks out the lines
    // that name a product.
    for (const auto &[key, lines] : document.items()) {
        if (!lines.is_array())
            continue;
        for (const Json &line : lines) {
            const QString uid =
                line.is_object() ? demojson::textOf(line, "producto_uid") : QString();
            // Products that were seeded have no arrival record, so documents move their stock as
            // usual.
            const Json *arrived = uid.isEmpty() ? nullptr : server.record(kArrived, uid);
            const Json *product = arrived ? server.record(kProducts, uid) : nullptr;
            // A sale dated 10:02 of a product that arrived at 10:05 was already in the stock the
            // device sent; one dated 10:07 was not, and must move it. An unreadable arrival date
            // is earlier than any valid one in Qt, so the product is left out. A product on
            // several lines is copied once.
            if (!product || kept.contains(uid) ||
                !(when <= demoDateOf(arrived->value("fecha", Json()))))
                continue;
            Json stock = Json::object();
            for (const char *stockKey : kStockKeys) {
                if (product->contains(stockKey))
                    stock[stockKey] = (*product)[stockKey];
            }
            kept[uid] = std::move(stock);
        }
    }
    return kept;
}

} // namespace

// The server owns the stock of a product it already has; a push may change the rest. If a sale has
// left 37 on the server and a device pushes a new price with its old stock of 40, the record ends
// with the new price and 37. This takes a pair of hooks, because by the time the second runs the
// old record has been replaced.
void installProductPush(FakeVendorServer &server)
{
    const QString products = kProducts;
    // The stock of the product being pushed, read before the push replaces the record.
    auto held = std::make_shared<std::map<QString, Json>>();
    // Used here to look at the stored record, not to judge the push: it returns no error in any
    // case. The map is shared by both hooks and lives as long as they do.
    server.setPushCheck(products,
                        [held, products](const FakeVendorServer &server,
                                         const Json &product) -> std::optional<Json> {
                            const QString uid = demojson::textOf(product, "uid");
                            // Clears what an earlier push of the same product may have left if it
                            // was checked but never applied.
                            held->erase(uid);
                            if (const Json *stored = server.record(products, uid)) {
                                Json stock = Json::object();
                                // Stored even when the record has none of these keys: an empty
                                // entry still marks the product as known, so the pushed stock will
                                // be dropped.
                                for (const char *key : kStockKeys) {
                                    if (stored->contains(key))
                                        stock[key] = (*stored)[key];
                                }
                                (*held)[uid] = std::move(stock);
                            }
                            return std::nullopt;
                        });
    server.setPushApplied(products, [held, products](FakeVendorServer &server, const Json &product,
                                                     const bool created) {
        const QString uid = demojson::textOf(product, "uid");
        const auto stock = held->find(uid);
        // With nothing held, the pushed stock is the first the server knows, so it is taken, after
        // conversion to the server's keys.
        if (created || stock == held->end()) {
            if (stock != held->end())
                held->erase(stock);
            Json fresh = product;
            inServerForm(fresh);
            server.store().put(products, uid, std::move(fresh));
            // The time is the server's clock in UTC, and is written once, when the product is
            // created. It is what later documents are compared with.
            if (created)
                server.store().put(
                    kArrived, uid,
                    {{"uid", uid.toStdString()},
                     {"fecha",
                      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}});
            return;
        }
        // Moved out before the erase, which destroys the entry the iterator points to.
        const Json kept = std::move(stock->second);
        held->erase(stock);
        Json merged = product;
        // The device's lists go first, under either spelling, so that what remains is exactly the
        // stock held from before the push.
        for (const char *key : kStockKeys)
            merged.erase(key);
        for (const auto &[key, value] : kept.items())
            merged[key] = value;
        server.store().put(products, uid, std::move(merged));
    });
}

// Covers a device that creates a product and sells it before either reaches the server. With 10
// pieces and 2 sold, the product arrives with 8; applying the sale would leave 6, so the 8 is put
// back. Call it after the stock handlers are set, because it wraps the ones it finds, and together
// with installProductPush, which records the arrivals.
void keepFirstStockOfNewProducts(FakeVendorServer &server)
{
    for (const char *name : {"ventas", "devoluciones", "compras", "ajustes", "traspasos"}) {
        const QString collection = QString::fromLatin1(name);
        // Captured by value below, so the original handler stays alive inside its replacement. A
        // collection without a handler moves no stock here and is skipped.
        const FakeVendorServer::PushApplied applied = server.pushApplied(collection);
        if (!applied)
            continue;
        server.setPushApplied(
            collection, [applied](FakeVendorServer &on, const Json &document, const bool created) {
                // Only its first arrival: a later push carries a change (a cancellation) the
                // product's first stock has not seen.
                const std::map<QString, Json> kept =
                    created ? stockCountedAtArrival(on, document) : std::map<QString, Json>();
                // The handler runs in full, so its other effects and the stock of the document's
                // other products stand; just the products copied beforehand are put back.
                applied(on, document, created);
                for (const auto &[uid, stock] : kept) {
                    // Read again after the handler, which may have replaced the record. Working
                    // from this copy keeps any other field it changed.
                    const Json *stored = on.record(kProducts, uid);
                    if (!stored)
                        continue;
                    Json product = *stored;
                    // Removes every stock list the handler may have written, even one that did not
                    // exist before it ran.
                    for (const char *stockKey : kStockKeys)
                        product.erase(stockKey);
                    for (const auto &[key, value] : stock.items())
                        product[key] = value;
                    on.store().put(kProducts, uid, std::move(product));
                }
            });
    }
}
