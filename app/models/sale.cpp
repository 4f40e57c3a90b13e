/*
 * Converts a sale between its fields and the server's JSON, and derives discount figures from its
 * totals. For many fields the reading side takes a Spanish key or an English one. Sale::fromJson
 * passes the lines to lineFromJson, which divides whole-line tax and base quantity into per-unit
 * values; Sale::toJson goes through lineToJson, which multiplies the tax back. A sale without uid,
 * date, lines or branch, or a line without a numeric quantity, makes reading throw, while other
 * missing amounts mostly fall back to a default. The chargedShare functions work on the totals
 * alone and never look at the lines.
 */
#include "app/models/sale.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/models/record_json.h"
#include "platform/core/digest.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Kept in registerId when the JSON names no register, and turned back into null by toJson. It must
// stay equal to the default of registerId in the header, or a sale built without a register would
// be sent with this text as its register's uid.
const QString kNoRegister = u"SIN_CAJA"_s;

// Returns its argument so that the check can sit inside a call, as for the payment parts. `what`
// only names the element in the exception text.
const Json &requireObject(const Json &element, const char *what)
{
    if (!element.is_object())
        throw JsonTypeError(std::string(what) + " is not an object");
    return element;
}

// The value of `key` when present and not null, else nullptr.
const Json *valueOf(const Json &object, std::string_view key)
{
    return json::firstPresent(object, {key});
}

// A missing value or one that is not a string simply does not match, so a malformed method or
// status ends in readByWord's default instead of an exception.
bool textEquals(const Json *value, const QString &text)
{
    return value && value->is_string() && json::toQString(*value) == text;
}

// The first value whose name equals k1 (or k2 when k1 is absent), or equals the value that the
// Spanish word k1 stands for, or equals k2; `values.front()` when none does.
template <class E, std::size_t N>
E readByWord(const Json &object, std::string_view spanishKey, std::string_view englishKey,
             const std::array<E, N> &values, const std::array<QString, N> &spanishWords)
{
    const Json *k1 = valueOf(object, spanishKey);
    const Json *k2 = valueOf(object, englishKey);
    const Json *first = k1 ? k1 : k2;
    // Stays empty when the Spanish field holds none of the Spanish words; an empty optional equals
    // no value in the loop below.
    std::optional<E> standsFor;
    for (std::size_t i = 0; i < N; ++i) {
        if (textEquals(k1, spanishWords[i]))
            standsFor = values[i];
    }
    // The order of `values` decides when the two fields disagree: the earliest value that passes
    // one of the three tests wins. With "metodo_pago" as "tarjeta" and no English field, cash
    // fails all three and card matches through standsFor.
    for (const E value : values) {
        if (textEquals(first, name(value)) || standsFor == value || textEquals(k2, name(value)))
            return value;
    }
    return values.front();
}

// The Spanish words here must match those fromJson passes to readByWord for "estado", or a written
// status would read back as active.
QString statusWord(TransactionStatus status)
{
    switch (status) {
    case TransactionStatus::active:
        return u"activa"_s;
    case TransactionStatus::cancelled:
        return u"cancelada"_s;
    case TransactionStatus::returned:
        return u"devuelta"_s;
    }
    // Reached only by a value outside the enum, which is then written as active.
    return u"activa"_s;
}

// `numerator` per unit of the line; `fallback` when the quantity is 0 (or the division gives
// nothing finite), where a per-unit value has no meaning.
double perUnit(double numerator, double quantity, double fallback)
{
    // Tested before dividing because a line may legitimately be read with quantity 0. A tax of 16
    // over 4 units gives 4; over 0 units it gives the fallback.
    if (quantity == 0)
        return fallback;
    const double result = numerator / quantity;
    return std::isfinite(result) ? result : fallback;
}

// An allocation with a missing or unreadable quantity is kept with 0, unlike a sale line, whose
// quantity must be readable.
CartItemLotAllocation allocationFromJson(const Json &json)
{
    requireObject(json, "lot allocation");
    CartItemLotAllocation allocation;
    allocation.warehouseId =
        idText(json::text(json, {"almacen_uid", "warehouseId"}), "almacen_uid");
    allocation.lotCode = idText(json::text(json, {"codigo_lote", "lotCode"}), "codigo_lote");
    allocation.quantity = recordjson::numberFromText(json, {"cantidad", "quantity"}).value_or(0);
    return allocation;
}

// Builds a line from either form. The quantity is settled first because the per-unit tax and
// conversion factor below are divided by it.
CartItem lineFromJson(const Json &json)
{
    requireObject(json, "sale line");
    const Json *quantityValue = json::firstPresent(json, {"cantidad", "quantity"});
    if (!quantityValue)
        throw JsonTypeError("sale line without quantity");
    // Missing and unreadable quantities raise different exception types. Neither may default to 0:
    // the line would count as nothing sold, and perUnit would drop its tax.
    const auto quantity = recordjson::numberFromText(json, {"cantidad", "quantity"});
    if (!quantity)
        throw NumberFormatError("sale line quantity is not a number");

    CartItem line;
    line.productId = idText(json::text(json, {"producto_uid", "id"}), "producto_uid");
    line.presentationId =
        idText(json::text(json, {"presentacion_uid", "presentationId"}), "presentacion_uid");
    line.productName = shownText(json::text(json, {"nombre_producto", "name"}));
    line.productPrice = recordjson::numberFromText(json, {"precio_unitario", "price"});
    line.productImage = json::text(json, {"image"});
    // The server sends the tax and the base quantity of the whole line: back to per unit.
    if (valueOf(json, "monto_impuesto")) {
        // The presence of "monto_impuesto" decides the form: it is a whole-line amount and takes
        // precedence, whereas "taxAmount" is per unit already and is kept undivided. When the
        // whole-line text is unreadable the tax becomes 0; "taxAmount" is not consulted.
        const double lineTax = recordjson::numberFromText(json, {"monto_impuesto"}).value_or(0);
        line.taxAmount = perUnit(lineTax, *quantity, 0);
    } else {
        line.taxAmount = recordjson::numberFromText(json, {"taxAmount"});
    }
    line.isPromoGift = json::boolean(json, {"es_regalo_promo", "isPromoGift"}).value_or(false);
    line.promotionId = idText(json::text(json, {"id_promocion", "promotionId"}), "id_promocion");
    line.sourceProductId = idText(json::text(json, {"sourceProductId"}), "sourceProductId");
    line.prescriptionRequired = json::boolean(json, {"prescriptionRequired"}).value_or(false);
    line.doctorId = idText(json::text(json, {"doctorId"}), "doctorId");
    line.doctorName = shownText(json::text(json, {"doctorName"}));
    line.prescriptionNumber = shownText(json::text(json, {"prescriptionNumber"}));
    line.quantity = *quantity;
    // Doubles as the fallback for a base quantity that cannot be divided, so a line of quantity 0
    // keeps its stated factor, or 1 when it states none.
    const double factor = recordjson::numberFromText(json, {"factorConversion"}).value_or(1);
    if (valueOf(json, "cantidad_base_convertida")) {
        const double base =
            recordjson::numberFromText(json, {"cantidad_base_convertida"}).value_or(0);
        // A base quantity of 24 on a line of 2 gives a factor of 12 base units per unit sold.
        line.factorConversion = perUnit(base, *quantity, factor);
    } else {
        line.factorConversion = factor;
    }
    // No key is read for the unit symbol or the bulk flag, so a line that has been through JSON
    // loses both.
    line.unitSymbol = std::nullopt;
    line.isBulk = false;
    line.isDeposit = json::boolean(json, {"es_deposito"}).value_or(false);
    if (const Json *allocations =
            json::list(json, {"lotes_asignados", "asignaciones_lote", "lotAllocations"})) {
        for (const Json &element : *allocations)
            line.lotAllocations.push_back(allocationFromJson(element));
    }
    return line;
}

// Writes less than lineFromJson reads: the conversion factor, image and prescription fields are
// left out. The prescription goes on the ticket instead, through Sale::toJson.
Json lineToJson(const CartItem &line)
{
    Json allocations = Json::array();
    for (const CartItemLotAllocation &allocation : line.lotAllocations) {
        Json entry = Json::object();
        entry["almacen_uid"] = recordjson::textOrNull(allocation.warehouseId);
        entry["codigo_lote"] = recordjson::textOrNull(allocation.lotCode);
        entry["cantidad"] = allocation.quantity;
        allocations.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["producto_uid"] = recordjson::textOrNull(line.productId);
    out["presentacion_uid"] = recordjson::textOrNull(line.presentationId);
    out["nombre_producto"] = json::fromQString(line.productName.value_or(QString()));
    out["precio_unitario"] = json::fromQString(recordjson::money(line.productPrice.value_or(0)));
    out["cantidad"] = line.quantity;
    // Back to the tax of the whole line, the inverse of perUnit: 4 per unit on a quantity of 4 is
    // sent as 16. Sending the per-unit value would make the next read divide it twice.
    out["monto_impuesto"] =
        json::fromQString(recordjson::money(line.taxAmount.value_or(0) * line.quantity));
    out["es_regalo_promo"] = line.isPromoGift;
    out["id_promocion"] = recordjson::textOrNull(line.promotionId);
    out["asignaciones_lote"] = std::move(allocations);
    // Only a deposit says so: every other line keeps its form.
    if (line.isDeposit)
        out["es_deposito"] = true;
    return out;
}

Json moneyText(double value)
{
    return json::fromQString(recordjson::money(value));
}

} // namespace

// Fills the sale in one pass and throws at the first required value that is missing, so a caller
// never receives a partly read sale.
Sale Sale::fromJson(const Json &json)
{
    requireObject(json, "sale");
    Sale sale;
    sale.uid = idText(json::requiredText(json, {"uid", "id"}), "uid");
    const auto date = recordjson::date(json, {"fecha", "date"});
    if (!date)
        throw JsonTypeError("sale without date");
    sale.date = *date;
    const Json *lines = json::list(json, {"detalles", "items"});
    if (!lines)
        throw JsonTypeError("sale without lines");
    for (const Json &element : *lines)
        sale.items.push_back(lineFromJson(element));
    sale.subtotal = recordjson::numberFromText(json, {"subtotal"}).value_or(0);
    sale.tax = recordjson::numberFromText(json, {"impuesto", "tax"}).value_or(0);
    sale.total = recordjson::numberFromText(json, {"total"}).value_or(0);
    // Both the enum's own name and the Spanish word are accepted, since toJson writes the method
    // by name(). An unknown method reads as cash, the first of the list.
    sale.paymentMethod = readByWord<PaymentMethod, 3>(
        json, "metodo_pago", "paymentMethod",
        {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::transfer},
        {u"efectivo"_s, u"tarjeta"_s, u"transferencia"_s});
    sale.branchId = idText(json::requiredText(json, {"sucursal_uid", "branchId"}), "sucursal_uid");
    sale.registerId =
        idText(json::text(json, {"caja_uid", "registerId"}), "caja_uid").value_or(kNoRegister);
    // A missing serial number reads as 0, the same as the field's default.
    sale.serialNumber = json::integer(json, {"numero_serie", "serialNumber"}).value_or(0);
    sale.folio = shownText(json::text(json, {"folio"})).value_or(QString());
    sale.customerId = idText(json::text(json, {"cliente_uid", "customerId"}), "cliente_uid");
    sale.rentaUid = idText(json::text(json, {"renta_uid"}), "renta_uid");
    sale.pedidoEnLineaUid =
        idText(json::text(json, {"pedido_en_linea_uid"}), "pedido_en_linea_uid");
    sale.estacionamientoUid =
        idText(json::text(json, {"estacionamiento_uid"}), "estacionamiento_uid");
    sale.corteUid = idText(json::text(json, {"corte_uid"}), "corte_uid");
    sale.paymentLabel =
        shownText(json::text(json, {"etiqueta_pago", "paymentLabel"})).value_or(QString());
    sale.amountReceived =
        recordjson::numberFromText(json, {"monto_recibido", "amountReceived"}).value_or(0);
    sale.change = recordjson::numberFromText(json, {"cambio", "change"}).value_or(0);
    sale.status = readByWord<TransactionStatus, 3>(
        json, "estado", "status",
        {TransactionStatus::active, TransactionStatus::cancelled, TransactionStatus::returned},
        {u"activa"_s, u"cancelada"_s, u"devuelta"_s});
    // splitPayments stays unset without any of these keys, which is distinct from a sale holding
    // an empty list of parts. One element that is not an object fails the whole sale.
    if (const Json *parts = json::list(json, {"pagos", "pagos_divididos", "splitPayments"})) {
        std::vector<PaymentRecord> records;
        for (const Json &element : *parts)
            records.push_back(PaymentRecord::fromJson(requireObject(element, "payment part")));
        sale.splitPayments = std::move(records);
    }
    if (const Json *credit = json::map(json, {"credito", "creditDetails"}))
        sale.creditDetails = CreditDetails::fromJson(*credit);
    sale.motivoCancelacion = shownText(json::text(json, {"motivo_cancelacion"}));
    sale.canceladaEn = recordjson::date(json, {"cancelado_en"});
    sale.recetaAccion = json::text(json, {"receta_accion"}).value_or(QString());
    // These three are local state and ignore the JSON: the record gets a new local id, and as it
    // comes in server form it is marked as synchronized with no error pending.
    sale.id = store::kAutoIncrement;
    sale.syncStatus = u"sincronizado"_s;
    sale.lastSyncError = std::nullopt;
    return sale;
}

// Maps the fields to the server's keys without changing the sale. Amounts of money go out as text
// through recordjson::money, while quantities and the serial number stay numbers.
Json Sale::toJson() const
{
    // The first line that needs a prescription and is not a promotional gift speaks for the whole
    // ticket. Doctor, name and prescription number all come from that one line, so they cannot be
    // mixed between lines; further prescriptions are not sent.
    const CartItem *prescription = nullptr;
    for (const CartItem &line : items) {
        if (line.prescriptionRequired && !line.isPromoGift) {
            prescription = &line;
            break;
        }
    }
    // Takes a pointer to member so one lambda serves the three fields; without a prescription
    // line, or with the field unset, it yields an empty text.
    const auto fromPrescription = [prescription](std::optional<QString> CartItem::*field) {
        const std::optional<QString> value =
            prescription ? prescription->*field : std::optional<QString>();
        return json::fromQString(value.value_or(QString()));
    };
    // These keys send an absent value as empty text, where "cliente_uid" and the line identifiers
    // go through textOrNull.
    const auto emptyIfNull = [](const std::optional<QString> &value) {
        return json::fromQString(value.value_or(QString()));
    };

    Json lines = Json::array();
    for (const CartItem &line : items)
        lines.push_back(lineToJson(line));

    // A default Json is null, so a sale without split payments sends null and one with an empty
    // list sends an empty array.
    Json parts;
    if (splitPayments) {
        parts = Json::array();
        for (std::size_t i = 0; i < splitPayments->size(); ++i) {
            const PaymentRecord &part = (*splitPayments)[i];
            Json entry = Json::object();
            // The uid depends on the part's position, so reordering splitPayments would give the
            // same payments other uids.
            entry["uid"] = json::fromQString(paymentPartUid(uid, static_cast<int>(i)));
            entry["metodo_pago"] = recordjson::textOrNull(part.methodKey);
            entry["monto"] = part.amount ? moneyText(*part.amount) : Json(nullptr);
            parts.push_back(std::move(entry));
        }
    }

    const double gross = subtotal + tax;
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["fecha"] = json::fromQString(recordjson::utcIso(date));
    out["detalles"] = std::move(lines);
    out["subtotal"] = moneyText(subtotal);
    out["impuesto"] = moneyText(tax);
    // A subtotal of 100 with tax 16 and total 106 sends a discount of 10. A total above the gross,
    // as credit interest can produce, sends 0 rather than a negative discount.
    out["descuento_monto"] = moneyText(gross > total ? gross - total : 0);
    out["total"] = moneyText(total);
    out["metodo_pago"] = json::fromQString(name(paymentMethod));
    out["sucursal_uid"] = json::fromQString(branchId);
    // Undoes the substitution made on reading, so the placeholder never reaches the server as a
    // register's uid.
    out["caja_uid"] = registerId == kNoRegister ? Json(nullptr) : json::fromQString(registerId);
    out["numero_serie"] = serialNumber;
    out["folio"] = json::fromQString(folio);
    out["cliente_uid"] = recordjson::textOrNull(customerId);
    out["medico_uid"] = fromPrescription(&CartItem::doctorId);
    out["medico_nombre"] = fromPrescription(&CartItem::doctorName);
    out["folio_receta"] = fromPrescription(&CartItem::prescriptionNumber);
    out["receta_accion"] = json::fromQString(recetaAccion);
    out["renta_uid"] = emptyIfNull(rentaUid);
    out["pedido_en_linea_uid"] = emptyIfNull(pedidoEnLineaUid);
    out["corte_uid"] = emptyIfNull(corteUid);
    out["etiqueta_pago"] = json::fromQString(paymentLabel);
    out["monto_recibido"] = moneyText(amountReceived);
    out["cambio"] = moneyText(change);
    out["estado"] = json::fromQString(statusWord(status));
    out["motivo_cancelacion"] = emptyIfNull(motivoCancelacion);
    // Added only when known, so sales without it keep the same set of keys.
    if (canceladaEn)
        out["cancelado_en"] = json::fromQString(recordjson::utcIso(*canceladaEn));
    out["pagos"] = std::move(parts);
    out["credito"] = creditDetails ? creditDetails->toJson() : Json(nullptr);
    if (estacionamientoUid && !estacionamientoUid->isEmpty())
        out["estacionamiento_uid"] = json::fromQString(*estacionamientoUid);
    return out;
}

// Written as !(subtotal > 0) so that NaN also gives 1. A subtotal of 200 with discounts of 50
// gives 0.75; discounts above the subtotal give 0, and negative ones are held at 1.
double chargedShareOf(const double subtotal, const double discounts)
{
    if (!(subtotal > 0) || !std::isfinite(discounts))
        return 1;
    return std::clamp((subtotal - discounts) / subtotal, 0.0, 1.0);
}

// Interest comes off before tax because it was applied to the total including tax. With subtotal
// 100, tax 10, total 110 and 10 % interest: 110 / 1.1 = 100, less 10 is 90, a share of 0.9.
double Sale::chargedShare() const
{
    double charged = total;
    // A credit's interest is charged on top of the ticket, not part of its lines' value.
    if (creditDetails && creditDetails->interestRate && *creditDetails->interestRate > 0)
        charged /= 1 + *creditDetails->interestRate / 100;
    charged -= std::isfinite(tax) ? tax : 0;
    if (!std::isfinite(charged))
        return 1;
    // The discounts are recovered as the gap between subtotal and charged value, which lets
    // chargedShareOf apply its own limits.
    return chargedShareOf(subtotal, subtotal - charged);
}

// An unset change means "keep", so a copy can replace an optional field such as corteUid but
// cannot clear it. Totals are not recomputed when the items change.
Sale Sale::copyWith(const Changes &changes) const
{
    Sale copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.items)
        copy.items = *changes.items;
    if (changes.corteUid)
        copy.corteUid = changes.corteUid;
    if (changes.registerId)
        copy.registerId = *changes.registerId;
    if (changes.serialNumber)
        copy.serialNumber = *changes.serialNumber;
    if (changes.folio)
        copy.folio = *changes.folio;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.syncStatus)
        copy.syncStatus = changes.syncStatus;
    if (changes.motivoCancelacion)
        copy.motivoCancelacion = changes.motivoCancelacion;
    if (changes.canceladaEn)
        copy.canceladaEn = changes.canceladaEn;
    return copy;
}

// For subtotal 100, tax 16 and total 106 this gives 10 with tax on top; with tax included the tax
// is left out of the sum and the result is 0.
double Sale::discountAmount(bool pricesIncludeTax) const
{
    const double discount = subtotal + (pricesIncludeTax ? 0 : tax) - total;
    return discount > 0 ? discount : 0;
}

// The slash keeps uid and index apart in the hashed text. Changing the separator, encoding or
// length would give parts already sent a different uid.
QString Sale::paymentPartUid(const QString &saleUid, int index)
{
    const QString text = saleUid + u'/' + QString::number(index);
    return digest::sha256Hex(text.toUtf8()).left(32);
}
