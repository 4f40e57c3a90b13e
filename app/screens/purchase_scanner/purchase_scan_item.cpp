/*
 * Does the arithmetic, text conversion and checks behind the wizard's rows, in free functions that
 * keep no state and change no row. Typed text becomes numbers in the parse functions, where an
 * unreadable quantity turns into NaN but an unreadable cost into 0. verificationRefusal() checks
 * the rows in detail, purchaseSaveRefusal() checks the choices a save needs, and buildPurchase()
 * then converts the mapped rows without checking them again. Products are reached through a lookup
 * that may be unset or find nothing, in which case the row's own text names it and the lot and
 * expiry checks are skipped.
 */
#include "app/screens/purchase_scanner/purchase_scan_item.h"

#include <cmath>

#include "app/models/product.h"
#include "app/utils/quantity_format.h"
#include "platform/core/double_text.h"
#include "platform/core/finite_total.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace purchasescan {

QString quantityText(const double quantity)
{
    // NaN marks an unreadable quantity, so the field gets an empty text and not the word for it.
    if (!std::isfinite(quantity))
        return QString();
    QString text = doubleToText(quantity);
    // Only a final ".0" goes: "3.0" becomes "3", while "2.5" and "10.05" stay as they are.
    if (text.endsWith(u".0"_s))
        text.chop(2);
    return text;
}

double parseQuantity(const QString &text)
{
    const std::optional<double> value = parseDouble(text.trimmed());
    // An infinite value is turned into NaN too, so the callers have a single mark for an unusable
    // quantity. Unlike parseCost(), a comma is not replaced here.
    return value && std::isfinite(*value) ? *value : std::nan("");
}

QString costText(const double cost)
{
    return toStringAsFixed(std::isfinite(cost) ? cost : 0, 2);
}

double parseCost(const QString &text)
{
    QString point = text.trimmed();
    // "12,50" is read as 12.50.
    point.replace(u',', u'.');
    const std::optional<double> value = parseDouble(point);
    return value && std::isfinite(*value) ? *value : 0;
}

double rowAmount(const ScannedItem &row)
{
    // A product that is not finite counts as 0, so a NaN quantity or an overflow never reaches the
    // screen as an amount.
    return finiteProduct(row.quantity, row.unitCost).value_or(0);
}

double rowsTotal(const ScannedRows &rows)
{
    // rowAmount() has already turned unusable rows into 0, so one unreadable quantity does not
    // spoil the sum of the others.
    FiniteTotal total;
    for (const auto &row : rows)
        total.add(rowAmount(*row));
    return total.value();
}

QString itemLabel(const ScannedItem &row, const ProductLookup &lookup)
{
    // This has to come first: the lookup below dereferences productUid.
    if (!row.productUid)
        return row.text;
    const Product *product = lookup ? lookup(*row.productUid) : nullptr;
    return product ? product->name : row.text;
}

std::optional<Refusal> verificationRefusal(const ScannedRows &rows, const bool orderMode,
                                           const ProductLookup &lookup, const WholeLookup &whole)
{
    if (rows.empty())
        return Refusal{u"Agrega al menos un artículo"_s, std::nullopt};
    // The whole list is checked for mapping before anything else, because the loops below
    // dereference productUid without testing it. The refusal names no row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]->mapped())
            return Refusal{u"Mapea todos los productos antes de continuar"_s, std::nullopt};
    }
    // Pieces come whole, in an order as in a purchase.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ScannedItem &row = *rows[i];
        // A quantity of 2.5 for a product counted in pieces is refused with its row's index. NaN
        // is passed over here; for a purchase the next loop refuses it.
        if (whole && std::isfinite(row.quantity) && !fitsUnit(row.quantity, whole(*row.productUid)))
            return Refusal{u"La cantidad de "_s + itemLabel(row, lookup) +
                               u" debe ser entera: se cuenta en piezas."_s,
                           int(i)};
    }
    // An order needs no more than mapped rows and whole pieces; quantity, cost, lot and expiry are
    // checked for purchases only.
    if (orderMode)
        return std::nullopt;
    FiniteTotal total;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ScannedItem &row = *rows[i];
        const QString label = itemLabel(row, lookup);
        // Written as a negated comparison so that NaN is refused as well: `quantity <= 0` would be
        // false for it and let it through.
        if (!(row.quantity > 0))
            return Refusal{u"La cantidad de "_s + label + u" debe ser mayor a cero."_s, int(i)};
        if (!std::isfinite(row.unitCost) || row.unitCost < 0)
            return Refusal{u"El costo de "_s + label + u" no puede ser negativo."_s, int(i)};
        // "1e308" typed as a quantity is finite; its amount, or the purchase's total, is not.
        const std::optional<double> amount = finiteProduct(row.quantity, row.unitCost);
        if (!amount)
            return Refusal{u"El importe de "_s + label + u" es demasiado grande."_s, int(i)};
        // Two rows of 1e308 each pass the check above, but their sum exceeds the range of a
        // double. The running total puts the refusal on the row that tips it over.
        if (!total.add(*amount))
            return Refusal{u"El total de la compra es demasiado grande."_s, int(i)};
        const Product *product = lookup ? lookup(*row.productUid) : nullptr;
        // Whether an unloaded product tracks lots or expiry is unknown here, so its row passes
        // without them.
        if (!product)
            continue;
        if (product->trackLots && row.lotCode.trimmed().isEmpty())
            return Refusal{u"El producto "_s + product->name + u" requiere un lote en la compra."_s,
                           int(i)};
        if (product->trackExpiry && !row.expiry)
            return Refusal{u"El producto "_s + product->name + u" requiere fecha de caducidad."_s,
                           int(i)};
    }
    return std::nullopt;
}

std::optional<QString> purchaseSaveRefusal(const ScannedRows &rows, const bool ordersRequired,
                                           const std::optional<QString> &orderUid,
                                           const std::optional<QString> &supplierUid,
                                           const std::optional<QString> &warehouseUid)
{
    if (ordersRequired && !orderUid)
        return u"Carga la orden de compra que llegó (paso de artículos)."_s;
    if (!supplierUid || !warehouseUid)
        return u"Selecciona proveedor y almacén"_s;
    // One mapped row is enough, since buildPurchase() skips the unmapped ones. An empty list falls
    // through to the refusal below.
    for (const auto &row : rows) {
        if (row->mapped())
            return std::nullopt;
    }
    return u"No hay productos mapeados para guardar"_s;
}

Purchase buildPurchase(const ScannedRows &rows, const QString &uid, const DateTime &date,
                       const QString &supplierUid, const QString &warehouseUid,
                       const std::optional<QString> &orderUid, const ProductLookup &lookup)
{
    Purchase purchase;
    purchase.uid = uid;
    purchase.supplierId = supplierUid;
    purchase.warehouseId = warehouseUid;
    purchase.date = date;
    purchase.status = TransactionStatus::active;
    purchase.ordenCompraUid = orderUid;
    purchase.syncStatus = u"pendiente"_s;
    for (const auto &row : rows) {
        if (!row->productUid)
            continue;
        PurchaseItem line;
        line.productId = row->productUid;
        const Product *product = lookup ? lookup(*row->productUid) : nullptr;
        // Without a loaded product the line still carries its uid, quantity and cost, but this
        // function gives it no name, lot or expiry.
        if (product)
            line.productName = product->name;
        line.quantity = row->quantity;
        line.unitCost = row->unitCost;
        // A lot or expiry only where the product keeps them.
        if (product && product->trackLots)
            line.lotCode = row->lotCode.trimmed();
        if (product && product->trackExpiry && row->expiry)
            line.expirationDate =
                DateTime::local(row->expiry->year(), row->expiry->month(), row->expiry->day());
        // Plain arithmetic with no finite check: a single NaN quantity would make the whole total
        // NaN, so the rows must have passed verificationRefusal() as a purchase first.
        purchase.total += line.quantity * line.unitCost;
        purchase.items.push_back(std::move(line));
    }
    return purchase;
}

QString avisoCostos(const bool actualizanCosto, const QString &ajustePrecio)
{
    if (!actualizanCosto)
        return u"El costo de los productos no cambia con esta compra."_s;
    // The default tail also serves any ajustePrecio other than the two values compared below.
    QString tail = u"sin cambiar el precio de venta"_s;
    if (ajustePrecio == u"porcentaje"_s)
        tail = u"y el precio de venta sube el mismo porcentaje"_s;
    else if (ajustePrecio == u"monto"_s)
        tail = u"y el precio de venta sube el mismo monto"_s;
    return u"Al sincronizar, el costo de cada producto queda en lo pagado "_s + tail + u"."_s;
}

QString purchaseName(const QString &uid)
{
    // The uid "abcdef12" gives "Compra #cdef12".
    return u"Compra #"_s + (uid.size() > 6 ? uid.right(6) : uid);
}

} // namespace purchasescan
