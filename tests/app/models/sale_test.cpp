/*
 * Checks a sale on three routes: read from server JSON, written to server JSON, and kept in the
 * local store. Builders feed the tests: a minimal server sale over which single keys are merged,
 * and a full sample sale that tests alter before writing it. The JSON form rounds money to two
 * decimals, carries line tax as a line total and leaves some line fields out, so a JSON round trip
 * compares the written forms; the store round trip compares whole sales. Credit terms and payment
 * parts are also checked alone, and the store tests add schema ids, defaults and queries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/sale_schema.h"
#include "operation_records_helpers.h"
#include "platform/core/clock.h"
#include "model_test_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// A minimal server sale with one line; `extra` keys are merged over it.
Json serverSale(const Json &extra = Json::object())
{
    // Holds the keys a sale cannot be read without; the malformed cases remove each of these four
    // in turn and expect a throw.
    Json sale = parse(R"({"uid":"V1","fecha":"2024-05-01T10:00:00Z","sucursal_uid":"S1",
                          "detalles":[{"producto_uid":"P1","cantidad":1}]})");
    // A merged key is replaced whole, so an extra "detalles" takes the place of the default line
    // instead of adding to it. Merging cannot remove a key.
    for (const auto &item : extra.items())
        sale[item.key()] = item.value();
    return sale;
}

Json serverLine(const char *text)
{
    return serverSale(Json{{"detalles", Json::array({parse(text)})}});
}

// Reads a line through the whole sale, as lines arrive in practice; at(0) throws if the reader
// dropped the line, rather than indexing past the end.
CartItem firstLine(const char *lineJson)
{
    return Sale::fromJson(serverLine(lineJson)).items.at(0);
}

// The figures agree with each other, which later checks rely on: 2 × 50 = 100 and 2 × 8 = 16 give
// 116, the payments are 60 + 56, and 120 received less 4 change is 116 again. Lots count base
// units, so 15 + 5 = 20 matches 2 presentations of 10.
Sale sampleSale()
{
    Sale sale;
    sale.uid = u"1700000000000"_s;
    sale.date = DateTime::local(2024, 5, 1, 10, 30, 15, 250);
    CartItem line;
    line.productId = u"P1"_s;
    line.presentationId = u"PR1"_s;
    line.productName = u"Paracetamol"_s;
    line.productPrice = 50;
    line.taxAmount = 8;
    line.quantity = 2;
    line.factorConversion = 10;
    line.prescriptionRequired = true;
    line.doctorId = u"D1"_s;
    line.doctorName = u"Dra. Ruiz"_s;
    line.prescriptionNumber = u"R-77"_s;
    line.lotAllocations = {{.warehouseId = u"A1"_s, .lotCode = u"L1"_s, .quantity = 15},
                           {.warehouseId = u"A1"_s, .lotCode = u"L2"_s, .quantity = 5}};
    // The gift is given no tax and no presentation, so the written form also shows what unset line
    // fields turn into.
    CartItem gift;
    gift.productId = u"P2"_s;
    gift.productName = u"Dulce (Regalo)"_s;
    gift.productPrice = 0;
    gift.isPromoGift = true;
    gift.promotionId = u"PROMO"_s;
    sale.items = {line, gift};
    sale.subtotal = 100;
    sale.tax = 16;
    sale.total = 116;
    sale.paymentMethod = PaymentMethod::card;
    sale.customerId = u"C1"_s;
    sale.branchId = u"S1"_s;
    sale.registerId = u"CAJA1"_s;
    sale.serialNumber = 42;
    sale.folio = u"S1-0042"_s;
    sale.paymentLabel = u"Mixto"_s;
    sale.amountReceived = 120;
    sale.change = 4;
    sale.splitPayments = std::vector<PaymentRecord>{{u"efectivo"_s, 60}, {u"tarjeta_credito"_s, 56}};
    sale.syncStatus = u"pendiente"_s;
    sale.recetaAccion = u"retenida"_s;
    return sale;
}

} // namespace

TEST(SaleJson, ReadsTheServerForm)
{
    const Sale sale = Sale::fromJson(parse(R"({
        "uid":"V9","fecha":"2024-05-01T16:00:00.123Z","detalles":[],
        "subtotal":"100.50","impuesto":16,"total":"116.5","metodo_pago":"tarjeta",
        "sucursal_uid":"S1","caja_uid":"C1","numero_serie":7,"folio":"F-7",
        "cliente_uid":"CL","renta_uid":"","pedido_en_linea_uid":"PED","corte_uid":"CO",
        "etiqueta_pago":"Tarjeta","monto_recibido":"120","cambio":"3.5","estado":"devuelta",
        "pagos":[{"metodo_pago":" cash ","monto":"50.00"}],
        "credito":{"enganche":100,"plazos_meses":6},
        "motivo_cancelacion":"x","receta_accion":"sellada"})"));
    // The reader does not choose a local id; the store assigns one when the sale is saved.
    EXPECT_EQ(sale.id, store::kAutoIncrement);
    EXPECT_EQ(sale.uid, u"V9"_s);
    EXPECT_TRUE(sale.date.isAtSameMomentAs(DateTime::utc(2024, 5, 1, 16, 0, 0, 123)));
    EXPECT_TRUE(sale.items.empty());
    // Money is accepted as text or as a number in the same document; the tax beside it is the
    // plain number 16.
    EXPECT_DOUBLE_EQ(sale.subtotal, 100.5);
    EXPECT_DOUBLE_EQ(sale.tax, 16);
    EXPECT_DOUBLE_EQ(sale.total, 116.5);
    EXPECT_EQ(sale.paymentMethod, PaymentMethod::card);
    EXPECT_EQ(sale.registerId, u"C1"_s);
    EXPECT_EQ(sale.serialNumber, 7);
    EXPECT_EQ(sale.folio, u"F-7"_s);
    EXPECT_EQ(sale.customerId, u"CL"_s);
    EXPECT_EQ(sale.rentaUid, u""_s);  // the writer's "" for null reads back as ""
    EXPECT_EQ(sale.pedidoEnLineaUid, u"PED"_s);
    EXPECT_EQ(sale.corteUid, u"CO"_s);
    EXPECT_EQ(sale.paymentLabel, u"Tarjeta"_s);
    EXPECT_DOUBLE_EQ(sale.amountReceived, 120);
    EXPECT_DOUBLE_EQ(sale.change, 3.5);
    EXPECT_EQ(sale.status, TransactionStatus::returned);
    ASSERT_TRUE(sale.splitPayments);
    // The payment word is trimmed and mapped to the key used in the app, so " cash " becomes
    // efectivo.
    EXPECT_EQ(*sale.splitPayments, (std::vector<PaymentRecord>{{u"efectivo"_s, 50}}));
    ASSERT_TRUE(sale.creditDetails);
    EXPECT_EQ(sale.creditDetails->months, 6);
    // Credit terms sent without a state are taken as pending when read from JSON; the store
    // applies no such default.
    EXPECT_EQ(sale.creditDetails->estado, u"pendiente"_s);
    EXPECT_EQ(sale.motivoCancelacion, u"x"_s);
    EXPECT_EQ(sale.recetaAccion, u"sellada"_s);
    // A sale that comes from the server needs no sending, so it is marked as synced whatever the
    // document holds.
    EXPECT_EQ(sale.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(sale.lastSyncError, std::nullopt);
}

TEST(SaleJson, DefaultsOfAMinimalSale)
{
    // A sale without a register gets the SIN_CAJA marker rather than an empty text, and the writer
    // turns that marker back into null. Missing links such as customer and rental stay unset,
    // while missing texts such as the folio become empty.
    const Sale sale = Sale::fromJson(serverSale());
    EXPECT_EQ(sale.registerId, u"SIN_CAJA"_s);
    EXPECT_EQ(sale.paymentMethod, PaymentMethod::cash);
    EXPECT_EQ(sale.status, TransactionStatus::active);
    EXPECT_EQ(sale.serialNumber, 0);
    EXPECT_EQ(sale.folio, QString());
    EXPECT_EQ(sale.subtotal, 0);
    EXPECT_EQ(sale.total, 0);
    EXPECT_EQ(sale.splitPayments, std::nullopt);
    EXPECT_EQ(sale.creditDetails, std::nullopt);
    EXPECT_EQ(sale.customerId, std::nullopt);
    EXPECT_EQ(sale.rentaUid, std::nullopt);
    EXPECT_EQ(sale.recetaAccion, QString());
    // Unparseable amounts count as absent.
    EXPECT_EQ(Sale::fromJson(serverSale({{"total", "mucho"}, {"subtotal", "NaN"}})).total, 0);
    // English aliases.
    const Sale english = Sale::fromJson(parse(
        R"({"id":"V2","date":"2024-05-01T10:00:00","items":[],"branchId":"S2","registerId":"R2",
            "serialNumber":3,"tax":"1.5","splitPayments":[{"methodKey":"card","amount":5}]})"));
    EXPECT_EQ(english.uid, u"V2"_s);
    EXPECT_EQ(english.branchId, u"S2"_s);
    EXPECT_EQ(english.registerId, u"R2"_s);
    EXPECT_DOUBLE_EQ(english.tax, 1.5);
    EXPECT_EQ(english.splitPayments->at(0).methodKey, u"tarjeta"_s);
}

TEST(SaleJson, PaymentMethodAndStatusWords)
{
    // The Spanish key is looked at first, and the English one is used when the first holds no
    // known word: tarjeta_credito with "card" gives card, but efectivo with "card" stays cash.
    // Words are case-sensitive, and a value that matches nothing, even a number, falls to cash.
    const struct
    {
        Json fields;
        PaymentMethod method;
    } methods[] = {
        {{{"metodo_pago", "tarjeta"}}, PaymentMethod::card},
        {{{"metodo_pago", "card"}}, PaymentMethod::card},
        {{{"metodo_pago", "transferencia"}}, PaymentMethod::transfer},
        {{{"metodo_pago", "tarjeta_credito"}}, PaymentMethod::cash},
        {{{"metodo_pago", "tarjeta_credito"}, {"paymentMethod", "card"}}, PaymentMethod::card},
        {{{"paymentMethod", "transfer"}}, PaymentMethod::transfer},
        {{{"metodo_pago", "efectivo"}, {"paymentMethod", "card"}}, PaymentMethod::cash},
        {{{"metodo_pago", "Tarjeta"}}, PaymentMethod::cash},
        {{{"metodo_pago", 1}}, PaymentMethod::cash},
    };
    for (const auto &c : methods)
        EXPECT_EQ(Sale::fromJson(serverSale(c.fields)).paymentMethod, c.method) << c.fields.dump();

    // Status follows the same two-key rule: an unknown "estado" lets "status" decide, and without
    // a match the sale is active. CANCELADA in capitals is therefore not a cancellation.
    const struct
    {
        Json fields;
        TransactionStatus status;
    } statuses[] = {
        {{{"estado", "cancelada"}}, TransactionStatus::cancelled},
        {{{"estado", "CANCELADA"}}, TransactionStatus::active},
        {{{"estado", "cancelled"}}, TransactionStatus::cancelled},
        {{{"estado", "devuelta"}}, TransactionStatus::returned},
        {{{"status", "returned"}}, TransactionStatus::returned},
        {{{"estado", "otra"}, {"status", "cancelled"}}, TransactionStatus::cancelled},
        {Json::object(), TransactionStatus::active},
    };
    for (const auto &c : statuses)
        EXPECT_EQ(Sale::fromJson(serverSale(c.fields)).status, c.status) << c.fields.dump();
}

TEST(SaleJson, ServerLinesBackToPerUnitValues)
{
    // The server sends tax and base units for the whole line while the cart holds them per unit,
    // so both are divided by the quantity: 3.20 / 2 = 1.6 tax and 24 / 2 = 12 base units per
    // presentation.
    const CartItem line = firstLine(R"({"producto_uid":"P","presentacion_uid":"PR",
        "nombre_producto":"Caja","precio_unitario":"12.50","cantidad":2,"monto_impuesto":"3.20",
        "cantidad_base_convertida":24,"es_regalo_promo":true,"id_promocion":"PROMO",
        "image":"img.png","sourceProductId":"SRC","prescriptionRequired":true,
        "doctorId":"D","doctorName":"Dr","prescriptionNumber":"R1",
        "asignaciones_lote":[{"almacen_uid":"A","codigo_lote":"L","cantidad":"24"}]})");
    EXPECT_EQ(line.productId, u"P"_s);
    EXPECT_EQ(line.presentationId, u"PR"_s);
    EXPECT_EQ(line.productName, u"Caja"_s);
    EXPECT_EQ(line.productPrice, 12.5);
    EXPECT_DOUBLE_EQ(line.taxAmount.value(), 1.6);
    EXPECT_EQ(line.quantity, 2);
    EXPECT_EQ(line.factorConversion, 12);
    EXPECT_TRUE(line.isPromoGift);
    EXPECT_EQ(line.promotionId, u"PROMO"_s);
    EXPECT_EQ(line.productImage, u"img.png"_s);
    EXPECT_EQ(line.sourceProductId, u"SRC"_s);
    EXPECT_TRUE(line.prescriptionRequired);
    EXPECT_EQ(line.prescriptionNumber, u"R1"_s);
    EXPECT_EQ(line.unitSymbol, std::nullopt);
    ASSERT_EQ(line.lotAllocations.size(), 1u);
    EXPECT_EQ(line.lotAllocations[0],
              (CartItemLotAllocation{.warehouseId = u"A"_s, .lotCode = u"L"_s, .quantity = 24}));

    // A missing tax stays unset, but one that is present and unreadable counts as 0. The device
    // keys are already per unit and are not divided: "1.5" stays 1.5. When both are given the
    // server key wins, so 4 / 2 = 2 is kept and the 9 is ignored.
    const struct
    {
        const char *json;
        std::optional<double> tax;
        double factor;
    } cases[] = {
        {R"({"cantidad":2})", std::nullopt, 1},
        {R"({"cantidad":2,"taxAmount":"1.5","factorConversion":"6"})", 1.5, 6},
        {R"({"quantity":"4","monto_impuesto":"x","cantidad_base_convertida":"y"})", 0, 0},
        {R"({"cantidad":2,"monto_impuesto":4,"taxAmount":9})", 2, 1},
    };
    for (const auto &c : cases) {
        const CartItem item = firstLine(c.json);
        EXPECT_EQ(item.taxAmount, c.tax) << c.json;
        EXPECT_EQ(item.factorConversion, c.factor) << c.json;
    }
}

// A line of quantity 0 has no meaningful per-unit tax or factor; it must not become
// infinite or NaN (which would poison every total built on it).
TEST(SaleJson, ZeroQuantityLineGivesFiniteValues)
{
    // With nothing to divide by, the tax is 0 and the converted base quantity is ignored; the
    // factor then comes from "factorConversion" when it is given, and is 1 otherwise.
    const struct
    {
        const char *json;
        double tax;
        double factor;
    } cases[] = {
        {R"({"cantidad":0,"monto_impuesto":"5.00","cantidad_base_convertida":12})", 0, 1},
        {R"({"cantidad":"0.0","monto_impuesto":0,"cantidad_base_convertida":0})", 0, 1},
        {R"({"cantidad":0,"monto_impuesto":0,"cantidad_base_convertida":12,"factorConversion":"12"})", 0, 12},
        {R"({"cantidad":0,"monto_impuesto":3,"factorConversion":6})", 0, 6},
    };
    for (const auto &c : cases) {
        const CartItem line = firstLine(c.json);
        // Fatal on purpose: the next lines dereference the optional tax, which must hold a value.
        ASSERT_TRUE(line.taxAmount) << c.json;
        EXPECT_TRUE(std::isfinite(*line.taxAmount)) << c.json;
        EXPECT_EQ(*line.taxAmount, c.tax) << c.json;
        EXPECT_TRUE(std::isfinite(line.factorConversion)) << c.json;
        EXPECT_EQ(line.factorConversion, c.factor) << c.json;
        EXPECT_EQ(line.quantity, 0) << c.json;
    }
}

TEST(SaleJson, MalformedSalesFailToRead)
{
    // Optional money that cannot be read becomes a default, but an error in identity, date,
    // branch, line quantity or structure rejects the whole sale. Serial numbers are strict too:
    // neither 1.5 nor the text "7" is accepted. The missing-key cases use lambdas called on the
    // spot, since a key has to be erased from a copy.
    const struct
    {
        const char *what;
        Json json;
    } cases[] = {
        {"no uid", [] { Json j = serverSale(); j.erase("uid"); return j; }()},
        {"numeric uid", serverSale({{"uid", 5}})},
        {"no date", [] { Json j = serverSale(); j.erase("fecha"); return j; }()},
        {"bad date", serverSale({{"fecha", "ayer"}})},
        {"no lines", [] { Json j = serverSale(); j.erase("detalles"); return j; }()},
        {"no branch", [] { Json j = serverSale(); j.erase("sucursal_uid"); return j; }()},
        {"line without quantity", serverLine(R"({"producto_uid":"P"})")},
        {"line quantity not a number", serverLine(R"({"cantidad":"dos"})")},
        {"line quantity not finite", serverLine(R"({"cantidad":"Infinity"})")},
        {"line not an object", serverSale({{"detalles", Json::array({"P1"})}})},
        {"gift flag not boolean", serverLine(R"({"cantidad":1,"es_regalo_promo":"si"})")},
        {"serial not an integer", serverSale({{"numero_serie", 1.5}})},
        {"serial as text", serverSale({{"numero_serie", "7"}})},
        {"folio not text", serverSale({{"folio", 7}})},
        {"part not an object", serverSale({{"pagos", Json::array({1})}})},
        {"parts not a list", serverSale({{"pagos", Json::object()}})},
        {"credit not an object", serverSale({{"credito", "6 meses"}})},
        {"credit due date bad", serverSale({{"credito", {{"fecha_vencimiento", "x"}}}})},
    };
    // Accepts any exception because the cases fail in different readers; only the refusal matters,
    // not its type.
    for (const auto &c : cases)
        EXPECT_ANY_THROW(Sale::fromJson(c.json)) << c.what;
}

// The sale of a parking exit names its ticket after the 27 keys, and reads it back.
TEST(SaleJson, AParkingExitsSaleNamesItsTicket)
{
    Sale sale = sampleSale();
    // An ordinary sale leaves the key out altogether instead of writing an empty value, which
    // keeps its form at 27 keys.
    EXPECT_FALSE(sale.toJson().contains("estacionamiento_uid"));
    sale.estacionamientoUid = u"ticket-9"_s;
    const Json form = sale.toJson();
    EXPECT_EQ(keysOf(form).size(), 28);
    EXPECT_EQ(keysOf(form).last(), u"estacionamiento_uid"_s);
    EXPECT_EQ(form["estacionamiento_uid"], "ticket-9");
    EXPECT_EQ(Sale::fromJson(form).estacionamientoUid, std::optional<QString>(u"ticket-9"_s));
}

TEST(SaleJson, WritesTheServerForm)
{
    // The sample date is local and the written one is UTC, so the zone must be set before the sale
    // is built for the expected text to hold.
    opstest::useMexicoCityTime();
    const Json form = sampleSale().toJson();
    // Both the set of keys and their order are part of the written form, so a key that is added or
    // moved fails here even when its value is right.
    EXPECT_EQ(keysOf(form),
              (QStringList{u"uid"_s, u"fecha"_s, u"detalles"_s, u"subtotal"_s, u"impuesto"_s,
                           u"descuento_monto"_s, u"total"_s, u"metodo_pago"_s, u"sucursal_uid"_s,
                           u"caja_uid"_s, u"numero_serie"_s, u"folio"_s, u"cliente_uid"_s,
                           u"medico_uid"_s, u"medico_nombre"_s, u"folio_receta"_s,
                           u"receta_accion"_s, u"renta_uid"_s, u"pedido_en_linea_uid"_s,
                           u"corte_uid"_s, u"etiqueta_pago"_s, u"monto_recibido"_s, u"cambio"_s,
                           u"estado"_s, u"motivo_cancelacion"_s, u"pagos"_s, u"credito"_s}));
    EXPECT_EQ(form["fecha"], "2024-05-01T16:30:15.250Z") << "local 10:30 in Mexico City";
    EXPECT_EQ(form["subtotal"], "100.00");
    EXPECT_EQ(form["impuesto"], "16.00");
    EXPECT_EQ(form["descuento_monto"], "0.00");
    EXPECT_EQ(form["total"], "116.00");
    EXPECT_EQ(form["metodo_pago"], "card");
    EXPECT_EQ(form["caja_uid"], "CAJA1");
    EXPECT_EQ(form["numero_serie"], 42);
    // The prescription belongs to the sale in this form: these three values are taken from its
    // first line, and the line's own keys below do not repeat them.
    EXPECT_EQ(form["medico_uid"], "D1");
    EXPECT_EQ(form["medico_nombre"], "Dra. Ruiz");
    EXPECT_EQ(form["folio_receta"], "R-77");
    // Unset links are written as an empty text and not as null. The reader then returns an empty
    // text, so a sale that went through JSON can hold "" where the original held nothing.
    EXPECT_EQ(form["renta_uid"], "");
    EXPECT_EQ(form["corte_uid"], "");
    EXPECT_EQ(form["motivo_cancelacion"], "");
    EXPECT_EQ(form["estado"], "activa");
    EXPECT_EQ(form["monto_recibido"], "120.00");
    EXPECT_EQ(form["cambio"], "4.00");
    EXPECT_TRUE(form["credito"].is_null());

    const Json &line = form["detalles"][0];
    // The conversion factor and the prescription fields have no key on the line, so a sale read
    // back from this form does not recover them from its lines.
    EXPECT_EQ(keysOf(line),
              (QStringList{u"producto_uid"_s, u"presentacion_uid"_s, u"nombre_producto"_s,
                           u"precio_unitario"_s, u"cantidad"_s, u"monto_impuesto"_s,
                           u"es_regalo_promo"_s, u"id_promocion"_s, u"asignaciones_lote"_s}));
    EXPECT_EQ(line["precio_unitario"], "50.00");
    // Unlike money, quantities are written as JSON numbers, and a whole one keeps its decimal
    // point: 2.0 rather than 2.
    EXPECT_EQ(json::dump(line["cantidad"]), u"2.0"_s);
    // The per-unit tax is multiplied by the quantity, 8 × 2 = 16, the reverse of the division made
    // on reading.
    EXPECT_EQ(line["monto_impuesto"], "16.00");
    EXPECT_EQ(json::dump(line["asignaciones_lote"][1]),
              uR"({"almacen_uid":"A1","codigo_lote":"L2","cantidad":5.0})"_s);
    const Json &gift = form["detalles"][1];
    // A missing presentation is null on a line, unlike the empty texts used for the sale's own
    // links.
    EXPECT_TRUE(gift["presentacion_uid"].is_null());
    EXPECT_EQ(gift["es_regalo_promo"], true);
    EXPECT_EQ(gift["monto_impuesto"], "0.00");
}

TEST(SaleJson, PaymentPartUidsAreStable)
{
    // The uid is worked out from the sale uid and the zero-based place of the part, so the literal
    // fixes the derivation itself: any change to it would give new uids to parts that were already
    // written.
    EXPECT_EQ(Sale::paymentPartUid(u"1700000000000"_s, 1), u"ca7f39143e21d632883ff42952a1c0ef"_s);
    const Json parts = sampleSale().toJson()["pagos"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1]["uid"], "ca7f39143e21d632883ff42952a1c0ef");
    EXPECT_EQ(parts[0]["uid"].get<std::string>().size(), 32u);
    EXPECT_NE(parts[0]["uid"], parts[1]["uid"]);
    EXPECT_EQ(keysOf(parts[1]), (QStringList{u"uid"_s, u"metodo_pago"_s, u"monto"_s}));
    EXPECT_EQ(parts[1]["metodo_pago"], "tarjeta_credito");
    EXPECT_EQ(parts[1]["monto"], "56.00");
    // Two samples built separately must give equal JSON, which a random or time-based part uid
    // would break.
    EXPECT_EQ(sampleSale().toJson(), sampleSale().toJson());

    Sale sale = sampleSale();
    // A part with no amount writes null instead of "0.00", and a sale that was not split writes
    // null for the whole list.
    sale.splitPayments = std::vector<PaymentRecord>{{u"efectivo"_s, std::nullopt}};
    EXPECT_TRUE(sale.toJson()["pagos"][0]["monto"].is_null());
    sale.splitPayments = std::nullopt;
    EXPECT_TRUE(sale.toJson()["pagos"].is_null());
}

TEST(SaleJson, RegisterDiscountAndRounding)
{
    Sale sale = sampleSale();
    sale.registerId = u"SIN_CAJA"_s;
    const Json form = sale.toJson();
    // SIN_CAJA is a local marker for no register, so it goes out as null and is restored when the
    // form is read.
    EXPECT_TRUE(form["caja_uid"].is_null());
    EXPECT_EQ(Sale::fromJson(form).registerId, u"SIN_CAJA"_s);

    // The discount is subtotal plus tax less the total, never below zero: 100 + 16 - 90 = 26,
    // while a total of 120 gives 0 and not -4. With the flag set the tax is left out of the sum:
    // 100 - 90 = 10, and for a total of 110 the negative difference becomes 0. The written field
    // uses the first form.
    const struct
    {
        double subtotal, tax, total;
        const char *discountText;
        double withoutTaxFlag, withTaxFlag;
    } cases[] = {
        {100, 16, 110, "6.00", 6, 0},
        {100, 16, 120, "0.00", 0, 0},
        {100, 16, 90, "26.00", 26, 10},
    };
    for (const auto &c : cases) {
        sale.subtotal = c.subtotal;
        sale.tax = c.tax;
        sale.total = c.total;
        EXPECT_EQ(sale.toJson()["descuento_monto"], c.discountText) << c.total;
        EXPECT_DOUBLE_EQ(sale.discountAmount(false), c.withoutTaxFlag) << c.total;
        EXPECT_DOUBLE_EQ(sale.discountAmount(true), c.withTaxFlag) << c.total;
    }
    // Rounding carries over into the whole part: 99.999 is written as 100.00, not cut to 99.99.
    sale.total = 99.999;
    EXPECT_EQ(sale.toJson()["total"], "100.00");
}

TEST(SaleJson, PrescriptionFieldsComeFromTheFirstNonGiftPrescriptionLine)
{
    Sale sale = sampleSale();
    // Placed first with a prescription of its own, so the test fails if the search does not skip
    // gifts.
    CartItem giftWithPrescription = sale.items[0];
    giftWithPrescription.isPromoGift = true;
    giftWithPrescription.doctorId = u"GIFT"_s;
    CartItem second = sale.items[0];
    second.doctorId = u"D2"_s;
    // The doctor's name is removed to show that the fields come from one line together: the name
    // is written empty instead of being borrowed from the third line.
    second.doctorName = std::nullopt;
    // The braces copy the old first line before the assignment replaces the vector, so reading
    // sale.items[0] here still gives the original line.
    sale.items = {giftWithPrescription, second, sale.items[0]};
    const Json form = sale.toJson();
    EXPECT_EQ(form["medico_uid"], "D2");
    EXPECT_EQ(form["medico_nombre"], "");

    // With no line to take a prescription from, the fields are still written, as empty texts.
    sale.items = {};
    EXPECT_EQ(sale.toJson()["folio_receta"], "");
}

TEST(SaleJson, WrittenFormReadsBackToTheSameForm)
{
    Sale sale = sampleSale();
    // The server form carries the prescription on the sale, not on its lines.
    sale.items[0].prescriptionRequired = false;
    // The outstanding balance is left unset on purpose. The writer fills it with 3 × 32 = 96, the
    // reader then finds 96 in the form, and the second writing repeats it, so both forms agree.
    sale.creditDetails = CreditDetails{.downPayment = 20,
                                       .months = 3,
                                       .interestRate = 5,
                                       .monthlyPayment = 32,
                                       .dueDate = DateTime::local(2024, 8, 1),
                                       .saldoPendiente = std::nullopt,
                                       .estado = u"pendiente"_s};
    const Json sent = sale.toJson();
    const Sale read = Sale::fromJson(sent);
    // Compares the forms and not the sales, because the sale read back has lost the conversion
    // factor and holds empty texts for unset links.
    EXPECT_EQ(read.toJson(), sent);
    EXPECT_EQ(read.uid, sale.uid);
    // The written date is in UTC and the sample's is local, so the two are compared as moments.
    EXPECT_TRUE(read.date.isAtSameMomentAs(sale.date));
    EXPECT_EQ(read.splitPayments, sale.splitPayments);
    EXPECT_EQ(read.items[0].lotAllocations, sale.items[0].lotAllocations);
    // The tax makes the full trip: 8 per unit is written as 16 for the line and divided by 2
    // again.
    EXPECT_DOUBLE_EQ(read.items[0].taxAmount.value(), 8);
    EXPECT_EQ(read.creditDetails->dueDate, DateTime::local(2024, 8, 1));
}

// A cancelled sale tells when it was cancelled (the turns count its refund by it), a rental's
// deposit line says it is one; other sales and lines keep their form.
TEST(SaleJson, ACancellationSaysWhenAndADepositLineSaysSo)
{
    Sale sale = sampleSale();
    // Written before any change, this copy shows that both keys are absent, not null or false, on
    // a sale that does not need them.
    const Json plain = sale.toJson();
    EXPECT_FALSE(plain.contains("cancelado_en"));
    EXPECT_FALSE(plain["detalles"][0].contains("es_deposito"));

    sale.status = TransactionStatus::cancelled;
    sale.canceladaEn = DateTime::utc(2024, 5, 2, 18, 30);
    sale.items[0].isDeposit = true;
    const Json form = sale.toJson();
    const QStringList keys = keysOf(form);
    ASSERT_TRUE(keys.contains(u"cancelado_en"_s));
    // The place of the key matters as well as its presence: it comes directly after the
    // cancellation reason.
    EXPECT_EQ(keys.indexOf(u"cancelado_en"_s), keys.indexOf(u"motivo_cancelacion"_s) + 1);
    EXPECT_EQ(form["cancelado_en"], "2024-05-02T18:30:00.000Z");
    EXPECT_EQ(form["detalles"][0]["es_deposito"], true);
    const Sale read = Sale::fromJson(form);
    EXPECT_TRUE(read.canceladaEn && read.canceladaEn->isAtSameMomentAs(*sale.canceladaEn));
    EXPECT_TRUE(read.items[0].isDeposit);
    // The form without the key must leave the cancellation time unset; a default of the current
    // time would make an active sale look cancelled.
    EXPECT_FALSE(Sale::fromJson(plain).canceladaEn);
}

TEST(SaleCopy, ChangesOnlyTheGivenFields)
{
    Sale sale = sampleSale();
    sale.lastSyncError = u"Total distinto"_s;
    sale.motivoCancelacion = u"antes"_s;

    // An unset field in the change set means "keep the old value", so this copy equals the
    // original. It also means a field cannot be cleared by passing an unset value.
    const Sale same = sale.copyWith({.syncStatus = std::nullopt});
    EXPECT_EQ(same, sale);

    const Sale saved = sale.copyWith({.corteUid = u"CORTE"_s,
                                      .registerId = u"R9"_s,
                                      .serialNumber = 9,
                                      .folio = u"F9"_s});
    EXPECT_EQ(saved.corteUid, u"CORTE"_s);
    EXPECT_EQ(saved.registerId, u"R9"_s);
    EXPECT_EQ(saved.serialNumber, 9);
    EXPECT_EQ(saved.folio, u"F9"_s);
    EXPECT_EQ(saved.items, sale.items);

    const Sale cancelled = sale.copyWith({.status = TransactionStatus::cancelled,
                                          .syncStatus = u"pendiente"_s,
                                          .motivoCancelacion = u"Error de captura"_s});
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.motivoCancelacion, u"Error de captura"_s);
    // Changing the sync status does not clear the last sync error; the fields are copied
    // independently.
    EXPECT_EQ(cancelled.lastSyncError, u"Total distinto"_s);

    EXPECT_EQ(sale.copyWith({.id = 77}).id, 77);
    // An empty list is a real change and removes the lines, unlike an unset one, which would keep
    // them.
    EXPECT_EQ(sale.copyWith({.items = std::vector<CartItem>{}}).items.size(), 0u);
}

TEST(CreditDetailsJson, ReadsAndWritesCreditTerms)
{
    // Server and device keys are mixed on purpose. Numeric text is accepted for amounts and for
    // the months, and when both due dates are given "dueDate" wins over "fecha_vencimiento".
    const CreditDetails read = CreditDetails::fromJson(parse(
        R"({"enganche":"100","plazos_meses":"6","interes_porcentaje":2.5,"monthlyPayment":250,
            "fecha_vencimiento":"2024-01-01T00:00:00","dueDate":"2024-12-31T00:00:00",
            "saldo_pendiente":null})"));
    EXPECT_EQ(read.downPayment, 100);
    EXPECT_EQ(read.months, 6);
    EXPECT_EQ(read.interestRate, 2.5);
    EXPECT_EQ(read.monthlyPayment, 250);
    EXPECT_EQ(read.dueDate, DateTime::local(2024, 12, 31));
    EXPECT_EQ(read.saldoPendiente, std::nullopt);
    EXPECT_EQ(read.estado, u"pendiente"_s);
    // The months accept an integer or integer text; 12.0 is a floating-point number and leaves
    // them unset instead of being converted.
    EXPECT_EQ(CreditDetails::fromJson(parse(R"({"plazos_meses":12.0})")).months, std::nullopt);
    EXPECT_EQ(CreditDetails::fromJson(parse(R"({"estado":"pagado"})")).estado, u"pagado"_s);

    const Json form = read.toJson();
    EXPECT_EQ(keysOf(form), (QStringList{u"enganche"_s, u"plazos_meses"_s,
                                         u"interes_porcentaje"_s, u"monto_mensual"_s,
                                         u"dueDate"_s, u"saldo_pendiente"_s,
                                         u"fecha_vencimiento"_s, u"estado"_s}));
    // Without a stored balance the writer uses months × monthly payment, 6 × 250 = 1500, with
    // neither the down payment nor the interest in it.
    EXPECT_EQ(form["saldo_pendiente"], 1500.0);
    // The due date is written as local time with no zone mark, unlike the sale date, which is
    // written in UTC. It appears under both keys so that either name finds it.
    EXPECT_EQ(form["dueDate"], "2024-12-31T00:00:00.000");
    EXPECT_EQ(form["fecha_vencimiento"], form["dueDate"]);
    EXPECT_EQ(form["plazos_meses"], 6);

    CreditDetails noPlan;
    // With neither months nor a monthly payment the balance is 0 rather than null, while a missing
    // due date does stay null.
    EXPECT_EQ(noPlan.toJson()["saldo_pendiente"], 0);
    EXPECT_EQ(noPlan.toJson()["estado"], "pendiente");
    EXPECT_TRUE(noPlan.toJson()["dueDate"].is_null());
    // A balance that is set is written as it stands and is not replaced by the computed one.
    EXPECT_EQ(CreditDetails{.saldoPendiente = 75}.toJson()["saldo_pendiente"], 75.0);
}

TEST(PaymentRecordJson, ServerAndDeviceForms)
{
    // The method word is trimmed and known aliases are mapped, so " credit-card " becomes
    // tarjeta_credito; a word such as monedero is kept as it is.
    EXPECT_EQ(PaymentRecord::fromJson(parse(R"({"metodo_pago":" credit-card ","monto":"80.5"})")),
              (PaymentRecord{u"tarjeta_credito"_s, 80.5}));
    EXPECT_EQ(PaymentRecord::fromJson(parse(R"({"methodKey":"monedero","amount":12})")),
              (PaymentRecord{u"monedero"_s, 12}));
    // An unreadable amount is left unset, not 0, so the part does not claim a payment of nothing.
    // A method that is not text throws.
    EXPECT_EQ(PaymentRecord::fromJson(parse(R"({"monto":"abc"})")), PaymentRecord{});
    EXPECT_THROW(PaymentRecord::fromJson(parse(R"({"metodo_pago":3})")), JsonTypeError);
    // This is the form for the device, with English keys and the amount as a number; the sale's
    // server form writes its parts with other keys, a uid and the amount as text.
    EXPECT_EQ(json::dump((PaymentRecord{u"efectivo"_s, 10}).toJson()),
              uR"({"methodKey":"efectivo","amount":10.0})"_s);
    EXPECT_EQ(json::dump(PaymentRecord{}.toJson()), uR"({"methodKey":null,"amount":null})"_s);
}

// Names the shared store fixture for sales, so the tests below get its collection, raw-row and
// round-trip helpers.
class SaleStore : public opstest::StoreTest<Sale>
{
};

TEST_F(SaleStore, SchemaIdsAndPropertyOrder)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Sale>::schema();
    EXPECT_EQ(schema.name, u"Sale"_s);
    // The ids are compared with literals because stored data is found by them; the next line shows
    // that the collection's id is the hash of its name, so renaming it would change the id.
    EXPECT_EQ(schema.id, 2760258395233294300);
    EXPECT_EQ(store::schemaHash(u"Sale"_s), 2760258395233294300);
    EXPECT_EQ(creditDetailsSchema().id, -1088401886695243912);
    EXPECT_EQ(paymentRecordSchema().id, -157825587411876126);
    // The expected id of a property is its place in this alphabetical list, from amountReceived at
    // 0 to uid at 26. A property inserted in the middle therefore moves the ids of those after it.
    const QStringList names{u"amountReceived"_s,
                            u"branchId"_s,
                            u"canceladaEn"_s,
                            u"change"_s,
                            u"corteUid"_s,
                            u"creditDetails"_s,
                            u"customerId"_s,
                            u"date"_s,
                            u"estacionamientoUid"_s,
                            u"folio"_s,
                            u"items"_s,
                            u"lastSyncError"_s,
                            u"motivoCancelacion"_s,
                            u"paymentLabel"_s,
                            u"paymentMethod"_s,
                            u"pedidoEnLineaUid"_s,
                            u"recetaAccion"_s,
                            u"registerId"_s,
                            u"rentaUid"_s,
                            u"serialNumber"_s,
                            u"splitPayments"_s,
                            u"status"_s,
                            u"subtotal"_s,
                            u"syncStatus"_s,
                            u"tax"_s,
                            u"total"_s,
                            u"uid"_s};
    // Fatal, so a difference in the number of properties stops the test before the ids are
    // compared one by one.
    ASSERT_EQ(schema.properties.size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();
    const QStringList creditNames{u"downPayment"_s, u"dueDate"_s, u"estado"_s, u"interestRate"_s,
                                  u"monthlyPayment"_s, u"months"_s, u"saldoPendiente"_s};
    for (int i = 0; i < creditNames.size(); ++i)
        EXPECT_EQ(creditDetailsSchema().propertyId(creditNames[i]), i);
    EXPECT_EQ(paymentRecordSchema().propertyId(u"methodKey"), 1);
    ASSERT_EQ(schema.indexes.size(), 4u);
    EXPECT_EQ(schema.indexes[0].id, 8193695471701937315);
    // Unique with replace is what lets a sale pulled again take the place of the stored one with
    // the same uid, instead of being refused or kept twice.
    EXPECT_TRUE(schema.indexes[0].unique && schema.indexes[0].replace);
    EXPECT_EQ(schema.indexes[1].name, u"date"_s);
    EXPECT_EQ(schema.indexes[1].kind, store::IndexKind::Value);
    EXPECT_EQ(schema.indexes[2].name, u"customerId"_s);
    EXPECT_EQ(schema.indexes[3].name, u"syncStatus"_s);
    EXPECT_TRUE(schema.indexes[3].caseSensitive);
    EXPECT_FALSE(schema.indexes[1].unique || schema.indexes[2].unique || schema.indexes[3].unique);
    EXPECT_EQ(schema.embedded.size(), 4u);
}

TEST_F(SaleStore, RoundTripKeepsEveryField)
{
    Sale sale = sampleSale();
    // Microseconds and amounts with more than two decimals are used because the JSON form would
    // round them away; the store must return them unchanged.
    sale.date = DateTime::local(2024, 5, 1, 10, 30, 15, 250, 125);
    sale.corteUid = u"CORTE"_s;
    sale.canceladaEn = DateTime::local(2024, 5, 2, 9, 15, 0, 0, 500);
    sale.items[0].isDeposit = true;
    sale.subtotal = 10.005;
    sale.tax = 1.6008;
    sale.total = 11.6058;
    sale.lastSyncError = u"error"_s;
    sale.estacionamientoUid = u"ticket-9"_s;
    sale.creditDetails = CreditDetails{.downPayment = 20,
                                       .months = 3,
                                       .interestRate = std::nullopt,
                                       .monthlyPayment = 32,
                                       .dueDate = DateTime::local(2024, 8, 1, 12),
                                       .saldoPendiente = 96,
                                       .estado = std::nullopt};
    const Sale read = roundTrip(sale);
    // The helper leaves the assigned id in the sale it was given, which shows that the save really
    // happened before the two are compared.
    EXPECT_NE(sale.id, store::kAutoIncrement);
    EXPECT_EQ(read, sale);
    EXPECT_EQ(read.subtotal, 10.005);
    EXPECT_EQ(read.creditDetails->estado, std::nullopt) << "the store has no \"pendiente\" default";

    // An empty list of payments and no list at all are different states, and the store must keep
    // them apart.
    sale.splitPayments = std::vector<PaymentRecord>{};
    sale.items = {};
    EXPECT_EQ(roundTrip(sale).splitPayments, std::vector<PaymentRecord>{});
    EXPECT_TRUE(roundTrip(sale).items.empty());
    sale.splitPayments = std::nullopt;
    EXPECT_EQ(roundTrip(sale).splitPayments, std::nullopt);
}

TEST_F(SaleStore, ReadDefaultsOfMissingValues)
{
    // Writes a row directly, with most properties left out, to show what the reader makes of
    // incomplete data. The stored numbers 7 and 3 come back as cash and active.
    const qint64 id = putRaw([](store::Row &row) {
        row.setAt(row.schema().propertyId(u"paymentMethod"), qint64(7));
        row.setAt(row.schema().propertyId(u"status"), qint64(3));
        // Null entries inside a list are not dropped: each becomes a default object, so the list
        // keeps its length and order.
        row.setObjectList(u"splitPayments", Json::array({nullptr, Json{{"methodKey", "x"}}}));
        row.setObjectList(u"items", Json::array({nullptr}));
    });
    const Sale sale = collection().get(id).value();
    EXPECT_EQ(sale.uid, QString());
    EXPECT_EQ(sale.branchId, QString());
    EXPECT_EQ(sale.folio, QString());
    EXPECT_EQ(sale.paymentLabel, QString());
    EXPECT_EQ(sale.recetaAccion, QString());
    EXPECT_EQ(sale.registerId, u"SIN_CAJA"_s);
    EXPECT_EQ(sale.serialNumber, 0);
    EXPECT_EQ(sale.amountReceived, 0);
    EXPECT_EQ(sale.change, 0);
    // A missing total reads as NaN, while the received amount and the change read as 0. NaN is not
    // equal to itself, so it needs isnan instead of an equality check.
    EXPECT_TRUE(std::isnan(sale.total));
    EXPECT_EQ(sale.paymentMethod, PaymentMethod::cash);
    EXPECT_EQ(sale.status, TransactionStatus::active);
    // A missing date reads as the epoch in local form and not as the current time, so it does not
    // change from one read to the next.
    EXPECT_EQ(sale.date, DateTime::fromMicrosecondsSinceEpoch(0, false));
    EXPECT_EQ(sale.creditDetails, std::nullopt);
    EXPECT_EQ(sale.customerId, std::nullopt);
    EXPECT_EQ(sale.splitPayments,
              (std::vector<PaymentRecord>{PaymentRecord{}, PaymentRecord{u"x"_s, std::nullopt}}));
    ASSERT_EQ(sale.items.size(), 1u);
    EXPECT_EQ(sale.items[0], CartItem{});
}

TEST_F(SaleStore, QueriesAndUidReplacement)
{
    const auto make = [](const char *uid, std::optional<QString> sync, int day,
                         const char *branch, const char *reg) {
        Sale sale = sampleSale();
        sale.uid = QString::fromUtf8(uid);
        sale.syncStatus = std::move(sync);
        sale.date = DateTime::local(2024, 5, day);
        sale.branchId = QString::fromUtf8(branch);
        sale.registerId = QString::fromUtf8(reg);
        return sale;
    };
    // The four sales differ in sync status, day, branch and register so that each query below has
    // at least one sale it must leave out.
    std::vector<Sale> all{make("A", u"pendiente"_s, 1, "S1", "R1"),
                          make("B", std::nullopt, 3, "S1", "R2"),
                          make("C", u"sincronizado"_s, 2, "S1", "R1"),
                          make("D", u"conflicto"_s, 4, "S2", "R1")};
    collection().putAll(all);

    auto push = collection().query();
    // The group keeps the two alternatives together, so a condition added later would apply to
    // both. A sale with no sync status counts as waiting to be sent, just like a pending one.
    push.group([](store::Query<Sale> &q) {
        SaleQueryFilter::syncStatusEqualTo(q, u"pendiente"_s).or_();
        SaleQueryFilter::syncStatusIsNull(q);
    });
    QStringList pushed;
    for (const Sale &s : SaleQuerySortBy::sortByDateDesc(push).findAll())
        pushed << s.uid;
    // B is from day 3 and A from day 1, so the newest comes first; the synced and the conflicting
    // sale are left out.
    EXPECT_EQ(pushed, (QStringList{u"B"_s, u"A"_s}));

    auto conflicts = collection().query();
    EXPECT_EQ(SaleQueryFilter::syncStatusEqualTo(conflicts, u"conflicto"_s).count(), 1);
    auto byRegister = collection().query();
    SaleQueryFilter::branchIdEqualTo(byRegister, u"S1"_s);
    // Conditions added one after the other must both hold: B fails on the register and D on the
    // branch, which leaves A and C.
    EXPECT_EQ(SaleQueryFilter::registerIdEqualTo(byRegister, u"R1"_s).count(), 2);
    auto lower = collection().query();
    // The uid match is case-sensitive, so "a" does not find the sale stored as "A".
    EXPECT_EQ(SaleQueryFilter::uidEqualTo(lower, u"a"_s).count(), 0);

    // A pulled sale with the same uid replaces the stored one.
    Sale pulled = make("C", u"sincronizado"_s, 2, "S1", "R1");
    pulled.folio = u"NUEVO"_s;
    collection().put(pulled);
    auto byUid = collection().query();
    const auto found = SaleQueryFilter::uidEqualTo(byUid, u"C"_s).findAll();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].folio, u"NUEVO"_s);
    // The new copy had no id of its own, so it was the uid that matched it to the stored sale; the
    // count stays at 4 instead of growing to 5.
    EXPECT_EQ(collection().count(), 4);
}
