/*
 * Turns purchase orders from JSON into wizard rows, display texts and permitted actions, and turns
 * rows back into the JSON of a new order. Values pass through lenient readers first, so a missing
 * or unreadable field becomes a default instead of an error. applyOrder makes rows from an order's
 * pending lines, mergeOrder joins them to the rows already in the wizard, and mergeReading does
 * the same for a new ticket reading. The rows are shared pointers, so both merges may change items
 * that the caller's list also holds.
 */
#include "app/screens/purchase_scanner/purchase_order_rules.h"

#include <algorithm>
#include <cmath>

#include "app/models/product.h"
#include "app/models/supplier.h"
#include "app/models/warehouse.h"
#include "app/repositories/stock_rules.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "platform/core/double_text.h"
#include "platform/core/finite_total.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace purchaseorders {

double num(const Json *value)
{
    // A missing or unreadable number and a true 0 look alike to the caller. Where the difference
    // counts, as with the factor in lineFigures, presence is checked beforehand.
    return purchasescan::answerNumber(value).value_or(0);
}

double num(const Json &order, const char *key)
{
    // Anything but a JSON object reads as 0 here, so no key is looked up in an array or a plain
    // value.
    return order.is_object() ? num(json::firstPresent(order, {key})) : 0;
}

QString text(const Json &order, const char *key)
{
    // Bounded like every text shown from an answer.
    return shownText(purchasescan::answerText(order, key).value_or(QString()));
}

QString dateText(const Json &order)
{
    const std::optional<DateTime> date = DateTime::tryParse(text(order, "fecha"));
    return date ? AppFormat::date(*date) : QString();
}

std::vector<Json> orderLines(const ScannedRows &rows)
{
    std::vector<Json> lines;
    for (const auto &row : rows) {
        // Written as !(x > 0) so that NaN is dropped too; x <= 0 would let it through.
        if (!row->productUid || !(row->quantity > 0))
            continue;
        Json line = Json::object();
        line["producto_uid"] = json::fromQString(*row->productUid);
        // Always with a decimal point ("5.0"), as the server reads quantities.
        line["cantidad_pedida"] = json::fromQString(doubleToText(row->quantity));
        // Costs go out with exactly two decimals: 12.5 becomes "12.50".
        line["costo_unitario"] = json::fromQString(toStringAsFixed(row->unitCost, 2));
        lines.push_back(std::move(line));
    }
    return lines;
}

Json newOrder(const QString &supplierUid, const QString &warehouseUid,
              const std::vector<Json> &lines)
{
    Json order = Json::object();
    order["proveedor_uid"] = json::fromQString(supplierUid);
    order["almacen_uid"] = json::fromQString(warehouseUid);
    order["detalles"] = Json(lines);
    return order;
}

// Works in three steps: identity, then pending lines as rows, then supplier and warehouse checked
// against the given lists. A refusal returns a fresh AppliedOrder, so no uid, folio or rows
// gathered so far leak out with it.
AppliedOrder applyOrder(const Json &order, const ProductLookup &lookup,
                        const std::vector<Supplier> &suppliers,
                        const std::vector<Warehouse> &warehouses,
                        const std::optional<QString> &branchUid)
{
    AppliedOrder applied;
    // The purchase keeps the order's uid: whole, or the order is not received.
    applied.uid = purchasescan::answerText(order, "uid").value_or(QString());
    // The uid is read without the shortening that text() applies, since a cut uid would name
    // another order. Too long means refused, not trimmed.
    if (applied.uid.size() > kIdTextLimit) {
        AppliedOrder refused;
        refused.refusal = kOrderIdTooLong;
        return refused;
    }
    applied.folio = text(order, "folio");
    const Json *details = order.is_object() ? json::firstPresent(order, {"detalles"}) : nullptr;
    // Every figure read is finite; what the wizard makes of them (pending units in base units,
    // cost per unit, the purchase total) must be too.
    FiniteTotal total;
    // Details that are missing or not an array give an order without rows, not a refusal.
    if (details && details->is_array()) {
        for (const Json &line : *details) {
            if (!line.is_object())
                continue;
            const double ordered =
                purchasescan::answerNumber(json::firstPresent(line, {"cantidad_pedida"}))
                    .value_or(0);
            const double received =
                purchasescan::answerNumber(json::firstPresent(line, {"cantidad_recibida"}))
                    .value_or(0);
            // Counted in the unit ordered, for example boxes: 5 ordered and 2 received leave 3.
            const double pending = ordered - received;
            // Lines already complete or over-received are skipped. A difference that overflowed to
            // infinity is let through on purpose, so that the finite check below refuses the order
            // instead of silently losing the line.
            if (!(pending > 0) && std::isfinite(pending))
                continue;
            const std::optional<QString> productUid =
                purchasescan::answerText(line, "producto_uid");
            if (!productUid)
                continue;
            // Base units per unit ordered. A line without a readable factor counts as 1, so its
            // quantity and cost stay as they are.
            const double factor =
                purchasescan::answerNumber(json::firstPresent(line, {"factor_conversion"}))
                    .value_or(1);
            double cost = purchasescan::answerNumber(json::firstPresent(line, {"costo_unitario"}))
                              .value_or(0);
            // Brings the cost to one base unit, matching the quantity: 120 for a box of 12 becomes
            // 10. The test keeps a factor of 0 from dividing.
            if (factor > 0)
                cost /= factor;
            // The order's own name comes first; the catalogue is asked only without one, and a
            // product it lacks leaves the text empty.
            std::optional<QString> name = purchasescan::answerText(line, "nombre_producto");
            if (!name) {
                const Product *product = lookup ? lookup(*productUid) : nullptr;
                name = product ? product->name : QString();
            }
            auto row = std::make_shared<ScannedItem>();
            row->origin = ScannedItem::Origin::order;
            row->text = shownText(*name);
            // In base units as a person counts them: 1.416666667 boxes of 12 are 17 pieces.
            row->quantity = stockrules::stockQuantity(pending * factor);
            row->unitCost = cost;
            row->productUid = productUid;
            // Refuses the whole order if one line's figures, or the running total of quantity by
            // cost, stop being finite. Receiving the rest without that line would misstate the
            // order.
            if (!std::isfinite(row->quantity) || !std::isfinite(row->unitCost) ||
                !total.addProduct(row->quantity, row->unitCost)) {
                AppliedOrder refused;
                refused.refusal = kOrderTooLarge;
                return refused;
            }
            applied.rows.push_back(std::move(row));
        }
    }

    const QString supplierUid = text(order, "proveedor_uid");
    for (const Supplier &supplier : suppliers) {
        // A supplier not in the list leaves supplierUid unset; an empty uid matches nobody.
        if (!supplierUid.isEmpty() && supplier.uid == supplierUid) {
            applied.supplierUid = supplierUid;
            break;
        }
    }
    const std::optional<QString> warehouseUid = purchasescan::answerText(order, "almacen_uid");
    bool here = false;
    for (const Warehouse &warehouse : warehouses) {
        // Uid and branch must both match. Without a branchUid no warehouse qualifies, and the
        // warning is set instead.
        if (warehouseUid && warehouse.uid == *warehouseUid && branchUid &&
            warehouse.branchId == *branchUid) {
            here = true;
            break;
        }
    }
    if (here)
        applied.warehouseUid = warehouseUid;
    else
        applied.warning = u"La orden es para "_s + text(order, "almacen_nombre") +
                          u", que no es de esta sucursal. Elige el almacén al final."_s;
    return applied;
}

// Counts by the same test that mergeOrder uses to drop rows, so it tells beforehand how many an
// order would replace.
int previousOrderRows(const ScannedRows &current)
{
    return int(std::count_if(current.begin(), current.end(), [](const auto &row) {
        return row->origin == ScannedItem::Origin::order;
    }));
}

// Replaces the previous order's rows and keeps the others. With a read row for A, an old order row
// for B and a typed row for C, an order of A and D gives A, C, D: one dropped, one kept, one
// added.
OrderMerge mergeOrder(const ScannedRows &current, const ScannedRows &orderRows)
{
    OrderMerge merge;
    for (const auto &row : current) {
        if (row->origin == ScannedItem::Origin::order) {
            ++merge.dropped;
            continue;
        }
        // A row read or typed is its own row again, until this order's line names it.
        row->standsForOrder = false;
        merge.rows.push_back(row);
    }
    // Only the rows held before the order's lines are searched, so two order lines of one product
    // never merge with each other.
    const std::size_t held = merge.rows.size();
    for (const auto &line : orderRows) {
        // The first row read or typed for the product stands for the order's line, with what
        // was read and typed into it.
        const auto end = merge.rows.begin() + qsizetype(held);
        // A row already standing for a line is passed over: two order lines of one product with a
        // single read row keep that row for the first and add the second. The end is computed anew
        // each time because push_back may move the storage.
        const auto same = std::find_if(merge.rows.begin(), end, [&line](const auto &row) {
            return !row->standsForOrder && row->productUid == line->productUid;
        });
        if (same != end) {
            (*same)->standsForOrder = true;
            ++merge.kept;
        } else {
            merge.rows.push_back(line);
            ++merge.added;
        }
    }
    return merge;
}

// A matching order row takes the new line's quantity and cost in place, replacing and not adding
// to them. Lines that match nothing are appended as they come.
ScannedRows mergeReading(const ScannedRows &current, const ScannedRows &read)
{
    // The previous reading gives way; the order's lines and the rows typed stay.
    ScannedRows rows;
    // A row from an earlier reading survives only if it stands for an order line; otherwise
    // reading the ticket again would list it twice.
    for (const auto &row : current) {
        if (row->origin != ScannedItem::Origin::read || row->standsForOrder)
            rows.push_back(row);
    }
    std::vector<bool> taken(rows.size(), false);
    for (const auto &line : read) {
        bool merged = false;
        for (std::size_t i = 0; i < rows.size() && line->productUid; ++i) {
            ScannedItem &row = *rows[i];
            if (taken[i] || !row.orderLine() || row.productUid != line->productUid)
                continue;
            // What arrived, as the ticket says; the lot and the date typed stay.
            row.quantity = line->quantity;
            row.unitCost = line->unitCost;
            taken[i] = true;
            merged = true;
            break;
        }
        if (!merged)
            rows.push_back(line);
    }
    return rows;
}

LineFigures lineFigures(const Json &line, const QString &presentation, const QString &unitSymbol)
{
    const double ordered = num(line, "cantidad_pedida");
    const double received = num(line, "cantidad_recibida");
    const double cost = num(line, "costo_unitario");
    // Presence is checked apart from the value: a missing factor means 1, while one that is
    // present but unreadable becomes 0 and takes the plain form below.
    const Json *factorValue =
        line.is_object() ? json::firstPresent(line, {"factor_conversion"}) : nullptr;
    const double factor = factorValue ? num(factorValue) : 1;
    const QString unit = unitSymbol.isEmpty() ? u"pz"_s : unitSymbol;
    const auto money = [](const double value) { return AppFormat::currency().format(value); };
    LineFigures figures;
    // Without a usable factor other than 1 there is no second unit to show, and this also keeps
    // the division further down away from 0.
    if (factor == 1 || !(factor > 0)) {
        figures.quantities =
            formatQuantity(received) + u" / "_s + formatQuantity(ordered) + u' ' + unit;
        figures.cost = money(cost) + u" por "_s + unit;
        return figures;
    }
    // Ordered by the box (or any unit of many pieces): both, as receiving counts in pieces.
    const QString bought =
        presentation.isEmpty() ? u"× "_s + formatQuantity(factor) + u' ' + unit : presentation;
    // Shows the count in the unit ordered and, in parentheses, in base units: 1 of 3 boxes of 12
    // reads 1 / 3 and then 12 / 36. A box cost of 120 is shown next to 10 per unit.
    figures.quantities = formatQuantity(received) + u" / "_s + formatQuantity(ordered) + u' ' +
                         bought + u" ("_s + formatQuantity(received * factor) + u" / "_s +
                         formatQuantity(ordered * factor) + u' ' + unit + u")"_s;
    figures.cost = money(cost) + u" por "_s +
                   (presentation.isEmpty() ? formatQuantity(factor) + u' ' + unit : presentation) +
                   u" · "_s + money(cost / factor) + u" por "_s + unit;
    return figures;
}

// Without permission everything stays false. Otherwise the state decides, and cancelling also
// looks at the lines.
Actions actionsFor(const Json &order, const bool mayAct)
{
    Actions actions;
    if (!mayAct)
        return actions;
    const QString estado = text(order, "estado");
    bool anyReceived = false;
    const Json *details = order.is_object() ? json::firstPresent(order, {"detalles"}) : nullptr;
    if (details && details->is_array()) {
        for (const Json &line : *details)
            anyReceived = anyReceived || num(line, "cantidad_recibida") > 0;
    }
    actions.receive = estado == u"borrador"_s || estado == u"enviada"_s || estado == u"parcial"_s;
    actions.send = estado == u"borrador"_s;
    // One line with something received rules out cancelling, even while the state still says
    // "enviada".
    actions.cancel = (estado == u"borrador"_s || estado == u"enviada"_s) && !anyReceived;
    return actions;
}

Badge badgeFor(const QString &estado)
{
    if (estado == u"borrador"_s)
        return {u"Borrador"_s, AppBadgeVariant::secondary};
    if (estado == u"enviada"_s)
        return {u"Enviada"_s, AppBadgeVariant::warning};
    if (estado == u"parcial"_s)
        return {u"Parcial"_s, AppBadgeVariant::warning};
    if (estado == u"recibida"_s)
        return {u"Recibida"_s, AppBadgeVariant::success};
    if (estado == u"cancelada"_s)
        return {u"Cancelada"_s, AppBadgeVariant::outline};
    // A state not known here is shown by its own text, so it stays visible to the user.
    return {estado, AppBadgeVariant::outline};
}

QString joined(const QString &first, const QString &second)
{
    return first + u" · "_s + second;
}

} // namespace purchaseorders
