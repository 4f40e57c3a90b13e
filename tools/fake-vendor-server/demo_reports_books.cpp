/*
 * Loads the stored records one request needs into a Books value, then derives from it the period
 * windows, each sale's lines and income, what each return gave back, and the headline totals. load
 * fills the lookup maps first and the refunds last, because returnedOf finds its sales, sale books
 * and products in that same Books. totalsOf takes income and cost from viewOf, subtracts what
 * returnedOf yields, and leaves its sums unrounded; totalsJson derives sales, profit and margin
 * from them and rounds on output.
 */
#include "tools/fake-vendor-server/demo_reports_books.h"

#include <algorithm>
#include <cmath>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/fake-vendor-server/demo_customers.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_reports.h"
#include "tools/fake-vendor-server/demo_sale_money.h"
#include "tools/fake-vendor-server/demo_transfers.h"

using namespace Qt::StringLiterals;

namespace demoreports {

// Integer ids come out as decimal text, so they compare equal to ids stored as strings. A missing
// key, a non-object or a value of another type gives an empty string. The contains test has to
// come first, since indexing a const object with an absent key is not allowed.
QString text(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return {};
    const Json &value = object[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// Amounts may be stored as numbers or as text: both 12.5 and "12.50" read as 12.5. Text that does
// not parse gives 0, the same as a missing key.
double number(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const Json &value = object[key];
    double out = 0;
    if (value.is_number())
        out = value.get<double>();
    else if (value.is_string())
        out = QString::fromStdString(value.get<std::string>()).toDouble();
    return std::isfinite(out) ? out : 0;
}

// Halves go away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13.
double round2(const double value)
{
    return std::round(value * 100) / 100;
}

// A count of zero or less gives 0 instead of a division by zero. 10.00 over 3 goes 1000 / 3 =
// 333.33, then 333, and so 3.33.
double averageOf(const double amount, const double count)
{
    // From whole cents, so that a true half cent rounds up as by hand (143.33 / 2 = 71.67).
    return count > 0 ? double(std::llround(double(std::llround(amount * 100)) / count)) / 100 : 0.0;
}

// Missing or unreadable text gives no date, and the totals leave such a record out.
std::optional<QDateTime> whenOf(const Json &record, const char *key)
{
    const QString iso = text(record, key);
    if (iso.isEmpty())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(iso, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return when.toLocalTime();
}

// The previous window ends exactly where the current one starts, and since the end is exclusive, a
// record at that midnight falls in only one of them.
std::pair<Window, std::optional<Window>> windowsOf(const QString &periodo, const QDateTime &now)
{
    const QDate today = now.date();
    // Windows move by calendar days and become local midnights only here, so a day of 23 or 25
    // hours at a clock change still runs from midnight to midnight.
    const auto at = [](const QDate &d) { return QDateTime(d, QTime(0, 0)); };
    if (periodo == u"hoy")
        return {{at(today), at(today.addDays(1))}, Window{at(today.addDays(-1)), at(today)}};
    if (periodo == u"semana") {
        // dayOfWeek runs from 1 on Monday to 7 on Sunday: a Wednesday moves back 1 - 3 = -2 days,
        // a Sunday 1 - 7 = -6.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {{at(monday), at(monday.addDays(7))}, Window{at(monday.addDays(-7)), at(monday)}};
    }
    if (periodo == u"anio") {
        const QDate first(today.year(), 1, 1);
        return {{at(first), at(first.addYears(1))}, Window{at(first.addYears(-1)), at(first)}};
    }
    if (periodo == u"historico")
        return {{QDateTime(QDate(1970, 1, 1), QTime(0, 0)), at(today.addDays(1))}, std::nullopt};
    // The month is also what an unrecognised period falls back to. Stepping from the first day
    // keeps addMonths from shortening the day, as it would from the 31st.
    const QDate first(today.year(), today.month(), 1);
    return {{at(first), at(first.addMonths(1))}, Window{at(first.addMonths(-1)), at(first)}};
}

// For 3.334, 3.333 and 3.333 with a total of 10, the rows round to 333 cents each, 999 in all; the
// missing cent goes to the first, giving 3.34, 3.33 and 3.33.
std::vector<double> balancedCents(const std::vector<double> &amounts, const double total)
{
    std::vector<double> out;
    out.reserve(amounts.size());
    qint64 sum = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        const qint64 cents = std::llround(amounts[i] * 100);
        out.push_back(double(cents) / 100);
        sum += cents;
        // Magnitude is compared, so a large negative row can take the difference too; on a tie the
        // earlier row keeps it.
        if (std::fabs(amounts[i]) > std::fabs(amounts[largest]))
            largest = i;
    }
    // A gap of more cents than there are rows cannot come from rounding alone, so it is left
    // visible rather than hidden in one row.
    const qint64 off = std::llround(total * 100) - sum;
    // Only what rounding row by row can lose: a cent or so.
    if (!out.empty() && off != 0 && std::llabs(off) <= qint64(amounts.size()))
        out[largest] = double(std::llround(out[largest] * 100) + off) / 100;
    return out;
}

// The cents are worked out on the net figure, then the rounded returns are added back to the
// sales, so that sales less returns gives exactly the balanced net.
std::map<QString, Named> balanced(std::map<QString, Named> by, const double total)
{
    std::vector<double> net;
    for (const auto &[name, n] : by)
        net.push_back(n.ventas - n.devoluciones);
    const std::vector<double> cents = balancedCents(net, total);
    std::size_t i = 0;
    // This walks the map in the same order as the loop that filled `net`, which is what makes
    // cents[i] belong to this row.
    for (auto &[name, n] : by) {
        // The returns stay as they were; the sales take the cent.
        n.ventas = cents[i++] + round2(n.devoluciones);
        n.devoluciones = round2(n.devoluciones);
    }
    return by;
}

// An id that matches no user still gets a label of its own, such as "Usuario 7", so its sales stay
// apart from the administrator's.
QString userName(const Books &b, const QString &id)
{
    if (id.isEmpty())
        return b.users.empty() ? u"Sin turno"_s : b.users.front().second;
    for (const auto &[uid, name] : b.users) {
        if (uid == id)
            return name;
    }
    return u"Usuario "_s + id;
}

double returnedBefore(const Books &b, const QString &saleUid, const QDateTime &until)
{
    double amount = 0;
    if (const auto found = b.refunds.find(saleUid); found != b.refunds.end()) {
        // The comparison is strict, so passing a window's end as `until` agrees with
        // Window::holds.
        for (const auto &[when, refund] : found->second)
            amount += when < until ? refund : 0;
    }
    return amount;
}

Json ranking(const std::map<QString, Named> &by)
{
    std::vector<std::pair<QString, Named>> rows(by.begin(), by.end());
    // The rows arrive in name order from the map, and the stable sort keeps that order among equal
    // sales, so ties always come out the same way.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return a.second.ventas > b.second.ventas;
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        const auto &[name, n] = rows[i];
        const double net = n.ventas - n.devoluciones;
        out.push_back({{"nombre", name.toStdString()},
                       {"ventas", round2(net)},
                       {"tickets", qint64(n.tickets)},
                       {"ticket_promedio", averageOf(net, n.tickets)},
                       {"devoluciones", round2(n.devoluciones)}});
    }
    return out;
}

// The order matters: the refunds at the end are computed from the sales, products and sale books
// loaded before them.
Books load(const FakeVendorServer &server, Users users)
{
    Books b;
    b.users = std::move(users);
    b.sales = server.records(u"ventas"_s);
    for (Json &sale : server.records(DemoReports::kHistory))
        b.sales.push_back(std::move(sale));
    // Runs once the history has been appended, so returns can find those sales too. The map holds
    // copies, and for a repeated uid the last one stays.
    for (const Json &sale : b.sales)
        b.saleByUid[text(sale, "uid")] = sale;
    b.returns = server.records(u"devoluciones"_s);
    for (Json &p : server.records(u"productos"_s)) {
        // The key first: the assignment moves the record before its left side is worked out.
        const QString uid = text(p, "uid");
        b.products[uid] = std::move(p);
    }
    for (const Json &c : server.records(u"clientes"_s))
        b.customers[text(c, "uid")] = text(c, "nombre");
    for (const Json &c : server.records(u"cajas"_s))
        b.registers[text(c, "uid")] = text(c, "nombre");
    for (const Json &s : server.records(u"sucursales"_s))
        b.branches[text(s, "uid")] = text(s, "nombre");
    b.turns = server.records(u"cortes"_s);
    b.purchases = server.records(u"compras"_s);
    for (const Json &s : server.records(u"proveedores"_s))
        b.suppliers[text(s, "uid")] = text(s, "nombre");
    b.rentals = server.records(u"rentas"_s);
    for (Json &book : server.records(DemoSaleStock::kApplied)) {
        const QString uid = text(book, "uid");
        b.saleBooks[uid] = std::move(book);
    }
    b.adjustments = server.records(u"ajustes"_s);
    for (Json &book : server.records(DemoAdjustments::kApplied)) {
        const QString uid = text(book, "uid");
        b.adjustmentBooks[uid] = std::move(book);
    }
    b.transfers = server.records(u"traspasos"_s);
    for (Json &book : server.records(DemoTransfers::kApplied)) {
        const QString uid = text(book, "uid");
        b.transferBooks[uid] = std::move(book);
    }
    for (const Json &a : server.records(u"almacenes"_s))
        b.warehouses[text(a, "uid")] = text(a, "nombre");
    b.settings = server.settings();
    b.payments = server.records(u"pagos"_s);
    // A customer without a readable date gets no entry, and so is never counted as new.
    for (const Json &since : server.records(DemoCustomers::kSince)) {
        if (const std::optional<QDateTime> when = whenOf(since, "fecha"))
            b.customerSince[text(since, "uid")] = *when;
    }
    // Must stay after saleByUid, saleBooks and products are filled: returnedOf reads all three,
    // and with an empty saleByUid every refund would come out as 0.
    for (const Json &ret : b.returns) {
        const std::optional<QDateTime> when = whenOf(ret, "fecha");
        if (!when || !text(ret, "cancelado_en").isEmpty())
            continue;
        double amount = 0;
        for (const Returned &r : returnedOf(b, ret))
            amount += r.amount;
        b.refunds[text(ret, "venta_uid")].emplace_back(*when, amount);
    }
    return b;
}

// Both spellings of the state are accepted, and a record with no state at all counts as active.
bool active(const Json &record)
{
    return text(record, "estado") != u"cancelada" && text(record, "estado") != u"cancelado";
}

// An unknown product costs 0.
double costOf(const Books &b, const QString &productUid)
{
    const auto it = b.products.find(productUid);
    return it == b.products.end() ? 0 : DemoSaleStock::costPerBase(it->second);
}

// The first presentation marked as default decides; with none marked the price is 0.
double priceOf(const Json &product)
{
    for (const Json &p : product.value("presentaciones", Json::array())) {
        if (p.value("es_predeterminada", false))
            return number(p, "precio");
    }
    return 0;
}

bool isDeposit(const Json &line)
{
    return DemoSaleMoney::isDepositLine(line);
}

bool isRentalStock(const Json &product)
{
    const QString uid = text(product, "uid");
    // contains guards the indexing of a const object. A null `renta` does not make the product
    // rental stock.
    return (product.contains("renta") && product["renta"].is_object()) ||
           uid == DemoRentals::kDepositoProduct || uid == DemoRentals::kCargoProduct;
}

SaleView viewOf(const Books &b, const Json &sale)
{
    const auto book = b.saleBooks.find(text(sale, "uid"));
    SaleView view;
    // The sale's book is passed as null when none was kept, and the lookup answers null for a
    // product that is not in the books.
    view.lines = DemoSaleStock::linesOf(
        sale, book == b.saleBooks.end() ? nullptr : &book->second, [&b](const QString &uid) {
            const auto product = b.products.find(uid);
            return product == b.products.end() ? nullptr : &product->second;
        });
    view.income = number(sale, "total");
    // A deposit taken with a rental is given back: it is not income.
    for (const Json &line : sale.value("detalles", Json::array())) {
        // Price times quantity plus tax is taken off: a sale of 1500 with one deposit of 500 and
        // no tax leaves an income of 1000.
        if (isDeposit(line))
            view.income -= number(line, "precio_unitario") * number(line, "cantidad") +
                           number(line, "monto_impuesto");
    }
    return view;
}

// Gives one entry per returned item, in the order of the return's items.
std::vector<Returned> returnedOf(const Books &b, const Json &ret)
{
    std::vector<Returned> out;
    const auto sale = b.saleByUid.find(text(ret, "venta_uid"));
    // A cancelled sale is out of the sales whole: its returns are not taken off again.
    if (sale == b.saleByUid.end() || !active(sale->second))
        return out;
    std::vector<std::pair<QString, double>> items;
    for (const Json &item : ret.value("items", Json::array()))
        items.emplace_back(text(item, "producto_uid"), number(item, "cantidad_base"));
    const SaleView view = viewOf(b, sale->second);
    std::vector<double> bases;
    for (const DemoSaleStock::Line &line : view.lines)
        bases.push_back(line.base);
    // The result is read by item position below, so `items` must not be reordered or filtered
    // after this call.
    const std::vector<double> amounts = DemoSaleMoney::returnAmounts(sale->second, bases, items);
    const Json lines = sale->second.value("detalles", Json::array());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The units come back at what they cost when they were sold.
        double base = 0;
        double cost = 0;
        // Sale lines and view lines are paired by position, and the loop stops at the shorter
        // list. All lines of the product are pooled: 2 units that cost 10 and 3 that cost 20 make
        // 5 units for 30, so 2 returned units cost 12.
        for (std::size_t l = 0; l < lines.size() && l < view.lines.size(); ++l) {
            if (text(lines[l], "producto_uid") == items[i].first) {
                base += view.lines[l].base;
                cost += view.lines[l].cost;
            }
        }
        out.push_back({items[i].first, items[i].second, amounts[i],
                       base > 0 ? items[i].second * cost / base : 0});
    }
    return out;
}

Totals totalsOf(const Books &b, const Window &w)
{
    Totals t;
    for (const Json &sale : b.sales) {
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (!when || !w.holds(*when) || !active(sale))
            continue;
        const SaleView view = viewOf(b, sale);
        t.brutas += view.income;
        ++t.tickets;
        const Json lines = sale.value("detalles", Json::array());
        for (std::size_t i = 0; i < lines.size() && i < view.lines.size(); ++i) {
            // A deposit is neither an article nor a cost, just as viewOf kept it out of the
            // income.
            if (isDeposit(lines[i]))
                continue;
            // Units as the ticket counts them: a promotion's gift is not one, though it costs.
            const auto gift = lines[i].find("es_regalo_promo");
            // A missing or non-boolean flag means an ordinary line.
            if (gift == lines[i].end() || !gift->is_boolean() || !gift->get<bool>())
                t.articulos += number(lines[i], "cantidad");
            t.costo += view.lines[i].cost;
        }
    }
    // Returns count by their own date, not the sale's: a June sale returned in July lowers July's
    // figures.
    for (const Json &ret : b.returns) {
        const std::optional<QDateTime> when = whenOf(ret, "fecha");
        if (!when || !w.holds(*when) || !text(ret, "cancelado_en").isEmpty())
            continue;
        for (const Returned &r : returnedOf(b, ret)) {
            t.devoluciones += r.amount;
            // The goods are back in stock, so their cost leaves the period along with the refunded
            // money.
            t.costo -= r.cost;
        }
    }
    for (const Json &p : b.purchases) {
        const std::optional<QDateTime> when = whenOf(p, "fecha");
        if (when && w.holds(*when) && active(p))
            t.compras += number(p, "total");
    }
    t.costo += rentalLossCost(b, w);
    return t;
}

// With 1000 gross, 100 returned and a cost of 600, sales are 900 and profit 300; 300 / 900 * 1000
// rounds to 333, a margin of 33.3 percent. Net sales of zero or less give a margin of 0.
Json totalsJson(const Totals &t)
{
    const double ventas = t.brutas - t.devoluciones;
    const double utilidad = ventas - t.costo;
    return {{"ventas_brutas", round2(t.brutas)},
            {"devoluciones", round2(t.devoluciones)},
            {"ventas", round2(ventas)},
            {"tickets", t.tickets},
            {"costo", round2(t.costo)},
            {"utilidad", round2(utilidad)},
            {"margen", ventas > 0 ? std::round(utilidad / ventas * 1000) / 10 : 0.0},
            {"ticket_promedio", averageOf(ventas, double(t.tickets))},
            {"articulos", t.articulos},
            {"compras", round2(t.compras)}};
}

} // namespace demoreports
