#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/screens/purchase_scanner/purchase_scan_item.h"
#include "app/widgets/ui/app_badge_variant.h"
#include "platform/core/json.h"

struct Supplier;
struct Warehouse;

// Purchase orders as the application reads and writes them. Orders live on the server; the
// device keeps none.
namespace purchaseorders {

// A number of an order: its text form read as a decimal number with a point; 0 when it does
// not read.
double num(const Json *value);
double num(const Json &order, const char *key);
// A text of an order; empty when missing or null.
QString text(const Json &order, const char *key);
// "fecha" by AppFormat.date in its own zone; empty when it does not read.
QString dateText(const Json &order);

// The lines of a new order from the rows: mapped rows with a quantity above 0, in order.
std::vector<Json> orderLines(const ScannedRows &rows);
// The new order as it is sent; every value a text.
Json newOrder(const QString &supplierUid, const QString &warehouseUid,
              const std::vector<Json> &lines);

inline const QString kOrderTooLarge =
    QStringLiteral("La orden tiene cantidades o costos demasiado grandes para recibirla.");

inline const QString kOrderIdTooLong =
    QStringLiteral("La orden tiene un identificador demasiado largo para recibirla.");

// An order turned into the wizard's rows and choices.
struct AppliedOrder
{
    QString uid;
    QString folio;
    ScannedRows rows;
    // Set only when the catalogue has them (and the warehouse is of the selected branch).
    std::optional<QString> supplierUid;
    std::optional<QString> warehouseUid;
    // The warning when the order's warehouse belongs elsewhere; empty otherwise.
    QString warning;
    // Set, and nothing else, when the order's quantities and costs make figures that overflow
    // or its uid is longer than any.
    QString refusal;
};
AppliedOrder applyOrder(const Json &order, const ProductLookup &lookup,
                        const std::vector<Supplier> &suppliers,
                        const std::vector<Warehouse> &warehouses,
                        const std::optional<QString> &branchUid);

// What the detail sheet offers for an order.
struct Actions
{
    bool receive = false;
    bool send = false;
    bool cancel = false;
    bool any() const { return receive || send || cancel; }
};
Actions actionsFor(const Json &order, bool mayAct);

struct Badge
{
    QString text;
    AppBadgeVariant variant = AppBadgeVariant::outline;
};
Badge badgeFor(const QString &estado);

// "folio · proveedor_nombre", the sheet's "almacen_nombre · estado" and alike.
QString joined(const QString &first, const QString &second);

} // namespace purchaseorders
