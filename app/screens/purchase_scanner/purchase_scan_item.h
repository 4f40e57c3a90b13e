#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "app/models/purchase.h"

struct Product;

// One row of the purchase wizard, edited in place by its row editor.
struct ScannedItem
{
    // Where the row came from: added by hand, read from the ticket, or a pending line of the
    // loaded order.
    enum class Origin { typed, read, order };

    QString text;
    // In the product's base unit; NaN while the typed quantity does not read as a number.
    double quantity = 1;
    double unitCost = 0;
    std::optional<QString> productUid;
    // What the store needs of a lot- or expiry-tracked product.
    QString lotCode;
    std::optional<QDate> expiry;
    Origin origin = Origin::typed;
    // A row read or typed that stands for a line of the loaded order (the order's line is not
    // added again; another order loaded later lets it go back to being its own row).
    bool standsForOrder = false;

    bool mapped() const { return productUid.has_value(); }
    bool orderLine() const { return origin == Origin::order || standsForOrder; }
};

using ScannedRows = std::vector<std::shared_ptr<ScannedItem>>;

// The loaded product with that uid, null when none is loaded.
using ProductLookup = std::function<const Product *(const QString &uid)>;
// Whether the product with that uid is counted in pieces (its quantities are whole).
using WholeLookup = std::function<bool(const QString &uid)>;

namespace purchasescan {

// "Cantidad" as the field starts: a whole number without decimals, else the shortest text
// that reads back to the same value.
QString quantityText(double quantity);
// The typed quantity: a decimal number with a point; NaN when it is not one.
double parseQuantity(const QString &text);
// "Precio unitario" as the field starts: exactly two decimals.
QString costText(double cost);
// The typed unit cost, a decimal comma taken as the point; 0 when it is not a number.
double parseCost(const QString &text);

// quantity × unit cost of a row, 0 while its quantity is unreadable.
double rowAmount(const ScannedItem &row);
// The sum of the rows' amounts, not rounded.
double rowsTotal(const ScannedRows &rows);

// The row's name on screen: its text while unmapped, else the loaded product's name (its
// text when the product is not loaded).
QString itemLabel(const ScannedItem &row, const ProductLookup &lookup);

// Why the items step cannot be left, and the row to show for it; none when it can. A purchase
// also needs a readable quantity above 0, a cost not below 0 and the lot and expiry of tracked
// products; an order skips such rows when it is saved.
struct Refusal
{
    QString message;
    std::optional<int> row;
};
std::optional<Refusal> verificationRefusal(const ScannedRows &rows, bool orderMode,
                                           const ProductLookup &lookup,
                                           const WholeLookup &whole = {});

// The checks of "Guardar compra", in order; none when the purchase can be built.
std::optional<QString> purchaseSaveRefusal(const ScannedRows &rows, bool ordersRequired,
                                           const std::optional<QString> &orderUid,
                                           const std::optional<QString> &supplierUid,
                                           const std::optional<QString> &warehouseUid);

// The purchase of the mapped rows, in row order, "pendiente".
Purchase buildPurchase(const ScannedRows &rows, const QString &uid, const DateTime &date,
                       const QString &supplierUid, const QString &warehouseUid,
                       const std::optional<QString> &orderUid, const ProductLookup &lookup);

// The notice under the summary's total.
QString avisoCostos(bool actualizanCosto, const QString &ajustePrecio);

// "Compra #" and the last six characters of the uid (the whole uid when shorter).
QString purchaseName(const QString &uid);

} // namespace purchasescan
