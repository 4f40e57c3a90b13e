/*
 * Fills the demo server with six quotes and five layaways in different states. The quotes are
 * built here whole and stored directly as records, while the layaways go through create, pay and
 * cancel, so the server's own operations work out their balances and states. The layaway lines
 * take their prices from the catalogue, which must therefore be stored beforehand. Each date is
 * counted from the current day, so the samples have the same ages whenever they are seeded, and
 * the layaways are aged last, once their payments exist.
 */
#include <vector>

#include <QDateTime>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"

// The demo shop's quotes and layaways: a few of each state, made through the same operations
// as the tills' requests.
namespace DemoQuotesLayaways {

namespace {

// A line of a quote, with its own price: nothing here checks it against the catalogue. Layaway
// lines use plain slug and quantity pairs instead and take the shelf price.
struct SeedLine
{
    // The middle part of the catalogue's uids: "prod-" goes before it for the product, and "-base"
    // after that for the presentation.
    const char *slug;
    const char *name;
    double price;
    double quantity;
};

// Quotes copy the name, phone and email into themselves; layaway requests send only the uid.
struct SeedCustomer
{
    const char *uid;
    const char *name;
    const char *phone;
    const char *email;
};

const SeedCustomer kLupita{"cli-dona-lupita", "Guadalupe Hernández", "55 2345 6789",
                           "lupita.hdz@example.mx"};
const SeedCustomer kMarco{"cli-marco-ruiz", "Marco Ruiz", "55 3456 7890", "marco.ruiz@example.mx"};
const SeedCustomer kSofia{"cli-sofia-mendez", "Sofía Méndez", "55 4567 8901",
                          "sofia.mendez@example.mx"};
const SeedCustomer kRamon{"cli-ramon-ortega", "Ramón Ortega", "55 5678 9012",
                          "ramon.ortega@example.mx"};

// A local moment is written without an offset, so the text means the same moment only when it is
// read back in the same time zone.
std::string localText(const QDateTime &moment)
{
    return moment.toString(Qt::ISODateWithMs).toStdString();
}

// The ticket line a quote made at a till keeps in its snapshot.
Json seedCartLine(const SeedLine &line)
{
    // For "arroz-1kg" the product is "prod-arroz-1kg" and the presentation "prod-arroz-1kg-base",
    // the same form seedLayawayBody uses.
    const std::string product = std::string("prod-") + line.slug;
    return {{"id", product},
            {"presentacion_uid", product + "-base"},
            {"name", line.name},
            {"price", line.price},
            {"image", nullptr},
            {"isPromoGift", false},
            {"promotionId", nullptr},
            {"sourceProductId", nullptr},
            {"prescriptionRequired", false},
            {"doctorId", nullptr},
            {"doctorName", nullptr},
            {"prescriptionNumber", nullptr},
            {"quantity", line.quantity},
            {"factorConversion", 1.0},
            {"unitSymbol", "pz"},
            {"isBulk", false},
            {"lotAllocations", Json::array()}};
}

// What varies between the sample quotes; seedQuoteJson derives the dates, the totals and the cart
// from it. The pointers refer to literals and to the constants above, which live as long as the
// program.
struct SeedQuote
{
    const char *uid;
    const char *code;
    // Also shifts the time of day, see seedQuoteJson.
    int daysAgo;
    int validDays;
    // Stored as given, without comparing it with the validity: cot-demo-4 is 20 days old and valid
    // for 7, yet it is stored as "pendiente".
    const char *estado;
    // Null for a quote without a customer, which gives a null uid and empty contact texts.
    const SeedCustomer *customer;
    // "movil" is the value that gives the quote a cart snapshot; with another one "carrito" stays
    // an empty object.
    const char *origen;
    const char *notas;
    std::vector<SeedLine> lines;
};

// Builds the complete record in one pass over the lines, which yields the printed lines, the cart
// lines and the total together, so the three cannot disagree.
Json seedQuoteJson(const SeedQuote &q)
{
    // Each day of age adds 97 seconds to 10:30, so quotes of different ages also differ in their
    // time: one day gives 10:31:37 and twenty days give 11:02:20.
    const QDateTime created =
        QDateTime(QDate::currentDate().addDays(-q.daysAgo), QTime(10, 30)).addSecs(q.daysAgo * 97);
    // The validity counts from the creation date and lasts until 23:59 of its last day:
    // cot-demo-1, made yesterday for 15 days, ends 14 days from today.
    const QDateTime valid(created.date().addDays(q.validDays), QTime(23, 59));
    // Both sides are wrapped because == between two char pointers would compare addresses, not
    // text.
    const bool fromTill = QLatin1String(q.origen) == QLatin1String("movil");
    Json lines = Json::array();
    Json cartLines = Json::array();
    // The sample prices are whole or end in .50, which a double holds exactly, so no rounding is
    // needed. For cot-demo-1 it is 325 + 380 + 225 = 930.
    double total = 0;
    for (const SeedLine &line : q.lines) {
        lines.push_back({{"nombre", line.name},
                         {"cantidad", line.quantity},
                         {"unidad", "pz"},
                         {"precio_unitario", line.price},
                         {"impuesto_unitario", 0.0}});
        cartLines.push_back(seedCartLine(line));
        total += line.price * line.quantity;
    }
    Json cart = Json::object();
    if (fromTill) {
        // Customer and total must agree with the quote around it: the same uid is used, and the
        // zero discounts match the zero "descuento" below.
        cart = {{"items", std::move(cartLines)},
                {"selectedCustomerId", q.customer ? Json(q.customer->uid) : Json(nullptr)},
                {"selectedPriceListId", nullptr},
                {"selectedRegisterId", nullptr},
                {"discountType", "percent"},
                {"discountValue", 0.0},
                {"loyaltyDiscountValue", 0.0},
                {"redeemedLoyaltyPoints", 0},
                {"loyaltyRewardLabel", ""},
                {"rentaUid", nullptr},
                {"rentaFolio", nullptr}};
    }
    // The folio takes the creation date, not today's: a quote made on 5 March 2025 with code K7Q2
    // would be COT-250305-K7Q2. Tax and discount are zero, which is why subtotal and total are the
    // same sum.
    return {{"uid", q.uid},
            {"folio", (QStringLiteral("COT-") + created.date().toString(QStringLiteral("yyMMdd")) +
                       QStringLiteral("-") + QLatin1String(q.code))
                          .toStdString()},
            {"fecha", localText(created)},
            {"vigencia", localText(valid)},
            {"estado", q.estado},
            {"cliente_uid", q.customer ? Json(q.customer->uid) : Json(nullptr)},
            {"cliente_nombre", q.customer ? q.customer->name : ""},
            {"cliente_telefono", q.customer ? q.customer->phone : ""},
            {"cliente_email", q.customer ? q.customer->email : ""},
            {"notas", q.notas},
            {"lineas", std::move(lines)},
            {"subtotal", total},
            {"descuento", 0.0},
            {"impuesto", 0.0},
            {"total", total},
            {"carrito", std::move(cart)},
            {"origen", q.origen},
            {"sucursal_uid", "suc-matriz"}};
}

// Builds the request createLayaway receives. The amount of the down payment is text, as in
// seedPayment, while the quantities are numbers.
Json seedLayawayBody(const FakeVendorServer &server, const char *uid, const SeedCustomer &customer,
                     const int dueInDays, const std::vector<std::pair<const char *, double>> &lines,
                     const char *downPayment)
{
    // The down payment gets a uid derived from the layaway's, such as "apt-demo-1-anticipo", so it
    // cannot clash with the "-abono-1" payments added later.
    Json body = {{"uid", uid},
                 {"cliente_uid", customer.uid},
                 {"sucursal_uid", "suc-matriz"},
                 {"caja_uid", "caja-1"},
                 {"fecha_limite",
                  QDate::currentDate().addDays(dueInDays).toString(Qt::ISODate).toStdString()},
                 {"notas", ""},
                 {"lineas", Json::array()},
                 {"anticipo",
                  {{"uid", std::string(uid) + "-anticipo"},
                   {"monto", downPayment},
                   {"metodo_pago", "efectivo"},
                   {"etiqueta_pago", "EFECTIVO"},
                   {"referencia", ""}}}};
    for (const auto &[slug, quantity] : lines) {
        const std::string presentation = std::string("prod-") + slug + "-base";
        // A slug missing from the catalogue does not stop the seeding: shelfPrice answers "0.00"
        // and the line would cost nothing.
        body["lineas"].push_back(
            {{"presentacion_uid", presentation},
             {"cantidad", quantity},
             {"precio_unitario", shelfPrice(server, QString::fromStdString(presentation))}});
    }
    return body;
}

// Each payment needs its own paymentUid, because payments are idempotent by uid and a repeated one
// would not count again. The answer is dropped, so a refused payment passes unnoticed.
void seedPayment(FakeVendorServer &server, const char *uid, const char *paymentUid,
                 const char *amount, const char *method, const char *label)
{
    payLayaway(server, QString::fromLatin1(uid),
               {{"uid", paymentUid},
                {"monto", amount},
                {"metodo_pago", method},
                {"etiqueta_pago", label},
                {"referencia", ""},
                {"caja_uid", "caja-1"}});
}

// Dates a seeded layaway as if it had been made `age` days ago (its later payments half way)
// and falls due `dueInDays` from today.
void seedDates(FakeVendorServer &server, const char *uid, const int age, const int dueInDays)
{
    // Null when there is no such layaway, for instance because its creation was refused; there is
    // then nothing to date.
    const Json *stored = server.record(kLayaways, QString::fromLatin1(uid));
    if (!stored)
        return;
    // The stored record is const, so a copy is changed and then stored again with the same uid.
    Json layaway = *stored;
    // Moves a stored moment back by whole days and keeps its time of day. The value must be a
    // string, or get throws.
    const auto back = [](const Json &value, const int days) {
        const QDateTime moment = QDateTime::fromString(
            QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
        return localText(moment.addDays(-days));
    };
    layaway["fecha"] = back(layaway["fecha"], age);
    // The first payment is the down payment, made together with the layaway, so it takes the full
    // age. The others take half in whole days: for apt-demo-2, 25 and 12 days.
    bool first = true;
    for (Json &payment : layaway["abonos"]) {
        payment["fecha"] = back(payment["fecha"], first ? age : age / 2);
        first = false;
    }
    // Replaces the due date sent on creation instead of shifting it, so the days count from today
    // whatever the age. A negative number gives a date already past.
    layaway["fecha_limite"] =
        QDate::currentDate().addDays(dueInDays).toString(Qt::ISODate).toStdString();
    server.seedRecord(kLayaways, layaway);
}

} // namespace

// The order matters: the penalty is set before the cancellation, payments follow the creation of
// their layaway, and the dates change after all of that.
void seedSamples(FakeVendorServer &server)
{
    // kLupita is not stored here, although quotes and layaways below use her uid.
    for (const SeedCustomer *customer : {&kMarco, &kSofia, &kRamon}) {
        server.seedRecord(QStringLiteral("clientes"), {{"uid", customer->uid},
                                                       {"nombre", customer->name},
                                                       {"telefono", customer->phone},
                                                       {"email", customer->email},
                                                       {"total_compras", 0.0},
                                                       {"puntos_lealtad", 0},
                                                       {"limite_credito", 0.0},
                                                       {"saldo_credito", 0.0},
                                                       {"es_activo", true}});
    }
    // A tenth of what was paid stays with the shop when a layaway is cancelled.
    Json settings = server.settings();
    // Written as text, like the other percentages of a company's settings. With it, the 50.00 paid
    // on apt-demo-5 leaves 5.00 with the shop and 45.00 for the customer.
    settings["apartado_penalizacion_pct"] = "10.00";
    server.setSettings(settings);

    const std::vector<SeedQuote> quotes = {
        {"cot-demo-1",
         "K7Q2",
         1,
         15,
         "pendiente",
         &kMarco,
         "movil",
         "Entrega el sábado por la mañana.",
         {{"arroz-1kg", "Arroz blanco 1 kg", 32.50, 10},
          {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00, 10},
          {"aceite-1l", "Aceite vegetal 1 L", 45.00, 5}}},
        {"cot-demo-2",
         "M3ZP",
         3,
         30,
         "aceptada",
         &kSofia,
         "movil",
         "",
         {{"cafe-soluble-120g", "Café soluble 120 g", 79.00, 6},
          {"azucar-1kg", "Azúcar estándar 1 kg", 31.00, 4}}},
        {"cot-demo-3",
         "W8HD",
         2,
         7,
         "pendiente",
         &kLupita,
         "web",
         "Precio de mayoreo acordado.",
         {{"atun-140g", "Atún en agua 140 g", 21.00, 24},
          {"sopa-pasta-200g", "Sopa de pasta 200 g", 9.50, 30}}},
        {"cot-demo-4",
         "B2RT",
         20,
         7,
         "pendiente",
         nullptr,
         "movil",
         "",
         {{"harina-maiz-1kg", "Harina de maíz 1 kg", 24.50, 12}}},
        {"cot-demo-5",
         "J5NC",
         10,
         15,
         "rechazada",
         &kRamon,
         "movil",
         "",
         {{"aceite-1l", "Aceite vegetal 1 L", 45.00, 12}}},
        {"cot-demo-6",
         "X9LF",
         6,
         15,
         "convertida",
         &kLupita,
         "movil",
         "",
         {{"arroz-1kg", "Arroz blanco 1 kg", 32.50, 4},
          {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00, 4}}},
    };
    for (const SeedQuote &quote : quotes)
        server.seedRecord(kQuotes, seedQuoteJson(quote));

    // Laid away through the same road as the tills' requests, then paid, aged or cancelled.
    createLayaway(server,
                  seedLayawayBody(server, "apt-demo-1", kLupita, 20,
                                  {{"garrafon-20l", 2}, {"cafe-soluble-120g", 3}}, "100.00"));
    createLayaway(server, seedLayawayBody(server, "apt-demo-2", kMarco, 2,
                                          {{"atun-140g", 6}, {"arroz-1kg", 10}}, "150.00"));
    seedPayment(server, "apt-demo-2", "apt-demo-2-abono-1", "200.00", "tarjeta", "TARJETA");
    // Created as due in 10 days; only seedDates below makes it overdue.
    createLayaway(server, seedLayawayBody(server, "apt-demo-3", kSofia, 10,
                                          {{"refresco-cola-2l", 12}}, "100.00"));
    createLayaway(server,
                  seedLayawayBody(server, "apt-demo-4", kRamon, 15,
                                  {{"queso-panela-400g", 2}, {"crema-200ml", 3}}, "100.00"));
    // With the down payment this makes 202.00, so the layaway ends settled only if the shelf
    // prices of its lines add up to no more than that.
    seedPayment(server, "apt-demo-4", "apt-demo-4-abono-1", "102.00", "efectivo", "EFECTIVO");
    createLayaway(server, seedLayawayBody(server, "apt-demo-5", kLupita, 30,
                                          {{"bebida-isotonica-1l", 6}}, "50.00"));
    cancelLayaway(server, QStringLiteral("apt-demo-5"),
                  {{"motivo", "El cliente ya no lo quiere"},
                   {"destino_devolucion", "efectivo"},
                   {"caja_uid", "caja-1"}});
    // Ages and due dates are chosen for how layawayView shows an open layaway: apt-demo-2, due in
    // 2 days, falls within the three days of "por_vencer", and apt-demo-3, due 5 days ago, reads
    // as "vencido".
    seedDates(server, "apt-demo-1", 4, 20);
    seedDates(server, "apt-demo-2", 25, 2);
    seedDates(server, "apt-demo-3", 40, -5);
    seedDates(server, "apt-demo-4", 12, 15);
    seedDates(server, "apt-demo-5", 8, 22);
}

} // namespace DemoQuotesLayaways
