/*
 * Runs the record readers over three kinds of hostile documents. Broken variants of a seed must
 * give a record or the project's error, and what was read is in many cases copied and written out
 * again. Overlong texts must be cut or refused where the record is read, judged by the texts each
 * entry collects from the result. Very deep nesting must be refused with a JsonTypeError. The
 * first two are parameterized suites fed by the tables `recordReaders` and `shownReaders`, so a
 * new record is covered by adding an entry to each; both suites fix the time zone before they run.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <ostream>

#include "app/models/branch.h"
#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"
#include "app/models/credit_details.h"
#include "app/models/customer.h"
#include "app/models/customer_payment.h"
#include "app/models/doctor.h"
#include "app/models/inventory_adjustment.h"
#include "app/models/parking.h"
#include "app/models/payment_record.h"
#include "app/models/price_list.h"
#include "app/models/product.h"
#include "app/models/product_lot.h"
#include "app/models/product_presentation.h"
#include "app/models/product_price.h"
#include "app/models/promotion.h"
#include "app/models/purchase.h"
#include "app/models/quote.h"
#include "app/models/rental.h"
#include "app/models/sale.h"
#include "app/models/supplier.h"
#include "app/models/tax.h"
#include "app/models/transfer.h"
#include "app/models/unidad_medida.h"
#include "app/models/warehouse.h"
#include "app/models/warehouse_stock.h"
#include "robustness_helpers.h"
#include "platform/core/shown_text.h"
#include "seed_helpers.h"
#include "tests/support/json_mutator.h"

using robustness::Reader;
using robustness::serverJson;
using robustness::ShownReader;
using robustness::seeds::kAdjustment;
using robustness::seeds::kCustomer;
using robustness::seeds::kProduct;
using robustness::seeds::kPurchase;
using robustness::seeds::kQuote;
using robustness::seeds::kSale;
using robustness::seeds::kTransfer;

namespace {

// The server form of a record read, copied and written again: the writers and copies run over
// whatever the reader let through.
template <class T> Reader recordReader(std::string name, std::vector<QByteArray> seeds)
{
    // The lambda captures nothing, since the record type is fixed by the template argument. The
    // fields of Reader that are not named here keep their defaults, among them the number of
    // documents that the suite reads later.
    return {std::move(name), std::move(seeds), [](const QByteArray &text) {
                const T record = T::fromJson(serverJson(text));
                // The copy is written rather than the original, so a copy that lost or shared
                // something wrongly has a chance to show while the server form is built.
                const T copy = record;
                json::dump(copy.toJson());
            }};
}

// This seed mixes forms on purpose within one valid document: amounts as text and as numbers, a
// telephone as a number, a null address, dates with and without a zone, and the words "nunca" and
// "quinientos" where a date and an amount belong. Keep such values when editing it, since they
// lead the reader into its tolerant branches even before anything is broken.
const QByteArray kRental = R"({"uid":"R1","folio":"REN-250301-AB2C","cliente_uid":"C1",
    "cliente_nombre":"Eva","cliente_telefono":5551234,"estado":"entregada",
    "inicio":"2025-03-01","fin":"2025-03-03T18:00:00Z","dias":2.9,"deposito":"500",
    "direccion_entrega":null,"notas":"frágil","entregada_en":"2025-03-01T10:00:00",
    "devuelta_en":"nunca",
    "detalles":[{"uid":"L1","tipo":"articulo","producto_uid":"P1","nombre":"Silla",
                 "cantidad":"10","precio_unitario":15.5,"importe":"310","cantidad_devuelta":0,
                 "cobrado":true,"venta_uid":"V1","costo_reposicion":"350.00"}],
    "total":"810","cobrado":310,"pendiente":"quinientos","atrasada":true,"dias_retraso":1,
    "sucursal_uid":"B1","subtotal":1,"creado_en":"x"})";

// Used in three places: alone as a seed, inside the checkout document of `recordReaders`, and as
// the seed for overlong texts. It has to remain one complete JSON object, because the checkout
// seed is made by joining text around it. One time carries a Z, one has no zone and the exit time
// is not a date at all.
const QByteArray kParkingTicket = R"({"uid":"T1","sucursal_uid":"B","placa":"ABC-123",
    "tarifa_uid":"F","tarifa_nombre":"Hora","tarifa_precio":"25","notas":null,
    "estado":"por_cobrar","entrada_en":"2025-03-01T16:00:00Z",
    "cobro_preparado_en":"2025-03-01T12:30:00","salida_en":"x","total_estimado":"75.50",
    "venta_uid":"V"})";

// Builds the table for the first suite. Records with a one-argument `fromJson` and a `toJson` go
// through `recordReader`; the others spell out their own lambda because they are read or written
// differently, or are only read. Each name becomes part of a test name, so it must be unique and
// hold only letters, digits and underscores.
std::vector<Reader> recordReaders()
{
    return {
        recordReader<Sale>("sale", {kSale}),
        recordReader<CreditDetails>(
            "credit_details", {R"({"enganche":"100","plazos_meses":"6","interes_porcentaje":2.5,
                                  "monthlyPayment":250,"fecha_vencimiento":"2024-11-01",
                                  "saldo_pendiente":16.5,"estado":"pendiente"})"}),
        recordReader<PaymentRecord>("payment_record",
                                    {R"({"metodo_pago":" credit-card ","monto":"80.5"})"}),
        recordReader<Product>("product", {kProduct}),
        {"product_presentation",
         {R"({"uid":"PR1","nombre":"Caja","clave_unidad":"XBX","nombre_unidad":"Caja",
             "simbolo_unidad":"cj","factor_conversion":"12","codigo_barras":"7501",
             "precio":"250.00","costo":180,"es_a_granel":false,"es_vendible":true,
             "es_comprable":true,"es_predeterminada":false,"es_activo":true,
             "priceListPrices":[{"priceListId":"menudeo","price":"250","applyAfterQuantity":1},
                                {"priceListId":"mayoreo","price":230.5,"applyAfterQuantity":"6"}]})"},
         [](const QByteArray &text) {
             // The product's uid is a separate argument, which is why the one-argument template
             // cannot serve here. "P1" is a fixed value and is never broken; only the JSON of the
             // presentation is.
             const ProductPresentation read =
                 ProductPresentation::fromJson(QStringLiteral("P1"), serverJson(text));
             // The temporary built from `read` exercises the copy constructor, as the named copy
             // does in the template.
             json::dump(ProductPresentation(read).toJson());
         }},
        recordReader<ProductPrice>("product_price", {R"({"priceListId":"menudeo","price":"250",
                                        "applyAfterQuantity":2})"}),
        recordReader<ProductLot>("product_lot",
                                 {R"({"almacen_uid":"A1","codigo_lote":"L1","cantidad":5,
                                      "costo_unitario":"10.5","recibido_en":"2025-01-02T09:00:00",
                                      "fecha_caducidad":"2026-01-02T00:00:00"})"}),
        recordReader<WarehouseStock>("warehouse_stock", {R"({"almacen_uid":"A1","cantidad":"4"})"}),
        recordReader<Promotion>(
            "promotion", {R"({"id":"promo-1","name":"2x1","type":"buyXPayY","isEnabled":false,
                             "repeatsYearly":true,"startDate":"2025-03-01T00:00:00Z",
                             "endDate":"2025-04-01T00:00:00Z","startTime":"08:00",
                             "endTime":"20:00","weekdays":["6",null,7.0],
                             "productIds":["p1","",5],"promotionalPrice":"12.5",
                             "percentOff":10,"buyQuantity":3.7,"payQuantity":"-1.9",
                             "giftProductId":"g1","giftQuantity":null,"giftDiscountPct":50})"}),
        recordReader<Branch>(
            "branch", {R"({"uid":"S1","nombre":"Centro","direccion":"Calle 5","es_activa":true,
                          "almacen_por_defecto_uid":"A1","ajuste_precio_pct":"10",
                          "redondeo_precio":"0.5","telefono":"555","ticket_business_name":"Mi",
                          "ticket_rfc":"XAXX010101000","ticket_slogan":"s",
                          "ticket_farewell":"Gracias","ticket_paper_width":"80mm",
                          "ticket_show_logo":true,"ticket_show_address":true,
                          "ticket_show_phone":false,"ticket_show_rfc":true,
                          "ticket_show_tax":true,"ticket_show_payment":false})"}),
        recordReader<Tax>("tax",
                          {R"({"uid":"IVA16","nombre":"IVA","porcentaje":"16","es_activo":true})"}),
        recordReader<PriceList>(
            "price_list",
            {R"({"uid":"menudeo","nombre":"Menudeo","moneda":"MXN","es_activa":true})"}),
        recordReader<Warehouse>("warehouse", {R"({"uid":"A1","nombre":"Principal",
                                                  "direccion":"Calle 5","sucursal_uid":"S1"})"}),
        recordReader<Supplier>("supplier", {R"({"uid":"SUP1","nombre":"Granos","contacto":"Luis",
                                    "telefono":"555","email":"l@g.mx","direccion":"Av 1",
                                    "notas":"n"})"}),
        recordReader<UnidadMedida>("unidad_medida",
                                   {R"({"uid":"U1","clave":"KGM","nombre":"Kilogramo",
                                        "simbolo":"kg","es_activo":true})"}),
        recordReader<Doctor>("doctor",
                             {R"({"uid":"D1","nombre":"Dra. Ruiz","cedula_profesional":"123",
                                  "especialidad":"General","telefono":"555","es_activo":true})"}),
        recordReader<Customer>("customer", {kCustomer}),
        recordReader<CustomerPayment>(
            "customer_payment", {R"({"uid":"AB1","cliente_uid":"C1","fecha":"2024-05-01T10:00:00Z",
                 "sucursal_uid":"S1","caja_uid":"R1","monto":"99.90","metodo_pago":"card",
                 "etiqueta_pago":"Visa","referencia":"V1","notes":"n","venta_uid":"V1"})"}),
        recordReader<CashRegister>("cash_register", {R"({"uid":"R1","nombre":"Caja 1",
                                                         "sucursal_uid":"S1","es_activa":true})"}),
        recordReader<CashCut>(
            "cash_cut", {R"({"uid":"C1","caja_uid":"R1","sucursal_uid":"B1","monto_inicial":150.5,
                            "monto_final":"480.25","efectivo_esperado":470,"total_ventas":320,
                            "diferencia":"10.25","abierto_en":"2025-03-01T16:00:00.000Z",
                            "cerrado_en":"2025-03-01T23:00:00Z","esta_abierto":false,
                            "status":"closed","abierto_por_uid":"U1","cerrado_por_uid":"U2",
                            "notas":"sin novedad"})"}),
        recordReader<CashMovement>(
            "cash_movement", {R"({"uid":"M1","sucursal_uid":"B1","caja_uid":"R1","corte_uid":"C1",
                 "creado_en":"2025-03-01T16:00:00Z","tipo":"salida","monto":"25.5",
                 "razon":"hielo","creado_por_usuario_uid":"U1"})"}),
        recordReader<Purchase>("purchase", {kPurchase}),
        recordReader<Transfer>("transfer", {kTransfer}),
        recordReader<InventoryAdjustment>("inventory_adjustment", {kAdjustment}),
        {"quote_api",
         {kQuote},
         [](const QByteArray &text) { json::dump(Quote::fromApiMap(serverJson(text)).toMap()); }},
        {"quote_stored",
         {json::dump(Quote::fromApiMap(serverJson(kQuote)).toMap()).toUtf8()},
         [](const QByteArray &text) {
             // The seed was made by reading the API form and writing the stored one, so it follows
             // the writer when that changes. This entry then goes the opposite way, from stored to
             // API form, and parses with the limits of stored values instead of those of the
             // server. With the entry above, both readers and both writers of a quote are run.
             json::dump(Quote::fromMap(json::parse(text, json::limits::storedValue)).toApiMap());
         }},
        {"rental",
         {kRental},
         [](const QByteArray &text) {
             // The rental itself is not written back; its lines are, in the form used for input. A
             // document whose `detalles` comes out empty therefore tests only the reader, while
             // the unbroken seed gives one line to write.
             const Rental rental = Rental::fromJson(serverJson(text));
             for (const RentalLine &line : rental.detalles)
                 json::dump(line.toInputJson());
         }},
        {"rental_counts",
         {R"({"hoy_salen":2,"hoy_regresan":1.9,"en_curso":null,"atrasadas":4,"reservadas":1})"},
         [](const QByteArray &text) { RentalCounts::fromJson(serverJson(text)); }},
        {"rental_charge",
         {R"({"renta":{"uid":"R1","total":"10"},"total":"x",
              "lineas":[{"presentacion_uid":"PR1","producto_uid":"P1","nombre":"Silla",
                         "cantidad":"2","precio_unitario":"15.5"},{}]})"},
         [](const QByteArray &text) { RentalCharge::fromJson(serverJson(text)); }},
        {"availability_item",
         {R"({"producto_uid":"P1","presentacion_uid":"PR1","nombre":"Silla","disponible":"7",
              "imagen":"https://img/s.png"})"},
         [](const QByteArray &text) { AvailabilityItem::fromJson(serverJson(text)); }},
        {"parking_ticket",
         {kParkingTicket},
         [](const QByteArray &text) { ParkingTicket::fromJson(serverJson(text)); }},
        {"parking_checkout",
         {"{\"ticket\":" + kParkingTicket +
          R"(,"lineas":[{"producto_uid":"P1","cantidad":2.9},{"producto_uid":"P2","cantidad":1}],
              "total":"x"})"},
         [](const QByteArray &text) { ParkingCheckout::fromJson(serverJson(text)); }},
    };
}

// Each entry of `recordReaders` becomes one test of this suite. The fixture holds no state of its
// own and serves only to set the time zone.
class RecordReaders : public ::testing::TestWithParam<Reader>
{
protected:
    static void SetUpTestSuite()
    {
        // The seeds mix times in UTC with times that have no zone, so a conversion to local time
        // would depend on the machine. With this zone, 2025-03-01T16:00:00Z is 10:00 local time
        // everywhere. The variable must be set before `tzset`, which is what makes the C library
        // take up the new value in a running process.
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
};

// Passes when the feeder reports no fault and both outcomes, read and refused, occur often enough
// to mean something. The two counts guard the test itself: a seed that its reader always refuses,
// or a reader that accepts everything, would otherwise pass without testing much.
TEST_P(RecordReaders, GiveARecordOrTheProjectsErrorForBrokenDocuments)
{
    const robustness::Outcome outcome = robustness::feed(GetParam());
    // ADD_FAILURE does not stop the test, so one run lists every fault the feeder returned and
    // still checks the counts below.
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    // The documents must reach the reader's own rules, not only the parser's.
    EXPECT_GT(outcome.read, GetParam().documents / 20);
    // The division is between whole numbers and the comparison is strict: for 1,000 documents the
    // bound is 50, so at least 51 have to be refused and, by the line above, at least 51 read. A
    // reader made more tolerant can fail here without any fault being reported.
    EXPECT_GT(outcome.refused, GetParam().documents / 20);
}

// The last argument names each test after its entry, so a failure reads as `sale` or `rental` and
// not as an index, and a single record can be chosen with a test filter.
INSTANTIATE_TEST_SUITE_P(Robustness, RecordReaders, ::testing::ValuesIn(recordReaders()),
                         [](const auto &info) { return info.param.name; });

// The texts of a record's server form, read again from what the reader made of it.
template <class T>
ShownReader shownRecord(std::string name, QByteArray seed, std::vector<std::string> notShown = {})
{
    // `notShown` is captured by value because the lambda is kept in the table and runs long after
    // this call has returned. Left empty, as for suppliers and warehouses, it excludes no key.
    return {std::move(name), std::move(seed), [notShown](const QByteArray &text) {
                // The texts are taken from the written form, so a text that `toJson` does not
                // write is not checked by this entry. Records whose texts would be missed that way
                // need a list of their own, as the rental has below.
                return robustness::textsOf(T::fromJson(serverJson(text)).toJson(), notShown);
            }};
}

// Collects by hand the texts of a rental and of its lines. A text field added to either has to be
// added here too, or an overlong value in it would go unnoticed.
QStringList rentalTexts(const Rental &r)
{
    // The customer's uid is optional; when absent it counts as an empty text, which is within any
    // bound on length.
    QStringList out = {r.uid,           r.folio,           r.clienteUid.value_or(QString()),
                       r.clienteNombre, r.clienteTelefono, r.direccionEntrega,
                       r.notas};
    // Adds five texts for each line, so a rental with two lines gives 7 + 10 = 17 in all and one
    // without lines gives just the first seven.
    for (const RentalLine &line : r.detalles)
        out << line.uid << line.productoUid << line.presentacionUid << line.nombre << line.ventaUid;
    return out;
}

// Builds the table for the overlong texts. Where an entry of the first table returns nothing, each
// one here returns the texts it found in the record, and those are what the length check can look
// at. Leaving a key out is a statement that no screen lays that text out, so add one to `codes`
// only when this holds.
std::vector<ShownReader> shownReaders()
{
    using robustness::seeds::kContract;
    // Codes the screens turn into their own words, and addresses of pictures, are not shown.
    const std::vector<std::string> codes = {
        "estado",          "tipo",         "metodo_pago", "imagen",        "image",
        "tipo_producto",   "clave_unidad", "moneda",      "receta_accion", "ticket_paper_width",
        "status",          "type",         "methodKey",   "origen",        "fecha",
        "vigencia",        "abierto_en",   "cerrado_en",  "creado_en",     "ultima_compra",
        "fecha_caducidad", "recibido_en",  "enviado_en",  "startDate",     "endDate",
        "startTime",       "endTime"};
    return {
        {"rental", kContract,
         [](const QByteArray &text) { return rentalTexts(Rental::fromJson(serverJson(text))); }},
        {"rental_charge",
         "{\"renta\":" + kContract +
             R"(,"total":"60","lineas":[{"presentacion_uid":"PR1","producto_uid":"P1",
                 "nombre":"Silla plegable","cantidad":"2","precio_unitario":"15.5"}]})",
         [](const QByteArray &text) {
             // Only the lines of the charge are collected. The rental nested under `renta` is
             // still read, and so can still cause a refusal, but its own texts are checked by the
             // `rental` entry above.
             QStringList out;
             for (const RentalChargeLine &line : RentalCharge::fromJson(serverJson(text)).lines)
                 out << line.presentationUid << line.productUid << line.name;
             return out;
         }},
        {"availability_item",
         R"({"producto_uid":"P1","presentacion_uid":"PR1","nombre":"Silla","categoria":"Sillas",
             "precio":"15","existencia":"10","disponible":"7","imagen":"https://img/s.png"})",
         [](const QByteArray &text) {
             // The picture's address is left out of the list, in line with `codes`, while the
             // category is included because it is a text like the name.
             const AvailabilityItem item = AvailabilityItem::fromJson(serverJson(text));
             return QStringList{item.productUid, item.presentationUid, item.name, item.category};
         }},
        {"quote_api", kQuote,
         [](const QByteArray &text) {
             // These keys are named here instead of using `codes`, because the stored form of a
             // quote has its own names, such as `createdAt` where server records have `creado_en`.
             return robustness::textsOf(Quote::fromApiMap(serverJson(text)).toMap(),
                                        {"cartSnapshot", "status", "createdAt", "validUntil"});
         }},
        {"quote_stored", json::dump(Quote::fromApiMap(serverJson(kQuote)).toMap()).toUtf8(),
         [](const QByteArray &text) {
             // Written with `toMap`, unlike the stored quote in `recordReaders`, which goes to the
             // API form. Keeping the stored form here lets both quote entries share the same
             // excluded keys.
             return robustness::textsOf(
                 Quote::fromMap(json::parse(text, json::limits::storedValue)).toMap(),
                 {"cartSnapshot", "status", "createdAt", "validUntil"});
         }},
        shownRecord<Customer>("customer", kCustomer, codes),
        shownRecord<Supplier>("supplier", R"({"uid":"SUP1","nombre":"Granos","contacto":"Luis",
                                  "telefono":"555","email":"l@g.mx","direccion":"Av 1",
                                  "notas":"n"})"),
        shownRecord<Transfer>("transfer", kTransfer, codes),
        shownRecord<InventoryAdjustment>("inventory_adjustment", kAdjustment, codes),
        shownRecord<Purchase>("purchase", kPurchase, codes),
        shownRecord<Sale>("sale", kSale, codes),
        shownRecord<Product>("product", kProduct, codes),
        shownRecord<Branch>("branch",
                            R"({"uid":"S1","nombre":"Centro","direccion":"Calle 5","telefono":"555",
                "almacen_por_defecto_uid":"A1","ticket_business_name":"Mi","ticket_rfc":"XAXX",
                "ticket_slogan":"s","ticket_farewell":"Gracias","ticket_paper_width":"80mm"})",
                            codes),
        shownRecord<Warehouse>("warehouse", R"({"uid":"A1","nombre":"Principal",
                                                "direccion":"Calle 5","sucursal_uid":"S1"})"),
        shownRecord<CashRegister>("cash_register",
                                  R"({"uid":"R1","nombre":"Caja 1","sucursal_uid":"S1"})"),
        shownRecord<CashCut>("cash_cut",
                             R"({"uid":"C1","caja_uid":"R1","sucursal_uid":"B1",
                                 "abierto_en":"2025-03-01T16:00:00.000Z","abierto_por_uid":"U1",
                                 "cerrado_por_uid":"U2","notas":"sin novedad"})",
                             codes),
        shownRecord<CashMovement>("cash_movement",
                                  R"({"uid":"M1","sucursal_uid":"B1","caja_uid":"R1",
                                      "corte_uid":"C1","creado_en":"2025-03-01T16:00:00Z",
                                      "tipo":"salida","monto":"25.5","razon":"hielo",
                                      "creado_por_usuario_uid":"U1"})",
                                  codes),
        shownRecord<CustomerPayment>(
            "customer_payment",
            R"({"uid":"AB1","cliente_uid":"C1","fecha":"2024-05-01T10:00:00Z","sucursal_uid":"S1",
                "caja_uid":"R1","monto":"99.90","metodo_pago":"card","etiqueta_pago":"Visa",
                "referencia":"V1","notes":"n","venta_uid":"V1"})",
            codes),
        shownRecord<Doctor>("doctor", R"({"uid":"D1","nombre":"Dra. Ruiz",
                                          "cedula_profesional":"123","especialidad":"General",
                                          "telefono":"555"})"),
        shownRecord<Tax>("tax", R"({"uid":"IVA16","nombre":"IVA","porcentaje":"16"})"),
        shownRecord<PriceList>("price_list", R"({"uid":"menudeo","nombre":"Menudeo",
                                                 "moneda":"MXN"})",
                               codes),
        shownRecord<UnidadMedida>("unidad_medida",
                                  R"({"uid":"U1","clave":"KGM","nombre":"Kilogramo",
                                      "simbolo":"kg"})",
                                  {"clave"}),
        shownRecord<Promotion>("promotion",
                               R"({"id":"promo-1","name":"2x1","type":"buyXPayY",
                                   "giftProductId":"g1","productIds":["p1"]})",
                               codes),
        {"product_presentation",
         R"({"uid":"PR1","nombre":"Caja","clave_unidad":"XBX","nombre_unidad":"Caja",
             "simbolo_unidad":"cj","factor_conversion":"12","codigo_barras":"7501",
             "precio":"250.00","costo":180})",
         [codes](const QByteArray &text) {
             // `codes` is a local of the enclosing function, so the lambda holds its own copy; a
             // reference would dangle once the table has been returned.
             return robustness::textsOf(
                 ProductPresentation::fromJson(QStringLiteral("P1"), serverJson(text)).toJson(),
                 codes);
         }},
        {"parking_ticket", kParkingTicket,
         [](const QByteArray &text) {
             // Takes the fields straight from the ticket, with no written form in between.
             // `estado` and the times are not in the list, so a new text field must be added by
             // hand to be checked.
             const ParkingTicket t = ParkingTicket::fromJson(serverJson(text));
             return QStringList{t.uid, t.placa, t.tarifaNombre, t.notas, t.ventaUid};
         }},
    };
}

// Each entry of `shownReaders` becomes one test of this suite, separate from the suite for broken
// documents so that either can be run alone.
class LongTexts : public ::testing::TestWithParam<ShownReader>
{
protected:
    static void SetUpTestSuite()
    {
        // Repeated from the other suite because each suite's setup runs only when that suite does:
        // with a filter that picks only these tests, the zone would otherwise be the machine's
        // own.
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
};

// Each text and number of a record, in turn, 200,000 characters long: every text the record
// hands to the screens is cut where it is read, or the record is refused (an identifier, a
// number), within the bound of what a screen lays out.
TEST_P(LongTexts, AreCutOrRefusedWhereTheRecordIsRead)
{
    // The whole check lives in the shared helper, which receives the seed and the function that
    // collects the texts. What this suite decides is therefore in the table: which records are
    // covered and which of their texts count.
    robustness::expectCutOrRefused(GetParam());
}

// The names may repeat those of the first suite, such as `rental`, because the suite's name is
// part of the full test name; within this table they must be unique.
INSTANTIATE_TEST_SUITE_P(Robustness, LongTexts, ::testing::ValuesIn(shownReaders()),
                         [](const auto &info) { return info.param.name; });

// The documents of the report: nested a few hundred thousand levels in a record field, or as
// the whole document, refused by the parser before anything recursive runs.
TEST(DeepDocuments, AreRefusedWithTheProjectsErrorNotACrash)
{
    // The flag chooses between nested objects and nested arrays. Both are tried because a parser
    // can handle the two in separate branches, and a limit on depth has to hold in each.
    const QByteArray deepObject = JsonMutator::nested(300000, "1", true);
    const QByteArray deepArray = JsonMutator::nested(300000, "1", false);
    // Begins as an ordinary customer, so the depth appears only after two good fields, at a key
    // whose value is normally an amount. The limit must therefore count levels while parsing and
    // cannot be decided from the first characters.
    const QByteArray inField = R"({"uid":"C1","nombre":"Ana","limite_credito":)" + deepObject + "}";
    // Only JsonTypeError passes: another exception type, or a record returned without error, fails
    // the test, and a stack overflow would end the whole test process. The two bare documents go
    // through the customer's reader as well, though any reader would do, since the refusal is
    // expected before a field is looked at.
    for (const QByteArray &text : {inField, deepObject, deepArray})
        EXPECT_THROW(Customer::fromJson(serverJson(text)), JsonTypeError);
}

} // namespace
