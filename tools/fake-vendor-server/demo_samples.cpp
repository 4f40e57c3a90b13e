/*
 * Holds sample products for fifteen kinds of shop and turns them into two things: a price list by
 * shop type, and the records that fill a demo server with one type's shop. Both are read from one
 * fixed table through the same lookup, so they show the same names, categories and prices. Product
 * uids come from the type and the row's place in its list, and barcodes also from the type's place
 * in the list of types, so the order of both lists matters.
 */
#include "tools/fake-vendor-server/demo_samples.h"

#include <map>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_catalog.h"

namespace {

using Samples = std::vector<DemoSample>;

// Built once, on the first call, and alive until the program ends, which lets of() hand out
// references into it. The keys have to match types() letter for letter: rows under a key not
// listed there stay out of catalogue(). Rows that leave out the last two flags take the defaults
// DemoSample declares. Add new rows at the end of a list, since a row put in the middle changes
// the uid and barcode of those after it.
const std::map<QString, Samples> &sampleTable()
{
    static const std::map<QString, Samples> table = {
        {QStringLiteral("abarrotes"),
         {{"Arroz blanco 1 kg", "Despensa", 32.5, 30, false, false},
          {"Frijol negro 1 kg", "Despensa", 38, 25, false, false},
          {"Aceite vegetal 1 L", "Despensa", 45, 20, false, false},
          {"Azúcar estándar 1 kg", "Despensa", 31, 20, false, false},
          {"Refresco de cola 600 ml", "Bebidas", 19, 48},
          {"Agua purificada 1 L", "Bebidas", 12, 48},
          {"Papas fritas 45 g", "Botanas", 18, 36},
          {"Detergente en polvo 1 kg", "Limpieza", 42, 12}}},
        {QStringLiteral("panaderia"),
         {{"Concha de vainilla", "Pan dulce", 12, 40, false, false},
          {"Cuerno de mantequilla", "Pan dulce", 14, 30, false, false},
          {"Bolillo", "Pan de mostrador", 3.5, 120, false, false},
          {"Telera", "Pan de mostrador", 4, 80, false, false},
          {"Pastel de tres leches (rebanada)", "Repostería", 45, 16, false, false},
          {"Café americano", "Bebidas calientes", 25, 100},
          {"Chocolate caliente", "Bebidas calientes", 30, 100}}},
        {QStringLiteral("carniceria"),
         {{"Bistec de res (por kilo)", "Res", 219, 20, true, false},
          {"Molida de res (por kilo)", "Res", 169, 25, true, false},
          {"Chuleta de cerdo (por kilo)", "Cerdo", 129, 18, true, false},
          {"Pechuga de pollo (por kilo)", "Pollo", 139, 22, true, false},
          {"Pierna y muslo (por kilo)", "Pollo", 89, 20, true, false},
          {"Chorizo (por kilo)", "Embutidos", 149, 10, true, false},
          {"Jamón de pierna (por kilo)", "Embutidos", 179, 8, true, false}}},
        {QStringLiteral("ropa"),
         {{"Playera básica", "Playeras", 199, 24},
          {"Pantalón de mezclilla", "Pantalones", 549, 15},
          {"Sudadera con capucha", "Sudaderas", 449, 12},
          {"Vestido casual", "Vestidos", 499, 10},
          {"Calcetines (3 pares)", "Accesorios", 129, 30},
          {"Gorra", "Accesorios", 179, 14}}},
        {QStringLiteral("belleza"),
         {{"Labial mate", "Maquillaje", 149, 20},
          {"Base líquida 30 ml", "Maquillaje", 289, 12},
          {"Máscara de pestañas", "Maquillaje", 199, 15},
          {"Crema hidratante 50 ml", "Skincare", 249, 12},
          {"Protector solar FPS 50", "Skincare", 299, 10},
          {"Shampoo 400 ml", "Cuidado personal", 89, 18}}},
        {QStringLiteral("ferreteria"),
         {{"Martillo de uña 16 oz", "Herramientas", 189, 10},
          {"Desarmador plano", "Herramientas", 59, 20},
          {"Cinta métrica 5 m", "Herramientas", 99, 12},
          {"Tornillo para madera (100 pzas)", "Tornillería", 79, 25},
          {"Taquete 1/4 (50 pzas)", "Tornillería", 45, 30},
          {"Cinta de aislar", "Consumibles", 25, 40},
          {"Brocha 2 pulgadas", "Consumibles", 35, 18}}},
        {QStringLiteral("electronica"),
         {{"Cable USB-C 1 m", "Accesorios", 129, 25},
          {"Cargador de pared 20 W", "Accesorios", 249, 15},
          {"Audífonos alámbricos", "Audio", 199, 12},
          {"Bocina bluetooth", "Audio", 499, 8},
          {"Memoria USB 64 GB", "Básicos", 179, 20},
          {"Pilas AA (4 pzas)", "Básicos", 69, 30}}},
        {QStringLiteral("plantas"),
         {{"Suculenta en maceta", "Plantas", 65, 30},
          {"Potus colgante", "Plantas", 149, 12},
          {"Maceta de barro 15 cm", "Macetas", 55, 20},
          {"Sustrato universal 5 kg", "Sustratos", 89, 15},
          {"Fertilizante líquido 1 L", "Fertilizantes", 119, 10},
          {"Semillas de cilantro", "Semillas", 25, 40}}},
        {QStringLiteral("farmacia"),
         {{"Paracetamol 500 mg (10 tabletas)", "Medicamentos", 35, 30, false, false},
          {"Ibuprofeno 400 mg (10 tabletas)", "Medicamentos", 49, 25, false, false},
          {"Suero oral 500 ml", "Medicamentos", 28, 24, false, false},
          {"Gasas estériles (10 pzas)", "Curación", 39, 20},
          {"Alcohol etílico 250 ml", "Curación", 32, 18},
          {"Cepillo dental", "Cuidado personal", 35, 25}}},
        {QStringLiteral("mascotas"),
         {{"Croquetas para perro 2 kg", "Alimento", 189, 15},
          {"Croquetas para gato 1.5 kg", "Alimento", 169, 12},
          {"Arena para gato 5 kg", "Cuidado", 129, 10},
          {"Collar ajustable", "Accesorios", 99, 14},
          {"Juguete mordedera", "Accesorios", 79, 20},
          {"Shampoo para mascotas", "Cuidado", 119, 10}}},
        {QStringLiteral("estacionamiento"),
         {{"Tarifa por hora", "Tarifas", 20, 0},
          {"Fracción de 15 minutos", "Tarifas", 5, 0},
          {"Boleto perdido", "Cargos", 150, 0},
          {"Pensión mensual", "Pensiones", 1200, 0}}},
        {QStringLiteral("alquiladora"),
         {{"Silla plegable (renta por día)", "Mobiliario", 15, 200},
          {"Mesa redonda 10 personas", "Mobiliario", 90, 30},
          {"Mantel blanco", "Mantelería", 35, 60},
          {"Carpa 6 x 6 m", "Mobiliario", 1500, 4},
          {"Traje de gala", "Trajes", 650, 10},
          {"Vestido de noche", "Ropa de gala", 800, 8}}},
        {QStringLiteral("conveniencia"),
         {{"Refresco de cola 600 ml", "Bebidas", 19, 48},
          {"Bebida energética 473 ml", "Bebidas", 39, 24},
          {"Papas fritas 45 g", "Snacks", 18, 36},
          {"Galletas con chispas", "Snacks", 22, 30},
          {"Recarga telefónica $50", "Recargas", 50, 0},
          {"Sándwich de jamón", "Comida rápida", 45, 12}}},
        {QStringLiteral("sexshop"),
         {{"Lubricante a base de agua 120 ml", "Bienestar", 189, 15},
          {"Preservativos (caja con 3)", "Bienestar", 59, 30},
          {"Aceite para masaje 100 ml", "Masaje", 229, 10},
          {"Vela aromática de masaje", "Masaje", 259, 8},
          {"Antifaz de satín", "Accesorios", 149, 12}}},
        {QStringLiteral("general"),
         {{"Artículo de prueba A", "General", 50, 20},
          {"Artículo de prueba B", "General", 100, 20},
          {"Artículo de prueba C", "General", 150, 20},
          {"Servicio de ejemplo", "Servicios", 200, 0},
          {"Paquete de regalo", "General", 35, 30}}},
    };
    return table;
}

// Makes the ASCII tail of a category uid. Form D splits an accented letter into letter and mark,
// and the mark, neither letter nor digit, drops out: "Tornillería" becomes "tornilleria" and "Pan
// de mostrador" becomes "pan-de-mostrador". Other punctuation is dropped too, so texts that differ
// just in accents, case or punctuation share one slug.
QString demoSampleSlug(const QString &text)
{
    QString slug;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c.toLower();
        else if (c.isSpace() || c == QLatin1Char('-'))
            slug += QLatin1Char('-');
    }
    // One pass is not enough: "a - b" arrives as "a---b", the first pass leaves "a--b" and the
    // next "a-b". A hyphen at either end stays.
    while (slug.contains(QStringLiteral("--")))
        slug.replace(QStringLiteral("--"), QStringLiteral("-"));
    return slug;
}

// Amounts go out as text with two decimals, so 3.5 is written "3.50".
std::string demoSampleMoney(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

} // namespace

namespace DemoSamples {

// The order is data: seed() turns a type's index into two digits of its barcodes, so a new type
// belongs at the end. One put in the middle would shift the barcodes of the types after it.
QStringList types()
{
    return {QStringLiteral("abarrotes"),       QStringLiteral("panaderia"),
            QStringLiteral("carniceria"),      QStringLiteral("ropa"),
            QStringLiteral("belleza"),         QStringLiteral("ferreteria"),
            QStringLiteral("electronica"),     QStringLiteral("plantas"),
            QStringLiteral("farmacia"),        QStringLiteral("mascotas"),
            QStringLiteral("estacionamiento"), QStringLiteral("alquiladora"),
            QStringLiteral("conveniencia"),    QStringLiteral("sexshop"),
            QStringLiteral("general")};
}

// An unknown type gives a shared empty list rather than a failure, and since that list is static
// the reference stays valid after the return.
const std::vector<DemoSample> &of(const QString &type)
{
    static const Samples none;
    const auto it = sampleTable().find(type);
    return it == sampleTable().end() ? none : it->second;
}

Json catalogue()
{
    Json productos = Json::object();
    for (const QString &type : types()) {
        // Starts as an array so that a type without rows would come out as [] and not as null.
        Json list = Json::array();
        for (const DemoSample &sample : of(type)) {
            list.push_back({{"nombre", sample.name},
                            {"categoria", sample.category},
                            {"precio", demoSampleMoney(sample.price)}});
        }
        productos[type.toStdString()] = std::move(list);
    }
    return {{"productos", std::move(productos)}};
}

// Fills the server with one product per row of the type and returns how many, 8 for "abarrotes".
// Their stock goes to warehouseUid, which is not checked here. An unknown type returns 0 before
// anything is written, taxes and units included. The same type gives the same uids on every call.
int seed(FakeVendorServer &server, const QString &type, const QString &warehouseUid)
{
    const Samples &samples = of(type);
    if (samples.empty())
        return 0;
    // The products below point to these taxes and units: impuesto_uid names iva-16 or iva-0, and
    // clave_unidad uses H87 or KGM. A uid or key changed here has to change there too.
    server.seedRecords(
        QStringLiteral("impuestos"),
        {{{"uid", "iva-16"}, {"nombre", "IVA 16%"}, {"porcentaje", "16.00"}, {"es_activo", true}},
         {{"uid", "iva-0"}, {"nombre", "IVA 0%"}, {"porcentaje", "0.00"}, {"es_activo", true}}});
    server.seedRecords(QStringLiteral("unidades_medida"), {{{"uid", "um-h87"},
                                                            {"clave", "H87"},
                                                            {"nombre", "Pieza"},
                                                            {"simbolo", "pz"},
                                                            {"es_activo", true}},
                                                           {{"uid", "um-kgm"},
                                                            {"clave", "KGM"},
                                                            {"nombre", "Kilogramo"},
                                                            {"simbolo", "kg"},
                                                            {"es_activo", true}}});
    std::vector<Json> categories;
    std::vector<Json> products;
    const int typeIndex = static_cast<int>(types().indexOf(type));
    int index = 0;
    for (const DemoSample &sample : samples) {
        const QString category = QString::fromUtf8(sample.category);
        // Rows of one category yield the same uid, so its record is pushed again with equal
        // content: "abarrotes" pushes ej-cat-despensa four times. The uid leaves the type out, so
        // "Accesorios" has one uid for "ropa" and "mascotas" alike.
        const QString categoryUid = QStringLiteral("ej-cat-") + demoSampleSlug(category);
        categories.push_back(
            {{"uid", categoryUid.toStdString()}, {"nombre", category.toStdString()}});
        // The index goes up here, before the barcode reads it, so uid and barcode carry the same
        // number, counted from 1.
        const QString uid = QStringLiteral("ej-%1-%2").arg(type).arg(++index);
        // Twelve digits go to ean13: 7509, the type's index plus 10, and the row number padded to
        // six. The second row of "ropa", whose index is 3, gives 750913000002. The width pads but
        // does not cut, so a type index of 90 or more would make thirteen digits.
        const QString barcode = ean13(QStringLiteral("7509%1%2")
                                          .arg(typeIndex + 10, 2, 10, QLatin1Char('0'))
                                          .arg(index, 6, 10, QLatin1Char('0')));
        const bool weight = sample.byWeight;
        // The one presentation has factor 1.000, so its price and cost are those of the base unit,
        // and it is marked as the default, the one costs per base unit are read from. The cost is
        // 70 % of the price: 32.50 gives 22.75. Selling by weight switches name, unit and
        // es_a_granel together, and the product below has to repeat the same unit.
        Json presentation = {{"uid", (uid + QStringLiteral("-base")).toStdString()},
                             {"nombre", weight ? "Kilogramo" : "Pieza"},
                             {"clave_unidad", weight ? "KGM" : "H87"},
                             {"nombre_unidad", weight ? "Kilogramo" : "Pieza"},
                             {"simbolo_unidad", weight ? "kg" : "pz"},
                             {"factor_conversion", "1.000"},
                             {"codigo_barras", barcode.toStdString()},
                             {"precio", demoSampleMoney(sample.price)},
                             {"costo", demoSampleMoney(sample.price * 0.7)},
                             {"es_a_granel", weight},
                             {"es_vendible", true},
                             {"es_comprable", true},
                             {"es_predeterminada", true},
                             {"es_activo", true},
                             {"priceListPrices", Json::array()}};
        // Lot tracking is off and lotes is empty, so the whole stock sits in the single warehouse
        // entry.
        products.push_back(
            {{"uid", uid.toStdString()},
             {"nombre", sample.name},
             {"categoria_uid", categoryUid.toStdString()},
             {"categoria", category.toStdString()},
             {"stock_por_almacen", Json::array({{{"almacen_uid", warehouseUid.toStdString()},
                                                 {"cantidad", sample.stock}}})},
             {"imagen", ""},
             {"impuesto_uid", sample.taxed ? "iva-16" : "iva-0"},
             {"es_activo", true},
             {"tipo_producto", "producto"},
             {"clave_unidad", weight ? "KGM" : "H87"},
             {"nombre_unidad", weight ? "Kilogramo" : "Pieza"},
             {"simbolo_unidad", weight ? "kg" : "pz"},
             {"rastrear_lotes", false},
             {"rastrear_caducidad", false},
             {"lotes", Json::array()},
             {"low_stock_threshold", 3},
             {"presentaciones", Json::array({std::move(presentation)})}});
    }
    server.seedRecords(QStringLiteral("categorias"), categories);
    server.seedRecords(QStringLiteral("productos"), products);
    return static_cast<int>(products.size());
}

} // namespace DemoSamples
