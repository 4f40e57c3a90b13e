/*
 * Moves the stock of the demo server when sales and returns arrive or are cancelled. A sale that
 * is not a rental gets a book under kApplied with its warehouse, the base units and cost of its
 * lines and whether its cancellation was applied, which keeps a repeated push from moving stock
 * twice. salePushed writes the book and takes or gives back stock. Returns go through moveReturn,
 * which looks the sale up in kSales, so the sale must be stored there first. Products are copied,
 * changed and put back whole, balance and lots together.
 */
#include "tools/fake-vendor-server/demo_sale_stock.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <QDateTime>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSales = u"ventas"_s;
const QString kReturns = u"devoluciones"_s;
const QString kProducts = u"productos"_s;

using demojson::numberOf;
using demojson::stockFigure;
using demojson::textOf;

// Tries the form with milliseconds first and plain ISO second. A missing or unreadable date gives
// nullopt, which callers treat as undated instead of failing.
std::optional<QDateTime> whenOf(const Json &record, const char *key)
{
    const QString iso = textOf(record, key);
    QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(iso, Qt::ISODate);
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

QString nowIso()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// A lot's code as the device compares it: trimmed, upper case, "LEGACY" when empty.
QString lotKey(const QString &code)
{
    const QString key = code.trimmed().toUpper();
    return key.isEmpty() ? u"LEGACY"_s : key;
}

// Some of a line's base units and the lot they came from. With an empty warehouse there is nowhere
// to put them back, and restoreLots skips them.
struct Allocation
{
    QString warehouse;
    QString code;
    double quantity = 0;
};

// The base units one unit of the line's presentation holds.
double factorOf(const Json *product, const Json &line)
{
    // Without a known product or presentation one unit counts as one base unit. A factor of 0 or
    // less is read as 1 too, since it would wipe out or reverse the movement.
    if (!product)
        return 1;
    const QString wanted = textOf(line, "presentacion_uid");
    for (const Json &presentation : product->value("presentaciones", Json::array())) {
        if (textOf(presentation, "uid") == wanted) {
            const double factor = numberOf(presentation, "factor_conversion");
            return factor > 0 ? factor : 1;
        }
    }
    return 1;
}

// The branch's warehouse now: its default one, else the first warehouse of the branch.
QString warehouseOf(const FakeVendorServer &server, const QString &branchUid)
{
    const Json *branch = server.record(u"sucursales"_s, branchUid);
    // An empty answer means that no warehouse is known; takeStock, giveBackStock and moveReturn
    // then move nothing.
    if (!branch)
        return {};
    const QString chosen = textOf(*branch, "almacen_por_defecto_uid");
    if (!chosen.trimmed().isEmpty())
        return chosen;
    for (const Json &warehouse : server.records(u"almacenes"_s)) {
        if (textOf(warehouse, "sucursal_uid") == branchUid)
            return textOf(warehouse, "uid");
    }
    return {};
}

// Adds `delta`, which may be negative, to the product's balance in the warehouse. A missing list
// or entry is created, so a sale from a warehouse without an entry starts it below 0.
void addBalance(Json &product, const QString &warehouse, const double delta)
{
    if (!product.contains("stock_por_almacen") || !product["stock_por_almacen"].is_array())
        product["stock_por_almacen"] = Json::array();
    for (Json &balance : product["stock_por_almacen"]) {
        if (textOf(balance, "almacen_uid") == warehouse) {
            balance["cantidad"] = stockFigure(numberOf(balance, "cantidad") + delta);
            return;
        }
    }
    product["stock_por_almacen"].push_back(
        {{"almacen_uid", warehouse.toStdString()}, {"cantidad", delta}});
}

// A service is sold, never stocked: no sale, return or cancellation moves it.
bool isService(const Json &product)
{
    return textOf(product, "tipo_producto") == u"servicio"_s;
}

bool tracksLots(const Json &product)
{
    // Lot tracking needs a boolean true; a missing key or another type leaves the product with its
    // balance alone.
    const auto it = product.find("rastrear_lotes");
    return it != product.end() && it->is_boolean() && it->get<bool>();
}

// Makes sure the product has a lot list and returns a reference into it, valid just while that
// product stays in place. Callers change the lots through it.
Json &lotsOf(Json &product)
{
    if (!product.contains("lotes") || !product["lotes"].is_array())
        product["lotes"] = Json::array();
    return product["lotes"];
}

// The first lot of the warehouse under that code.
Json::iterator findLot(Json &lots, const QString &warehouse, const QString &key)
{
    // Stored codes pass through lotKey, so " a1 " is found as "A1" and an empty code as "LEGACY";
    // `key` must already be in that form.
    return std::find_if(lots.begin(), lots.end(), [&](const Json &lot) {
        return textOf(lot, "almacen_uid") == warehouse && lotKey(textOf(lot, "codigo_lote")) == key;
    });
}

// What a sale takes from its lots; a lot that runs out goes.
void takeLots(Json &product, const Json &allocations)
{
    if (!allocations.is_array())
        return;
    Json &lots = lotsOf(product);
    for (const Json &taken : allocations) {
        // Searched anew for each allocation, because erase invalidates the iterators found before.
        const auto lot =
            findLot(lots, textOf(taken, "almacen_uid"), lotKey(textOf(taken, "codigo_lote")));
        // A lot that isn't there is skipped, although takeStock has already lowered the warehouse
        // balance.
        if (lot == lots.end())
            continue;
        const double left = stockFigure(numberOf(*lot, "cantidad") - numberOf(taken, "cantidad"));
        // The tolerance treats the leftovers of floating-point subtraction as an empty lot.
        if (std::abs(left) < 1e-9)
            lots.erase(lot);
        else
            (*lot)["cantidad"] = left;
    }
}

// The lots the product's lines took in the sale, in line order; a line that names none took
// its base units from the lot "LEGACY" of `warehouse`.
std::vector<Allocation> allocationsOf(const Json &sale, const QString &productUid,
                                      const QString &warehouse, const std::vector<double> &bases)
{
    std::vector<Allocation> out;
    const Json lines = sale.value("detalles", Json::array());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (textOf(lines[i], "producto_uid") != productUid)
            continue;
        const Json taken = lines[i].value("asignaciones_lote", Json::array());
        // Allocations named on the line are used as they are, each with its own warehouse. `bases`
        // matters just for lines without any, and must follow the order of the lines.
        if (taken.is_array() && !taken.empty()) {
            for (const Json &a : taken)
                out.push_back(
                    {textOf(a, "almacen_uid"), textOf(a, "codigo_lote"), numberOf(a, "cantidad")});
        } else {
            // A line without a base counts as 0 units, which slice passes over.
            out.push_back({warehouse, u"LEGACY"_s, i < bases.size() ? bases[i] : 0});
        }
    }
    return out;
}

// `quantity` of the allocations after the first `skip` units.
std::vector<Allocation> slice(const std::vector<Allocation> &allocations, double quantity,
                              double skip)
{
    // With 3 units from lot A and 5 from lot B, a skip of 2 and a quantity of 2 give 1 from A and
    // 1 from B. When the allocations run short, fewer units come back than were asked for.
    std::vector<Allocation> out;
    for (const Allocation &allocation : allocations) {
        if (!(quantity > 0))
            break;
        double available = allocation.quantity;
        if (!(available > 0))
            continue;
        // What this allocation absorbs comes off `skip`, so the rest of the skip carries over to
        // the next one.
        const double skipped = std::min(std::max(skip, 0.0), available);
        skip = stockFigure(skip - skipped);
        available = stockFigure(available - skipped);
        if (!(available > 0))
            continue;
        const double taken = std::min(available, quantity);
        out.push_back({allocation.warehouse, allocation.code, taken});
        quantity = stockFigure(quantity - taken);
    }
    return out;
}

// Units that come back go to their lot, or to a new one of cost 0 when it is gone.
void restoreLots(Json &product, const std::vector<Allocation> &allocations)
{
    Json &lots = lotsOf(product);
    for (const Allocation &allocation : allocations) {
        if (allocation.warehouse.isEmpty())
            continue;
        const QString key = lotKey(allocation.code);
        const auto lot = findLot(lots, allocation.warehouse, key);
        // A lot that is still there grows and keeps its own cost and expiry date. Only when none
        // matches is one added below, under the normalised code, received now and without expiry.
        if (lot != lots.end()) {
            (*lot)["cantidad"] = stockFigure(numberOf(*lot, "cantidad") + allocation.quantity);
            continue;
        }
        lots.push_back({{"almacen_uid", allocation.warehouse.toStdString()},
                        {"codigo_lote", key.toStdString()},
                        {"cantidad", allocation.quantity},
                        {"costo_unitario", 0.0},
                        {"recibido_en", nowIso().toStdString()},
                        {"fecha_caducidad", nullptr}});
    }
}

// Takes `quantity` out of `lots` of the warehouse that `accepts`, earliest expiry first;
// answers what is left to take.
double takeFrom(Json &lots, std::vector<bool> &touched, const QString &warehouse, double quantity,
                const std::function<bool(const Json &)> &accepts)
{
    // Sorting positions instead of the lots themselves leaves the stored order alone and lets
    // `touched`, which must be as long as `lots`, mark what was changed.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < lots.size(); ++i) {
        if (textOf(lots[i], "almacen_uid") == warehouse && numberOf(lots[i], "cantidad") > 0 &&
            accepts(lots[i]))
            order.push_back(i);
    }
    const auto expiry = [&lots](const std::size_t i) {
        // ISO dates sort correctly as text, and a lot without expiry gets a date so late that it
        // is used last.
        const QString day = textOf(lots[i], "fecha_caducidad");
        return day.isEmpty() ? u"9999-12-31"_s : day;
    };
    std::stable_sort(order.begin(), order.end(), [&](const std::size_t a, const std::size_t b) {
        return expiry(a) < expiry(b);
    });
    for (const std::size_t i : order) {
        if (!(quantity > 0))
            break;
        const double taken = std::min(quantity, numberOf(lots[i], "cantidad"));
        lots[i]["cantidad"] = stockFigure(numberOf(lots[i], "cantidad") - taken);
        touched[i] = true;
        quantity = stockFigure(quantity - taken);
    }
    // Asked for 5 when the matching lots hold 2 and 1, it empties both and answers 2.
    return quantity;
}

// A cancelled return takes its units out of the lots it restored, then out of any lot of the
// warehouse; a lot it empties goes.
void takeBackLots(Json &product, const QString &warehouse, const std::vector<Allocation> &restored,
                  const double quantity)
{
    Json &lots = lotsOf(product);
    // Nothing is erased until the end of the method, so the positions in `touched` stay valid
    // through all the calls of takeFrom.
    std::vector<bool> touched(lots.size(), false);
    double left = quantity;
    for (const Allocation &allocation : restored) {
        if (!(left > 0))
            break;
        const QString key = lotKey(allocation.code);
        const double part = std::min(left, allocation.quantity);
        const double missing = takeFrom(lots, touched, warehouse, part, [&key](const Json &lot) {
            return lotKey(textOf(lot, "codigo_lote")) == key;
        });
        // part - missing is what was really taken: with 5 left, a part of 3 and 1 missing, left
        // becomes 3 and goes on to the later lots.
        left = stockFigure(left - (part - missing));
    }
    // Units whose lot no longer holds enough, for instance because they were sold again, come out
    // of the warehouse's other lots.
    if (left > 0)
        takeFrom(lots, touched, warehouse, left, [](const Json &) { return true; });
    Json kept = Json::array();
    for (std::size_t i = 0; i < lots.size(); ++i) {
        // Drops just the lots that this call brought to 0; one that stood at 0 before stays.
        if (!touched[i] || numberOf(lots[i], "cantidad") != 0)
            kept.push_back(lots[i]);
    }
    lots = std::move(kept);
}

// Base units of the product that the sale's returns still standing gave back; with `before`,
// only those made earlier. `except` is left out.
double returnedOf(const FakeVendorServer &server, const QString &saleUid, const QString &productUid,
                  const QString &except, const std::optional<QDateTime> &before)
{
    double returned = 0;
    for (const Json &saleReturn : server.records(kReturns)) {
        // A return with a cancelado_en no longer counts, since its units went out again.
        if (textOf(saleReturn, "venta_uid") != saleUid || textOf(saleReturn, "uid") == except ||
            !textOf(saleReturn, "cancelado_en").isEmpty())
            continue;
        if (before) {
            // With a limit given, undated returns are left out, and so are those made at the very
            // same moment.
            const std::optional<QDateTime> when = whenOf(saleReturn, "fecha");
            if (!when || !(*when < *before))
                continue;
        }
        for (const Json &item : saleReturn.value("items", Json::array())) {
            if (textOf(item, "producto_uid") == productUid)
                returned = stockFigure(returned + numberOf(item, "cantidad_base"));
        }
    }
    return returned;
}

std::vector<double> basesOf(const std::vector<DemoSaleStock::Line> &lines)
{
    std::vector<double> out;
    for (const DemoSaleStock::Line &line : lines)
        out.push_back(line.base);
    return out;
}

Json bookOf(const FakeVendorServer &server, const Json &sale)
{
    const QString warehouse = warehouseOf(server, textOf(sale, "sucursal_uid"));
    Json lines = Json::array();
    // Bases and costs are fixed from the catalogue of this moment. As long as the sale keeps its
    // number of lines, a later change of factor or cost doesn't alter what a return or a
    // cancellation moves.
    const auto lookup = [&server](const QString &uid) { return server.record(kProducts, uid); };
    for (const DemoSaleStock::Line &line : DemoSaleStock::linesOf(sale, nullptr, lookup))
        lines.push_back({{"base", line.base}, {"costo", line.cost}});
    // cancelada follows the sale's state, which suits bookPresentSales, where nothing is to be
    // moved. salePushed resets it so that a cancellation is still applied.
    return {{"uid", textOf(sale, "uid").toStdString()},
            {"almacen_uid", warehouse.toStdString()},
            {"lineas", std::move(lines)},
            {"cancelada", textOf(sale, "estado") == u"cancelada"}};
}

// The sale takes each line's base units from the warehouse it was booked in, and its lots.
void takeStock(FakeVendorServer &server, const Json &sale, const Json &book)
{
    const QString warehouse = textOf(book, "almacen_uid");
    if (warehouse.isEmpty())
        return;
    const Json lines = sale.value("detalles", Json::array());
    // The book must hold "lineas", as bookOf writes it.
    const Json &booked = book["lineas"];
    // Line i of the sale goes with entry i of the book, and the shorter list sets the end.
    for (std::size_t i = 0; i < lines.size() && i < booked.size(); ++i) {
        const QString productUid = textOf(lines[i], "producto_uid");
        // Read again for each line, so a product on two lines is lowered by both and the second
        // put doesn't overwrite the first.
        const Json *stored = server.record(kProducts, productUid);
        if (!stored || isService(*stored))
            continue;
        Json product = *stored;
        addBalance(product, warehouse, -numberOf(booked[i], "base"));
        if (tracksLots(product))
            takeLots(product, lines[i].value("asignaciones_lote", Json::array()));
        server.store().put(kProducts, productUid, std::move(product));
    }
}

// A cancellation gives back, in the branch's warehouse of now, what was sold and not returned.
void giveBackStock(FakeVendorServer &server, const Json &sale, const Json &book)
{
    const QString warehouse = warehouseOf(server, textOf(sale, "sucursal_uid"));
    if (warehouse.isEmpty())
        return;
    const QString saleUid = textOf(sale, "uid");
    // Bases come from the book. If its lines don't match the sale's in number, linesOf has no
    // catalogue to ask here and takes the plain quantities.
    const std::vector<double> bases = basesOf(DemoSaleStock::linesOf(sale, &book, {}));
    const Json lines = sale.value("detalles", Json::array());
    std::vector<std::pair<QString, double>> sold;
    for (std::size_t i = 0; i < lines.size() && i < bases.size(); ++i) {
        const QString productUid = textOf(lines[i], "producto_uid");
        if (productUid.isEmpty() || !(numberOf(lines[i], "cantidad") > 0))
            continue;
        // Lines of one product are added up first, because returns are known per product and not
        // per line.
        const auto known = std::find_if(
            sold.begin(), sold.end(), [&](const auto &entry) { return entry.first == productUid; });
        if (known == sold.end())
            sold.emplace_back(productUid, bases[i]);
        else
            known->second = stockFigure(known->second + bases[i]);
    }
    for (const auto &[productUid, quantity] : sold) {
        const double returned = returnedOf(server, saleUid, productUid, {}, std::nullopt);
        const double back = stockFigure(quantity - returned);
        const Json *stored = server.record(kProducts, productUid);
        if (!(back > 0) || !stored || isService(*stored))
            continue;
        Json product = *stored;
        addBalance(product, warehouse, back);
        // With 6 sold and 2 returned, 4 go back. The first 2 units of the allocations are skipped,
        // because the return already put them in their lots.
        if (tracksLots(product))
            restoreLots(product,
                        slice(allocationsOf(sale, productUid, warehouse, bases), back, returned));
        server.store().put(kProducts, productUid, std::move(product));
    }
}

// Moves the return's units in the branch's warehouse: back in (`sign` 1) or out again (-1).
void moveReturn(FakeVendorServer &server, const Json &saleReturn, const double sign)
{
    // The sale names the branch and its lots, so a return whose sale isn't stored moves nothing.
    const Json *sale = server.record(kSales, textOf(saleReturn, "venta_uid"));
    if (!sale || DemoSaleStock::isRental(*sale))
        return;
    const QString warehouse = warehouseOf(server, textOf(*sale, "sucursal_uid"));
    if (warehouse.isEmpty())
        return;
    const QString saleUid = textOf(*sale, "uid");
    const Json *book = server.record(DemoSaleStock::kApplied, saleUid);
    const auto lookup = [&server](const QString &uid) { return server.record(kProducts, uid); };
    // A missing book is allowed: the catalogue lookup then supplies the factors.
    const std::vector<double> bases = basesOf(DemoSaleStock::linesOf(*sale, book, lookup));
    const std::optional<QDateTime> when = whenOf(saleReturn, "fecha");
    std::map<QString, double> earlier;
    for (const Json &item : saleReturn.value("items", Json::array())) {
        const QString productUid = textOf(item, "producto_uid");
        const double quantity = numberOf(item, "cantidad_base");
        const Json *stored = server.record(kProducts, productUid);
        if (!(quantity > 0) || !stored || isService(*stored))
            continue;
        // Earlier returns used up the first units of the allocations, so this one starts after
        // them. Its own uid is left out so that it doesn't skip its own units when it is already
        // stored.
        if (!earlier.contains(productUid))
            earlier[productUid] =
                returnedOf(server, saleUid, productUid, textOf(saleReturn, "uid"), when);
        Json product = *stored;
        addBalance(product, warehouse, sign * quantity);
        if (tracksLots(product)) {
            // With allocations of 3 from lot A and 5 from lot B and 3 units returned earlier, a
            // return of 2 is placed in B.
            const std::vector<Allocation> units = slice(
                allocationsOf(*sale, productUid, warehouse, bases), quantity, earlier[productUid]);
            if (sign > 0)
                restoreLots(product, units);
            else
                takeBackLots(product, warehouse, units, quantity);
        }
        // A second item of the same product in this return goes on where the first one ended.
        earlier[productUid] = stockFigure(earlier[productUid] + quantity);
        server.store().put(kProducts, productUid, std::move(product));
    }
}

} // namespace

namespace DemoSaleStock {

bool isRental(const Json &sale)
{
    return !textOf(sale, "renta_uid").isEmpty();
}

double costPerBase(const Json &product)
{
    const Json presentations = product.value("presentaciones", Json::array());
    // A product without presentations has no known cost and counts as 0.
    if (!presentations.is_array() || presentations.empty())
        return 0;
    // The default presentation, else the first, as the device picks it.
    const Json *chosen = &presentations.front();
    for (const Json &presentation : presentations) {
        if (presentation.value("es_predeterminada", false)) {
            chosen = &presentation;
            break;
        }
    }
    // A half-kilo presentation costing 20 is 40 a kilo: the cost is of its base units.
    const double factor = numberOf(*chosen, "factor_conversion");
    return numberOf(*chosen, "costo") / (factor > 0 ? factor : 1);
}

// Gives one Line per sale line, in the same order. The book is used when it has as many lines as
// the sale, else the catalogue is, because entries are matched by position. `applied` may be null
// and `product` may be empty.
std::vector<Line> linesOf(const Json &sale, const Json *applied, const ProductLookup &product)
{
    const Json lines = sale.value("detalles", Json::array());
    const Json booked = applied ? applied->value("lineas", Json::array()) : Json::array();
    std::vector<Line> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (booked.is_array() && booked.size() == lines.size()) {
            out.push_back({numberOf(booked[i], "base"), numberOf(booked[i], "costo")});
            continue;
        }
        const Json *catalogued = product ? product(textOf(lines[i], "producto_uid")) : nullptr;
        const double base =
            stockFigure(numberOf(lines[i], "cantidad") * factorOf(catalogued, lines[i]));
        // The cost is for the whole line: 2 boxes of 12 are 24 base units and, at 5 each, cost
        // 120. An unknown product keeps its units and costs 0.
        out.push_back({base, catalogued ? base * costPerBase(*catalogued) : 0});
    }
    // A rental's articles come back: they are not a cost of what it charges.
    if (isRental(sale)) {
        for (Line &line : out)
            line.cost = 0;
    }
    return out;
}

// Stock is taken just when the sale has no book yet and `created` is true. It is given back once,
// when a cancelled state first meets a book that isn't marked. A sale that arrives already
// cancelled goes through both steps, one after the other. A push that is no longer cancelled
// doesn't clear the mark.
void salePushed(FakeVendorServer &server, const Json &sale, const bool created)
{
    const QString uid = textOf(sale, "uid");
    if (uid.isEmpty() || isRental(sale))
        return;
    const Json *known = server.record(kApplied, uid);
    Json book;
    if (known) {
        book = *known;
    } else {
        book = bookOf(server, sale);
        // bookOf copied the sale's state; without this reset, a sale that arrives cancelled would
        // skip the give-back below.
        book["cancelada"] = false;
        // A sale the server held before it kept this book already moved its stock.
        if (created)
            takeStock(server, sale, book);
    }
    if (textOf(sale, "estado") == u"cancelada" && !book.value("cancelada", false)) {
        giveBackStock(server, sale, book);
        book["cancelada"] = true;
    }
    // Stored when new or changed, so a repeated push writes nothing.
    if (!known || book != *known)
        server.store().put(kApplied, uid, std::move(book));
}

void returnTaken(FakeVendorServer &server, const Json &saleReturn)
{
    // A return the device made before it cancelled the sale arrives after the cancellation,
    // which already gave everything back.
    const Json *book = server.record(kApplied, textOf(saleReturn, "venta_uid"));
    // A sale without a book doesn't stop the return; moveReturn then works from the catalogue.
    if (book && book->value("cancelada", false))
        return;
    moveReturn(server, saleReturn, 1);
}

void returnCancelled(FakeVendorServer &server, const Json &saleReturn)
{
    // The same path with the sign turned: balances go down and takeBackLots empties the lots.
    // Nothing here remembers that it ran, so it must be called once per cancelled return.
    moveReturn(server, saleReturn, -1);
}

// Books the sales that are already held without moving their stock. Those with a book are skipped,
// so running it again changes nothing. A cancelled sale is booked as cancelled, so a later push of
// it gives nothing back.
void bookPresentSales(FakeVendorServer &server, const QString &collection)
{
    for (const Json &sale : server.records(collection)) {
        const QString uid = textOf(sale, "uid");
        if (uid.isEmpty() || isRental(sale) || server.record(kApplied, uid))
            continue;
        server.store().put(kApplied, uid, bookOf(server, sale));
    }
}

} // namespace DemoSaleStock
