/*
 * Reads and edits product records held as JSON, accepting either spelling of a key, and finds the
 * product and presentation behind a scanned or typed code. The small tolerant readers at the top
 * turn missing or odd values into defaults, and the stock, lookup and lot functions are built on
 * them. Lookups hand back copies, and the two editing functions change just the Json passed in, so
 * a caller working on a looked-up product has to write it back to the store itself. Stock balances
 * and lots are separate lists, and changing one does not change the other.
 */
#include "tools/fake-vendor-server/demo_count_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDateTime>

#include "tests/support/fake_vendor_server.h"

namespace democount {

const Json *field(const Json &object, const Keys keys)
{
    return json::firstPresent(object, keys);
}

QString textOf(const Json &object, const Keys keys)
{
    const Json *value = field(object, keys);
    if (!value)
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    return QString();
}

double numberOf(const Json *value)
{
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value->get<std::string>()).toDouble(&ok);
        return ok && std::isfinite(parsed) ? parsed : 0;
    }
    return 0;
}

double numberOf(const Json &object, const Keys keys)
{
    return numberOf(field(object, keys));
}

bool flagOf(const Json &object, const Keys keys, const bool otherwise)
{
    const Json *value = field(object, keys);
    return value && value->is_boolean() ? value->get<bool>() : otherwise;
}

double rounded(const double value, const int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double out = std::round(value * scale) / scale;
    // A tiny negative rounds to minus zero, which equals 0 but can print as "-0.0". With 3
    // decimals, -0.0004 becomes round(-0.4) = -0.0 and leaves here as plain 0.0.
    return out == 0 ? 0.0 : out;
}

std::string nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

Json presentationsOf(const Json &product)
{
    const Json *list = field(product, {"presentaciones"});
    return list && list->is_array() ? *list : Json::array();
}

double factorOf(const Json &presentation)
{
    const double factor = numberOf(presentation, {"factor_conversion"});
    // Zero, negative and unreadable factors also become 1, so the result is always above zero and
    // can be divided by.
    return factor > 0 ? factor : 1;
}

namespace {

// The pointer leads into `product` itself, so it must not outlive the product or a replacement of
// that list. When neither key holds an array, an empty list is stored under the server's own key.
Json *stockListOf(Json &product)
{
    for (const char *key : {"stock_por_almacen", "stockBalances"}) {
        if (product.contains(key) && product[key].is_array())
            return &product[key];
    }
    product["stock_por_almacen"] = Json::array();
    return &product["stock_por_almacen"];
}

} // namespace

double stockIn(const Json &product, const QString &warehouse)
{
    double total = 0;
    for (const char *key : {"stock_por_almacen", "stockBalances"}) {
        const Json *list = field(product, {key});
        if (!list || !list->is_array())
            continue;
        for (const Json &balance : *list) {
            if (textOf(balance, {"almacen_uid", "warehouseId"}) == warehouse)
                total += numberOf(balance, {"cantidad", "quantity"});
        }
        // Only the first key that holds an array is summed, so a product carrying both lists is
        // not counted twice. Several entries for the same warehouse inside that list do add up.
        break;
    }
    return total;
}

void setStockIn(Json &product, const QString &warehouse, const double quantity)
{
    Json *list = stockListOf(product);
    for (Json &balance : *list) {
        if (textOf(balance, {"almacen_uid", "warehouseId"}) == warehouse) {
            balance[balance.contains("quantity") ? "quantity" : "cantidad"] = quantity;
            return;
        }
    }
    // A warehouse without an entry gets one in the server's form, even inside a "stockBalances"
    // list. Reads still find it, because the key is chosen entry by entry.
    list->push_back({{"almacen_uid", warehouse.toStdString()}, {"cantidad", quantity}});
}

std::optional<Unit> unitByPresentation(const FakeVendorServer &server, const QString &uid)
{
    for (const Json &product : server.records(QStringLiteral("productos"))) {
        for (const Json &presentation : presentationsOf(product)) {
            if (textOf(presentation, {"uid"}) == uid)
                return Unit{product, presentation};
        }
    }
    return std::nullopt;
}

// A code as a counter types it: a barcode first, then a presentation's uid, then a product's
// exact name (its default presentation).
std::optional<Unit> unitByCode(const FakeVendorServer &server, const QString &code)
{
    const std::vector<Json> products = server.records(QStringLiteral("productos"));
    for (const Json &product : products) {
        for (const Json &presentation : presentationsOf(product)) {
            // A barcode matches only an active presentation, and a missing flag counts as active.
            // The search goes on past an inactive one, so the same barcode on another presentation
            // can still be found.
            if (textOf(presentation, {"codigo_barras", "barcode"}) == code &&
                flagOf(presentation, {"es_activo"}, true))
                return Unit{product, presentation};
        }
    }
    if (std::optional<Unit> byUid = unitByPresentation(server, code))
        return byUid;
    for (const Json &product : products) {
        // The comparison ignores case. A product of that name without presentations is passed
        // over, and the search continues with the next one.
        if (textOf(product, {"nombre", "name"}).compare(code, Qt::CaseInsensitive) != 0)
            continue;
        const Json presentations = presentationsOf(product);
        if (presentations.empty())
            continue;
        // The first presentation stands in when none is flagged as default; if several are
        // flagged, the last of them is taken.
        Json chosen = presentations.front();
        for (const Json &presentation : presentations) {
            if (flagOf(presentation, {"es_predeterminada"}, false))
                chosen = presentation;
        }
        return Unit{product, chosen};
    }
    return std::nullopt;
}

// Moves the product's lots in the warehouse by `delta`: a shortage leaves the lots that expire
// first, a surplus joins the lot that expires last (a "LEGACY" lot when there is none). Answers
// the lines of the adjustment, one per lot touched.
Json adjustLots(Json &product, const QString &warehouse, double delta, const double cost)
{
    // "lots" is used when it is an array; otherwise "lotes" is, and is set to an empty array if it
    // is not one already.
    const char *key = product.contains("lots") && product["lots"].is_array() ? "lots" : "lotes";
    if (!product.contains(key) || !product[key].is_array())
        product[key] = Json::array();
    Json &lots = product[key];
    std::vector<std::size_t> here;
    for (std::size_t i = 0; i < lots.size(); ++i) {
        if (textOf(lots[i], {"almacen_uid", "warehouseId"}) == warehouse)
            here.push_back(i);
    }
    // ISO dates sort correctly as text, and "9999" puts undated lots after the dated ones. They
    // are therefore the last to be used up and the first choice for a surplus.
    const auto expiry = [&](const std::size_t i) {
        const QString text = textOf(lots[i], {"fecha_caducidad", "expirationDate"});
        return text.isEmpty() ? QStringLiteral("9999") : text;
    };
    std::stable_sort(here.begin(), here.end(),
                     [&](std::size_t a, std::size_t b) { return expiry(a) < expiry(b); });
    const auto quantityKey = [](const Json &lot) {
        return lot.contains("quantity") ? "quantity" : "cantidad";
    };
    Json lines = Json::array();
    const auto line = [&](const Json &lot, const double change) {
        lines.push_back(
            {{"cantidad_diferencia", rounded(change, 3)},
             {"codigo_lote", textOf(lot, {"codigo_lote", "lotCode"}).toStdString()},
             {"fecha_caducidad", field(lot, {"fecha_caducidad", "expirationDate"})
                                     ? *field(lot, {"fecha_caducidad", "expirationDate"})
                                     : Json()}});
    };
    if (delta > 0) {
        if (here.empty()) {
            lots.push_back({{"almacen_uid", warehouse.toStdString()},
                            {"codigo_lote", "LEGACY"},
                            {"cantidad", delta},
                            {"costo_unitario", cost}});
            line(lots.back(), delta);
            return lines;
        }
        Json &last = lots[here.back()];
        last[quantityKey(last)] = numberOf(last, {"cantidad", "quantity"}) + delta;
        line(last, delta);
        return lines;
    }
    // With lots of 2 and 5 in order of expiry and a delta of -4, the first gives 2 and the second
    // gives 2, leaving 0 and 3 and two lines of -2. Emptied lots stay in the list. When the lots
    // hold less than the shortage, the lines add up to what was really taken, not to the delta.
    for (const std::size_t i : here) {
        if (delta >= 0)
            break;
        Json &lot = lots[i];
        const double held = numberOf(lot, {"cantidad", "quantity"});
        const double taken = std::min(held, -delta);
        // A lot already at zero or below gives nothing and gets no line.
        if (taken <= 0)
            continue;
        lot[quantityKey(lot)] = rounded(held - taken, 3);
        delta += taken;
        line(lot, -taken);
    }
    return lines;
}

} // namespace democount
