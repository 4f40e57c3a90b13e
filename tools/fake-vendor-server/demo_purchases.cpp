/*
 * Keeps the demo server's stock, lots, costs and purchase orders in step with the purchases pushed
 * to it. install registers applyPurchase for pushes, plus the order and ticket routes. An active
 * purchase raises stock line by line, sets costs and counts as received on its order; a cancelled
 * one runs the same path with the sign reversed. What makes this reversible is one kApplied record
 * per purchase, holding whether it is applied, its place in the sequence, the costs it replaced
 * and the order's earlier state. The JSON readers at the top accept alternative key names and are
 * shared through the demopurchases namespace.
 */
#include "tools/fake-vendor-server/demo_purchases.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDateTime>
#include <QLocale>

#include "platform/core/fixed_decimal.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"
#include "tools/fake-vendor-server/demo_purchases_common.h"

namespace demopurchases {

// The first key holding a text or a number wins, even when that text is empty. Nulls, booleans,
// lists and objects are passed over in favour of the next key. Numbers come back as text, so a uid
// stored as 7 reads "7".
QString textOf(const Json &object, std::initializer_list<std::string_view> keys)
{
    if (!object.is_object())
        return QString();
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it == object.end() || it->is_null())
            continue;
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        if (it->is_number_integer())
            return QString::number(it->get<qint64>());
        if (it->is_number())
            return QString::number(it->get<double>());
    }
    return QString();
}

// Amounts may be stored as numbers or as texts, so "22.50" reads 22.5. Text that isn't a finite
// number, such as "12,5" with a comma, reads 0.
double numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double number =
            QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0;
    }
    return 0;
}

// Unlike textOf, the first key that isn't null decides: if its value can't be read as a number the
// result is 0 and later keys aren't tried.
double numberOf(const Json &object, std::initializer_list<std::string_view> keys)
{
    if (!object.is_object())
        return 0;
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it != object.end() && !it->is_null())
            return numberOf(*it);
    }
    return 0;
}

// Amounts are stored as text with two decimals: 22 becomes "22.00".
std::string money(const double value)
{
    return QString::number(std::round(value * 100) / 100, 'f', 2).toStdString();
}

// Form D splits "á" into "a" and a combining mark, and dropping the marks removes the accents; "ñ"
// becomes "n" the same way. simplified() then trims and joins runs of spaces, so "  Crema  Ácida"
// becomes "crema acida".
QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toLower());
    }
    return out.simplified();
}

QString nowIso(const int daysAgo)
{
    return QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(Qt::ISODateWithMs);
}

Json errorAnswer(const char *detail)
{
    return {{"detail", detail}};
}

// An unknown uid gives an empty name rather than an error.
QString supplierName(const FakeVendorServer &server, const QString &uid)
{
    const Json *supplier = server.record(kSuppliers, uid);
    return supplier ? textOf(*supplier, {"nombre", "name"}) : QString();
}

QString warehouseName(const FakeVendorServer &server, const QString &uid)
{
    const Json *warehouse = server.record(kWarehouses, uid);
    return warehouse ? textOf(*warehouse, {"nombre", "name"}) : QString();
}

} // namespace demopurchases

namespace {

using namespace demopurchases;

// The list under the first present key of `keys` (made under the last one when none is).
Json &listIn(Json &object, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it != object.end() && it->is_array())
            return *it;
    }
    // Whatever the last key held that was not a list, such as null, is replaced by the empty list.
    // `keys` must not be empty, as its last element is read.
    Json &made = object[std::string(*(keys.end() - 1))];
    made = Json::array();
    return made;
}

// Writes `value` under the first present key of `keys`, else under the last one.
void setIn(Json &object, std::initializer_list<std::string_view> keys, Json value)
{
    // Writing to the key already present keeps a record in its own spelling instead of giving it a
    // second figure under another name. A key that holds null counts as present here.
    for (const std::string_view key : keys) {
        if (object.contains(std::string(key))) {
            object[std::string(key)] = std::move(value);
            return;
        }
    }
    object[std::string(*(keys.end() - 1))] = std::move(value);
}

// Makes codes comparable: " ab1 " and "AB1" are the same lot, and all lines without a code share
// the lot "LEGACY".
QString lotCode(const QString &code)
{
    const QString trimmed = code.trimmed().toUpper();
    return trimmed.isEmpty() ? QStringLiteral("LEGACY") : trimmed;
}

// The day of an ISO date-time text ("2025-06-10").
QString dayOf(const QString &iso)
{
    // Expiries are compared through this, so a time of day doesn't split a lot. Empty text stays
    // empty, which lets two lots without expiry match.
    return iso.left(10);
}

// The stock and lots one purchase line adds (`sign` 1) or takes back (-1) in `warehouse`.
void applyLine(Json &product, const Json &line, const QString &warehouse, const double sign,
               const QString &receivedAt)
{
    const double quantity = numberOf(line, {"cantidad"}) * sign;
    Json &balances = listIn(product, {"stockBalances", "stock_por_almacen"});
    bool found = false;
    for (Json &balance : balances) {
        if (textOf(balance, {"warehouseId", "almacen_uid"}) != warehouse)
            continue;
        setIn(balance, {"quantity", "cantidad"},
              demojson::stockFigure(numberOf(balance, {"quantity", "cantidad"}) + quantity));
        found = true;
        break;
    }
    if (!found)
        balances.push_back({{"almacen_uid", warehouse.toStdString()}, {"cantidad", quantity}});

    // The warehouse balance is kept for every product; only products that track lots, under either
    // spelling of the flag, go on from here.
    if (!product.value("rastrear_lotes", false) && !product.value("trackLots", false))
        return;
    const QString code = lotCode(textOf(line, {"codigo_lote"}));
    const QString expiry = textOf(line, {"fecha_caducidad"});
    Json &lots = listIn(product, {"lots", "lotes"});
    // A lot is identified by warehouse, normalised code and expiry day together. The same code
    // with another expiry is a different lot.
    for (auto it = lots.begin(); it != lots.end(); ++it) {
        if (textOf(*it, {"warehouseId", "almacen_uid"}) != warehouse ||
            lotCode(textOf(*it, {"lotCode", "codigo_lote"})) != code ||
            dayOf(textOf(*it, {"expirationDate", "fecha_caducidad"})) != dayOf(expiry))
            continue;
        const double left =
            demojson::stockFigure(numberOf(*it, {"quantity", "cantidad"}) + quantity);
        // A lot that runs out is removed, not kept at zero: 10 units less 10 taken back drops it.
        // Erasing invalidates the iterator, so the function has to leave at once.
        if (left <= 0) {
            lots.erase(it);
            return;
        }
        setIn(*it, {"quantity", "cantidad"}, left);
        // Units that come in at a known cost make the lot cost that, as on the device.
        if (const double cost = numberOf(line, {"costo_unitario"}); quantity > 0 && cost > 0)
            setIn(*it, {"unitCost", "costo_unitario"}, cost);
        return;
    }
    // Taking back from a lot that no longer exists creates nothing, so no lot starts with a
    // negative quantity.
    if (quantity <= 0)
        return;
    Json lot = {{"almacen_uid", warehouse.toStdString()},
                {"codigo_lote", code.toStdString()},
                {"cantidad", quantity},
                {"costo_unitario", numberOf(line, {"costo_unitario"})},
                {"recibido_en", receivedAt.toStdString()}};
    // A missing expiry is stored as null. A given one is stored whole, although matching looks
    // only at its day.
    lot["fecha_caducidad"] = expiry.isEmpty() ? Json() : Json(expiry.toStdString());
    lots.push_back(std::move(lot));
}

// What the business settings ask of a synchronised purchase: the cost paid becomes the
// product's cost, and its sale prices follow by the same percentage or the same amount.
void applyCost(Json &product, const Json &line, const Json &settings)
{
    // A missing setting counts as on.
    if (settings.is_object() && settings.value("compras_actualizan_costo", true) == false)
        return;
    // Without a rule the percentage applies. A text other than "porcentaje" or "monto" leaves the
    // prices as they are while the costs still change.
    const std::string rule = settings.is_object() && settings.contains("compras_ajuste_precio") &&
                                     settings["compras_ajuste_precio"].is_string()
                                 ? settings["compras_ajuste_precio"].get<std::string>()
                                 : std::string("porcentaje");
    const double unitCost = numberOf(line, {"costo_unitario"});
    if (!product.contains("presentaciones") || !product["presentaciones"].is_array())
        return;
    for (Json &presentation : product["presentaciones"]) {
        const double factor = std::max(numberOf(presentation, {"factor_conversion"}), 0.0);
        const double oldCost = numberOf(presentation, {"costo"});
        // The line's cost is per base unit, so a presentation of 12 at 22 a unit costs 264. A
        // missing or zero factor counts as 1.
        const double newCost = unitCost * (factor > 0 ? factor : 1);
        // With the cost going from 20 to 22 and a price of 30, "porcentaje" gives 30 * 22 / 20 =
        // 33.00 and "monto" gives 30 + 22 - 20 = 32.00. An old cost of 0 has no ratio, so the
        // percentage rule then leaves the price alone. A presentation without a price doesn't get
        // one.
        if (presentation.contains("precio") && !presentation["precio"].is_null()) {
            const double price = numberOf(presentation["precio"]);
            if (rule == "porcentaje" && oldCost > 0)
                presentation["precio"] = money(price * newCost / oldCost);
            else if (rule == "monto")
                presentation["precio"] = money(price + newCost - oldCost);
        }
        presentation["costo"] = money(newCost);
    }
}

// The order's state from what its lines received: all of it "recibida", some "parcial",
// nothing the state it had before its first receipt.
void settleOrderState(Json &order, const QString &before)
{
    // `all` starts true and would hold for an order without lines, which is why "recibida" also
    // asks for `any`.
    bool all = true;
    bool any = false;
    // The shortfall is multiplied by the factor to get base units: with 5 boxes of 12 ordered,
    // 4.99999999 received is 0.00000012 units short and counts as complete, while 4.916667 is a
    // whole piece short and does not.
    for (const Json &line : order["detalles"]) {
        const double received = numberOf(line, {"cantidad_recibida"});
        const double factor = numberOf(line, {"factor_conversion"});
        any = any || received > 0;
        // Compared in base units, to the millionth the stock is kept to.
        all = all &&
              (received - numberOf(line, {"cantidad_pedida"})) * (factor > 0 ? factor : 1) > -1e-6;
    }
    order["estado"] = all && any ? "recibida" : any ? "parcial" : before.toStdString();
}

// Adds the purchase's quantities to what the order has received, or takes them off when `sign` is
// -1. It may write to `applied`, so the caller must store that record afterwards. An unknown order
// is ignored.
void receiveOnOrder(FakeVendorServer &server, const QString &orderUid, const Json &purchase,
                    const double sign, Json &applied)
{
    const Json *stored = server.record(DemoPurchases::kOrders, orderUid);
    if (!stored)
        return;
    Json order = *stored;
    // Kept only the first time, so applying the purchase again after a cancellation doesn't
    // replace the state noted earlier.
    if (sign > 0 && !applied.contains("estado_orden_previo"))
        applied["estado_orden_previo"] = order.value("estado", Json("enviada"));
    for (const Json &line : purchase.value("detalles", Json::array())) {
        const QString product = textOf(line, {"producto_uid"});
        for (Json &ordered : order["detalles"]) {
            if (textOf(ordered, {"producto_uid"}) != product)
                continue;
            const double factor = numberOf(ordered, {"factor_conversion"});
            // Purchase lines count base units while the order counts its own presentation: 18
            // pieces of a box of 12 are 1.5 boxes.
            const double units = numberOf(line, {"cantidad"}) / (factor > 0 ? factor : 1);
            // To the billionth of a box: 7 pieces of a box of 12 written as 0.583333 left
            // 17.000004 pieces pending, which a count in pieces refuses.
            const double received = roundToDecimals(
                std::max(numberOf(ordered, {"cantidad_recibida"}) + sign * units, 0.0), 9);
            // Written as the shortest text that reads back to the same number. Adding 0.0 turns a
            // negative zero into a plain one, so "-0" is never stored.
            ordered["cantidad_recibida"] =
                QString::number(received + 0.0, 'g', QLocale::FloatingPointShortest).toStdString();
            // The first order line with this product takes the whole quantity; without leaving
            // here, a second line of the same product would count it again.
            break;
        }
    }
    settleOrderState(order, textOf(applied, {"estado_orden_previo"}));
    server.seedRecord(DemoPurchases::kOrders, order);
}

// Costs and prices are texts or null; equal when they read the same to the cent.
bool sameAmount(const Json &a, const Json &b)
{
    // Null means no amount and equals only null, not 0. Past this point "22" and "22.00" are
    // equal, because the numbers are compared and not the texts.
    if (a.is_null() || b.is_null())
        return a.is_null() && b.is_null();
    return std::abs(numberOf(a) - numberOf(b)) < 0.005;
}

// Sets the cost and price the business settings ask for, and keeps in `book` (per product and
// presentation) what they were before this purchase and what it left.
void setCostKeepingBook(Json &product, const Json &line, const Json &settings, Json &book)
{
    // Taken before applyCost overwrites the presentations, since the old figures can't be worked
    // out from the new ones.
    Json before = Json::object();
    for (const Json &presentation : product.value("presentaciones", Json::array()))
        before[textOf(presentation, {"uid"}).toStdString()] = {
            {"costo", presentation.value("costo", Json())},
            {"precio", presentation.value("precio", Json())}};
    applyCost(product, line, settings);
    Json changed = Json::object();
    for (const Json &presentation : product.value("presentaciones", Json::array())) {
        const std::string uid = textOf(presentation, {"uid"}).toStdString();
        const Json cost = presentation.value("costo", Json());
        const Json price = presentation.value("precio", Json());
        if (!before.contains(uid) ||
            (before[uid]["costo"] == cost && before[uid]["precio"] == price))
            continue;
        changed[uid] = {{"costo", cost}, {"precio", price}};
    }
    // A purchase that changed nothing gets no entry for the product, so restoreCosts doesn't take
    // it for one that set its costs.
    if (changed.empty())
        return;
    Json &kept = book["precios"][textOf(product, {"uid"}).toStdString()];
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        Json &entry = kept[it.key()];
        // Several lines of one product: what was there before the first of them.
        if (!entry.contains("costo_antes")) {
            entry["costo_antes"] = before[it.key()]["costo"];
            entry["precio_antes"] = before[it.key()]["precio"];
        }
        // With two lines taking a cost from 20 to 22 and then to 23, the entry keeps 20 as
        // "costo_antes" and ends with 23 as "costo", the figure restoreCosts later expects to find
        // on the product.
        entry["costo"] = it.value()["costo"];
        entry["precio"] = it.value()["precio"];
    }
}

// A cancelled purchase puts back the costs and prices it set, where they still stand. When a
// later purchase set them again, they stay; that purchase then counts as having found what
// was there before this one.
void restoreCosts(FakeVendorServer &server, const Json &book)
{
    const Json kept = book.value("precios", Json::object());
    const qint64 order = book.value("secuencia", qint64(0));
    const std::vector<Json> others = server.records(DemoPurchases::kApplied);
    for (auto product = kept.begin(); product != kept.end(); ++product) {
        // Looks for the nearest later purchase still applied that set this product's costs, that
        // is, the lowest sequence above this one. The cancelled purchase is still marked as
        // applied at this point, but its own sequence isn't above itself.
        const Json *later = nullptr;
        for (const Json &other : others) {
            const qint64 otherOrder = other.value("secuencia", qint64(0));
            if (other.value("aplicada", false) && otherOrder > order &&
                other.value("precios", Json::object()).contains(product.key()) &&
                (!later || otherOrder < later->value("secuencia", qint64(0))))
                later = &other;
        }
        if (later) {
            // Say a cost of 20 was set to 22 by this purchase and to 25 by the later one. The
            // product stays at 25 and the later purchase's "costo_antes" goes from 22 to 20, so
            // cancelling that one too brings back 20.
            Json updated = *later;
            for (auto entry = product.value().begin(); entry != product.value().end(); ++entry) {
                Json &theirs = updated["precios"][product.key()][entry.key()];
                if (theirs.is_object()) {
                    theirs["costo_antes"] = entry.value()["costo_antes"];
                    theirs["precio_antes"] = entry.value()["precio_antes"];
                }
            }
            server.seedRecord(DemoPurchases::kApplied, updated);
            continue;
        }
        const QString uid = QString::fromStdString(product.key());
        const Json *stored = server.record(kProducts, uid);
        if (!stored)
            continue;
        Json updated = *stored;
        for (Json &presentation : updated["presentaciones"]) {
            const std::string key = textOf(presentation, {"uid"}).toStdString();
            if (!product.value().contains(key))
                continue;
            // Cost and price are judged separately: if only the price was changed by hand, the
            // cost still goes back.
            const Json &entry = product.value()[key];
            // A price or cost changed by hand since then stays as it was set.
            if (sameAmount(presentation.value("costo", Json()), entry["costo"]))
                presentation["costo"] = entry["costo_antes"];
            if (sameAmount(presentation.value("precio", Json()), entry["precio"]))
                presentation["precio"] = entry["precio_antes"];
        }
        server.store().put(kProducts, uid, std::move(updated));
    }
}

// A pushed purchase: an active one not yet applied raises the stock and sets the costs; a
// cancelled one that was applied gives the stock back and undoes the costs. Pushing the same
// purchase again changes nothing.
void applyPurchase(FakeVendorServer &server, const Json &purchase, bool)
{
    const QString uid = textOf(purchase, {"uid"});
    const Json *known = server.record(DemoPurchases::kApplied, uid);
    Json applied = known ? *known : Json{{"uid", uid.toStdString()}, {"aplicada", false}};
    const bool active = textOf(purchase, {"estado"}) != QStringLiteral("cancelada");
    const bool wasApplied = applied.value("aplicada", false);
    // Covers both a repeated push and a purchase that was cancelled before it was ever applied;
    // neither touches stock, costs or orders.
    if (active == wasApplied)
        return;
    const double sign = active ? 1 : -1;
    const QString warehouse = textOf(purchase, {"almacen_uid"});
    // Each application takes a new sequence number and an empty cost book, so a purchase made
    // active again after a cancellation counts as the latest and keeps nothing from its first
    // round.
    if (active) {
        applied["secuencia"] = server.store().tick();
        applied["precios"] = Json::object();
    }
    for (const Json &line : purchase.value("detalles", Json::array())) {
        const QString productUid = textOf(line, {"producto_uid"});
        // Read again for each line, because the previous line may have stored a new state of the
        // same product; two lines of one product therefore add up. A line whose product is unknown
        // is skipped.
        const Json *stored = server.record(kProducts, productUid);
        if (!stored)
            continue;
        Json product = *stored;
        applyLine(product, line, warehouse, sign, textOf(purchase, {"fecha"}));
        if (active)
            setCostKeepingBook(product, line, server.settings(), applied);
        server.store().put(kProducts, productUid, std::move(product));
    }
    if (!active)
        restoreCosts(server, applied);
    const QString order = textOf(purchase, {"orden_compra_uid"});
    if (!order.isEmpty())
        receiveOnOrder(server, order, purchase, sign, applied);
    // Stored last, since the cost book and the order's earlier state are added to `applied` in the
    // steps above. Without this record the next push of the same purchase would be applied again.
    applied["aplicada"] = active;
    server.seedRecord(DemoPurchases::kApplied, applied);
}

} // namespace

void DemoPurchases::applyStockLine(Json &product, const Json &line, const QString &warehouse,
                                   const double sign, const QString &receivedAt)
{
    applyLine(product, line, warehouse, sign, receivedAt);
}

// Finds the cost of the lot a line refers to, with the same code and expiry-day matching as
// applyLine. An empty `warehouse` accepts a lot from any warehouse. Returns 0 when no matching lot
// has a known cost.
double DemoPurchases::lotUnitCost(const Json &product, const Json &line, const QString &warehouse)
{
    if (!product.contains("lotes") && !product.contains("lots"))
        return 0;
    const QString code = lotCode(textOf(line, {"codigo_lote"}));
    const QString day = dayOf(textOf(line, {"fecha_caducidad"}));
    const Json &lots = product.contains("lotes") ? product["lotes"] : product["lots"];
    if (!lots.is_array())
        return 0;
    for (const Json &lot : lots) {
        if ((warehouse.isEmpty() || textOf(lot, {"warehouseId", "almacen_uid"}) == warehouse) &&
            lotCode(textOf(lot, {"lotCode", "codigo_lote"})) == code &&
            dayOf(textOf(lot, {"expirationDate", "fecha_caducidad"})) == day) {
            const double cost = numberOf(lot, {"costo_unitario", "unitCost"});
            // A matching lot without a cost doesn't end the search; another one, for instance in a
            // different warehouse, may have it.
            if (cost > 0)
                return cost;
        }
    }
    return 0;
}

// The handlers hold `server` by reference, so they must not run once it is gone. With `seed` false
// the hooks and routes are installed but no demo purchases are added.
void DemoPurchases::install(FakeVendorServer &server, const bool seed)
{
    server.setPushApplied(kPurchases, applyPurchase);
    server.route("GET", kOrdersPath,
                 [&server](const FakeRequest &request) { return listOrders(server, request); });
    server.route("POST", kOrdersPath,
                 [&server](const FakeRequest &request) { return createOrder(server, request); });
    // Paths below the orders path go to orderAction for both methods, while the two exact routes
    // above serve listing and creating.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        server.routePrefix(method, kOrdersPath, [&server](const FakeRequest &request) {
            return orderAction(server, request);
        });
    }
    server.route("POST", kTicketPath, [&server](const FakeRequest &request) {
        return readTicketAnswer(server, request);
    });
    if (seed)
        seedPurchases(server);
}
