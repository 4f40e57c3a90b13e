/*
 * Fills a fake server with a rental business: fixed articles and customers, plus contracts dated
 * around the current day. addRentalShop creates the company first, then writes its branch,
 * warehouse, register, taxes, units and customers, then the rentable catalogue, and the contracts
 * after that. Records point at one another by uid text that is built again where it is needed, so
 * a prefix or slug has to change in all those places together. The contracts go straight into the
 * store without the checks drTakeSave makes, so the data here has to be consistent by itself.
 * Dates follow DemoRentals::now(), so a clock offset must be set before seeding to affect them.
 */
#include "tools/fake-vendor-server/demo_rentals.h"

#include <algorithm>
#include <iterator>

#include <QUuid>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_registration.h"

// The demo's rental shop: what a party-rental business has on its shelves and in its book.

namespace {

// These two uids tie the shop together: the branch names the warehouse as its default, the
// warehouse names the branch, article stock is held in the warehouse and contracts belong to the
// branch.
const char *const kShopBranch = "suc-centro";
const char *const kShopWarehouse = "alm-bodega";

// One rentable article, from which both the catalogue product and the contract lines are built.
struct ShopArticle
{
    // Becomes the product uid "renta-<slug>" and the presentation uid "renta-<slug>-base", so it
    // has to be unique in the table.
    const char *slug;
    const char *name;
    // Has to match, once slugged, one of the categories that seedRentalCatalogue writes, or the
    // product would point at a category that does not exist.
    const char *category;
    // Price of one unit for one day; the number of days is applied when the rental is charged, not
    // here.
    double perDay;
    // Stored twice on the product: as the cost of its presentation and as the replacement cost in
    // its rental block.
    double replacement;
    // Units owned, written as the warehouse balance; the availability check takes booked units off
    // this figure.
    double units;
};

// Row order matters: barcodes are numbered by position, and shopArticle falls back to the first
// row. Inserting a row in the middle gives the later articles new barcodes.
const ShopArticle kShopArticles[] = {
    {"silla-plegable", "Silla plegable blanca", "Mobiliario", 15, 350, 200},
    {"silla-tiffany", "Silla Tiffany dorada", "Mobiliario", 45, 1200, 80},
    {"mesa-redonda", "Mesa redonda 10 personas", "Mobiliario", 90, 1800, 30},
    {"mesa-tablon", "Mesa tablón 2.40 m", "Mobiliario", 70, 1500, 25},
    {"mantel-blanco", "Mantel blanco redondo", "Mantelería", 35, 250, 60},
    {"camino-mesa", "Camino de mesa dorado", "Mantelería", 20, 150, 40},
    {"carpa-6x6", "Carpa 6 x 6 m", "Carpas y toldos", 1500, 25000, 4},
    {"toldo-3x3", "Toldo plegable 3 x 3 m", "Carpas y toldos", 450, 6000, 6},
    {"vajilla-10", "Vajilla completa (10 servicios)", "Vajilla", 120, 900, 20},
    {"copas-12", "Copas de cristal (12 piezas)", "Vajilla", 60, 480, 15},
    {"brincolin", "Brincolín inflable", "Entretenimiento", 900, 15000, 2},
    {"calentador", "Calentador de exterior", "Entretenimiento", 350, 4000, 6},
};

// A registered customer. The seeding loop unpacks the fields by position, so reordering them would
// swap values without a compile error, as all three have the same type.
struct ShopCustomer
{
    const char *uid;
    const char *name;
    const char *phone;
};

// Sample contracts find their customer here by exact name. "Laura Méndez" in a contract gets a
// customer uid; a name missing from this table, such as "Roberto Salinas", gets null.
const ShopCustomer kShopCustomers[] = {
    {"cli-laura-mendez", "Laura Méndez", "55 1234 9876"},
    {"cli-eventos-aurora", "Eventos Aurora", "55 3030 4040"},
    {"cli-salon-jardin", "Salón Jardín Las Flores", "55 7788 9900"},
};

// Money is stored as text with two decimals and a point, so 45 becomes "45.00".
std::string shopMoney(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

// Converts to UTC before formatting, because the sample dates are built in local time while the
// records hold UTC text with milliseconds.
std::string shopIso(const QDateTime &value)
{
    return value.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Turns a Spanish name into the ASCII part of a uid: "Mantelería" gives "manteleria" and "Carpas y
// toldos" gives "carpas-y-toldos".
QString shopSlug(const QString &text)
{
    QString slug;
    // Form D splits "í" into a plain "i" and a combining accent. The accent is neither letter nor
    // digit, so it is dropped below and the "i" survives; without the split the whole letter would
    // be lost.
    for (const QChar c : text.toLower().normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c;
        else if (c.isSpace())
            slug += u'-';
    }
    return slug;
}

// A contract line of an article of the shop.
Json shopLine(const ShopArticle &article, const double quantity, const bool charged,
              const QString &sale = {})
{
    // Has to be built the same way as in seedRentalCatalogue, or the line would name a product
    // that is not in the catalogue.
    const std::string uid = ("renta-" + QString::fromUtf8(article.slug)).toStdString();
    // The unit price is for one day and is not multiplied here. The contracts below pass no sale,
    // so even their charged lines have an empty venta_uid, and applySale cannot match them to a
    // sale that has a uid.
    return {{"uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
            {"tipo", "articulo"},
            {"producto_uid", uid},
            {"presentacion_uid", uid + "-base"},
            {"nombre", article.name},
            {"cantidad", QString::number(quantity, 'f', 3).toStdString()},
            {"precio_unitario", shopMoney(article.perDay)},
            {"cantidad_devuelta", nullptr},
            {"cobrado", charged},
            {"venta_uid", sale.toStdString()},
            {"costo_reposicion", shopMoney(article.replacement)}};
}

// The deposit is an ordinary contract line with quantity 1 and the whole amount as its price.
Json shopDeposit(const QString &contractUid, const double amount, const bool charged)
{
    // The suffix is a rule shared with drTakeSave, which looks for "<contract uid>-deposito" to
    // learn whether the deposit was already charged.
    return {{"uid", (contractUid + QStringLiteral("-deposito")).toStdString()},
            {"tipo", "deposito"},
            {"producto_uid", DemoRentals::kDepositoProduct.toStdString()},
            {"presentacion_uid",
             (DemoRentals::kDepositoProduct + QStringLiteral("-base")).toStdString()},
            {"nombre", "Depósito en garantía"},
            {"cantidad", "1.000"},
            {"precio_unitario", shopMoney(amount)},
            {"cantidad_devuelta", nullptr},
            {"cobrado", charged},
            {"venta_uid", ""},
            {"costo_reposicion", "0.00"}};
}

const ShopArticle &shopArticle(const char *slug)
{
    // Compares the text, not the pointers. An unknown slug yields the first article, so the
    // returned reference is valid for any input, but a mistyped slug shows up as white folding
    // chairs in a contract.
    for (const ShopArticle &article : kShopArticles) {
        if (qstrcmp(article.slug, slug) == 0)
            return article;
    }
    return kShopArticles[0];
}

} // namespace

// Writes categories, then articles with their stock in the given warehouse, then the two products
// that charges and deposits are sold as.
void DemoRentals::seedRentalCatalogue(FakeSyncStore &store, const QString &warehouseUid)
{
    for (const char *category : {"Mobiliario", "Mantelería", "Carpas y toldos", "Vajilla",
                                 "Entretenimiento", "Cargos de renta"}) {
        // The same slug is taken again for each product's categoria_uid below. "Cargos de renta"
        // must come out as "cat-cargos-de-renta", which chargeProduct holds as a literal.
        const QString uid = QStringLiteral("cat-") + shopSlug(QString::fromUtf8(category));
        store.put(QStringLiteral("categorias"), uid,
                  {{"uid", uid.toStdString()}, {"nombre", category}});
    }
    int index = 0;
    for (const ShopArticle &article : kShopArticles) {
        const QString uid = QStringLiteral("renta-") + QString::fromUtf8(article.slug);
        const QString category = QString::fromUtf8(article.category);
        // Gives ean13 twelve digits: five fixed ones and the row number padded to seven, so the
        // first article passes "750980000001". The counter is raised before use and starts at 1.
        const QString barcode =
            ean13(QStringLiteral("75098%1").arg(++index, 7, 10, QLatin1Char('0')));
        // The sale price of the piece is its price for one day, and its cost is what replacing it
        // costs.
        Json presentation = {{"uid", (uid + QStringLiteral("-base")).toStdString()},
                             {"nombre", "Pieza"},
                             {"clave_unidad", "H87"},
                             {"nombre_unidad", "Pieza"},
                             {"simbolo_unidad", "pz"},
                             {"factor_conversion", "1.000"},
                             {"codigo_barras", barcode.toStdString()},
                             {"precio", shopMoney(article.perDay)},
                             {"costo", shopMoney(article.replacement)},
                             {"es_a_granel", false},
                             {"es_vendible", true},
                             {"es_comprable", true},
                             {"es_predeterminada", true},
                             {"es_activo", true},
                             {"priceListPrices", Json::array()}};
        // The "renta" block holds the daily price that availability reports and the replacement
        // cost that drTakeSave copies into article lines. The charge products have no such block.
        store.put(QStringLiteral("productos"), uid,
                  {{"uid", uid.toStdString()},
                   {"nombre", article.name},
                   {"categoria_uid", ("cat-" + shopSlug(category)).toStdString()},
                   {"categoria", article.category},
                   {"stock_por_almacen", Json::array({{{"almacen_uid", warehouseUid.toStdString()},
                                                       {"cantidad", article.units}}})},
                   {"imagen", ""},
                   {"impuesto_uid", "iva-16"},
                   {"es_activo", true},
                   {"tipo_producto", "producto"},
                   {"clave_unidad", "H87"},
                   {"nombre_unidad", "Pieza"},
                   {"simbolo_unidad", "pz"},
                   {"rastrear_lotes", false},
                   {"rastrear_caducidad", false},
                   {"lotes", Json::array()},
                   {"low_stock_threshold", 0},
                   {"renta",
                    {{"precio_dia", shopMoney(article.perDay)},
                     {"costo_reposicion", shopMoney(article.replacement)}}},
                   {"presentaciones", Json::array({std::move(presentation)})}});
    }
    // These use the record from chargeProduct, the same one drEnsureChargeProducts adds for a
    // company that was not seeded here.
    for (const QString &uid : {kCargoProduct, kDepositoProduct})
        store.put(QStringLiteral("productos"), uid, chargeProduct(uid));
}

// Places contracts before, on and after today so that the list filters have something to show
// whatever day the demo runs.
void DemoRentals::seedSampleContracts(FakeSyncStore &store, const QString &branchUid)
{
    // Local time, because drMatches decides what leaves or returns today by the local date.
    const QDateTime now = DemoRentals::now().toLocalTime();
    const QDate today = now.date();
    // A day offset from today and a full hour, in local time: at(-1, 10) is yesterday at 10:00.
    const auto at = [&today](const int days, const int hour) {
        return QDateTime(today.addDays(days), QTime(hour, 0));
    };
    int serial = 0;
    // Builds and stores one contract. The lines are taken by value because the deposit is appended
    // to them, and the serial is captured by reference so that it runs on from call to call.
    const auto contract = [&](const QString &estado, const QDateTime &inicio, const QDateTime &fin,
                              const char *cliente, const char *telefono, Json lines,
                              const double deposito, const bool depositCharged) {
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qint64 minutes = inicio.secsTo(fin) / 60;
        // A started day counts as a whole one. From 17:00 to 12:00 the next day is 1140 minutes,
        // and (1140 + 1439) / 1440 gives 1; from 10:00 to 18:00 the next day is 1920 minutes and
        // gives 2. The minimum of 1 covers a span of under a minute.
        const qint64 dias = std::max<qint64>(1, (minutes + 1439) / 1440);
        // A zero deposit gets no line at all, the same rule drTakeSave follows.
        if (deposito > 0)
            lines.push_back(shopDeposit(uid, deposito, depositCharged));
        // Combines the departure date with a serial padded to three digits, so the second contract
        // ends in "-D002". The serial keeps folios unique even when two contracts leave on the
        // same day.
        const QString folio = QStringLiteral("REN-%1-D%2")
                                  .arg(inicio.date().toString(QStringLiteral("yyMMdd")))
                                  .arg(++serial, 3, 10, QLatin1Char('0'));
        // The shop's registered customers are linked, so their charges go to them.
        const auto registered = std::find_if(
            std::begin(kShopCustomers), std::end(kShopCustomers),
            [cliente](const ShopCustomer &c) { return qstrcmp(c.name, cliente) == 0; });
        Json record = {{"uid", uid.toStdString()},
                       {"folio", folio.toStdString()},
                       {"sucursal_uid", branchUid.toStdString()},
                       {"cliente_uid", registered != std::end(kShopCustomers)
                                           ? Json(registered->uid)
                                           : Json(nullptr)},
                       {"cliente_nombre", cliente},
                       {"cliente_telefono", telefono},
                       {"estado", estado.toStdString()},
                       {"inicio", shopIso(inicio)},
                       {"fin", shopIso(fin)},
                       {"dias", dias},
                       {"deposito", shopMoney(deposito)},
                       {"direccion_entrega", ""},
                       {"notas", ""},
                       {"entregada_en", nullptr},
                       {"devuelta_en", nullptr},
                       {"deposito_devuelto_en", nullptr},
                       {"detalles", std::move(lines)},
                       {"creado_en", shopIso(inicio.addDays(-3))},
                       {"actualizado_en", shopIso(now)}};
        // A reserved contract has not left yet and the cancelled sample never did, so both keep a
        // null delivery time; the others are taken to have left exactly on schedule.
        if (estado != QStringLiteral("reservada") && estado != QStringLiteral("cancelada"))
            record["entregada_en"] = shopIso(inicio);
        if (estado == QStringLiteral("devuelta"))
            record["devuelta_en"] = shopIso(fin);
        store.put(kCollection, uid, record);
        return record;
    };
    // Goes out today.
    contract(QStringLiteral("reservada"), at(0, 17), at(1, 12), "Laura Méndez", "55 1234 9876",
             Json::array({shopLine(shopArticle("silla-plegable"), 60, false),
                          shopLine(shopArticle("mesa-redonda"), 6, false),
                          shopLine(shopArticle("mantel-blanco"), 6, false)}),
             1500, false);
    // Comes back today, fully paid.
    contract(QStringLiteral("entregada"), at(-1, 10), at(0, 18), "Colegio Benito Juárez",
             "55 8765 4321",
             Json::array({shopLine(shopArticle("carpa-6x6"), 1, true),
                          shopLine(shopArticle("brincolin"), 1, true)}),
             0, false);
    // Overdue since yesterday, the deposit charged.
    contract(QStringLiteral("entregada"), at(-4, 9), at(-1, 9), "Roberto Salinas", "33 1122 3344",
             Json::array({shopLine(shopArticle("silla-tiffany"), 40, true),
                          shopLine(shopArticle("camino-mesa"), 8, true)}),
             2000, true);
    // Booked for next week, nothing charged.
    contract(QStringLiteral("reservada"), at(6, 15), at(8, 11), "Fernanda Ruiz", "",
             Json::array({shopLine(shopArticle("toldo-3x3"), 2, false),
                          shopLine(shopArticle("calentador"), 3, false)}),
             800, false);
    // Returned last week; its deposit still to be given back.
    contract(QStringLiteral("devuelta"), at(-9, 10), at(-7, 10), "Eventos Aurora", "55 3030 4040",
             Json::array({shopLine(shopArticle("vajilla-10"), 10, true),
                          shopLine(shopArticle("copas-12"), 8, true)}),
             1000, true);
    // Cancelled.
    contract(QStringLiteral("cancelada"), at(2, 12), at(3, 12), "Jorge Pineda", "81 4455 6677",
             Json::array({shopLine(shopArticle("mesa-tablon"), 4, false)}), 0, false);
}

// Adds the shop next to the demo's own company and registers it under the same email and password.
void DemoRentals::addRentalShop(FakeVendorServer &server, DemoCompany &demo)
{
    // Makes a second call harmless: the existing shop keeps its data, and it is not registered
    // twice.
    if (server.hasCompany(kShopSchema))
        return;
    Json settings = DemoRegistration::newCompanySettings();
    settings["initial_setup_completed"] = true;
    settings["business_type"] = "alquiladora";
    settings["seeded_business_types"] = Json::array({"alquiladora"});
    server.addCompany(kShopSchema, std::move(settings));
    // Must follow addCompany, since the pointer is used without a null check and the store belongs
    // to the company just added.
    FakeSyncStore &store = *server.companyStore(kShopSchema);
    store.put(QStringLiteral("sucursales"), QString::fromLatin1(kShopBranch),
              {{"uid", kShopBranch},
               {"nombre", "Sucursal Centro"},
               {"direccion", "Av. Juárez 120, Centro"},
               {"telefono", "55 2233 4455"},
               {"es_activa", true},
               {"almacen_por_defecto_uid", kShopWarehouse}});
    store.put(QStringLiteral("almacenes"), QString::fromLatin1(kShopWarehouse),
              {{"uid", kShopWarehouse},
               {"nombre", "Bodega"},
               {"direccion", "Av. Juárez 120, Centro"},
               {"sucursal_uid", kShopBranch}});
    // A sale's folio carries the last six letters and digits of the branch's and register's
    // uids: "caja-1" reads whole on the receipt, a longer uid would be cut mid-word.
    store.put(QStringLiteral("cajas"), QStringLiteral("caja-1"),
              {{"uid", "caja-1"},
               {"nombre", "Caja 1"},
               {"sucursal_uid", kShopBranch},
               {"es_activa", true}});
    store.put(QStringLiteral("listas_precios"), QStringLiteral("lp-publico"),
              {{"uid", "lp-publico"},
               {"nombre", "Público general"},
               {"moneda", "MXN"},
               {"es_activa", true}});
    // Articles refer to "iva-16" and the charge products to "iva-0", so both tax uids have to
    // exist under exactly these names.
    store.put(
        QStringLiteral("impuestos"), QStringLiteral("iva-16"),
        {{"uid", "iva-16"}, {"nombre", "IVA 16%"}, {"porcentaje", "16.00"}, {"es_activo", true}});
    store.put(
        QStringLiteral("impuestos"), QStringLiteral("iva-0"),
        {{"uid", "iva-0"}, {"nombre", "IVA 0%"}, {"porcentaje", "0.00"}, {"es_activo", true}});
    // The two units carry the codes the products use: H87 for pieces and E48 for the services that
    // charges and deposits are sold as.
    store.put(QStringLiteral("unidades_medida"), QStringLiteral("um-h87"),
              {{"uid", "um-h87"},
               {"clave", "H87"},
               {"nombre", "Pieza"},
               {"simbolo", "pz"},
               {"es_activo", true}});
    store.put(QStringLiteral("unidades_medida"), QStringLiteral("um-e48"),
              {{"uid", "um-e48"},
               {"clave", "E48"},
               {"nombre", "Servicio"},
               {"simbolo", "serv"},
               {"es_activo", true}});
    for (const auto &[uid, name, phone] : kShopCustomers) {
        store.put(QStringLiteral("clientes"), QString::fromLatin1(uid),
                  {{"uid", uid},
                   {"nombre", name},
                   {"telefono", phone},
                   {"email", ""},
                   {"total_compras", 0.0},
                   {"puntos_lealtad", 0},
                   {"limite_credito", 0.0},
                   {"saldo_credito", 0.0},
                   {"es_activo", true}});
    }
    // The warehouse has to be the branch's default one written above, as the article stock is
    // recorded under its uid.
    seedRentalCatalogue(store, QString::fromLatin1(kShopWarehouse));
    seedSampleContracts(store, QString::fromLatin1(kShopBranch));

    Json usuario = demo.usuario();
    // Changes a copy, so the demo's own user keeps its id.
    usuario["id"] = 2;
    demo.m_registered->push_back(
        {kShopName, kShopSchema, demo.email, demo.password, usuario, QString()});
}
