/*
 * Splits the money of a sale, its deposit and its refunds over payment methods. paidBy is the
 * base: cashOf, depositBy, soldBy and refundBy start from its list, so a new rule there for change
 * or credit reaches them too. returnAmounts works out what returned products are worth, and
 * returnedOf feeds it with the base units of the server's stock books. Amounts stay unrounded
 * doubles, and in the splits a remainder of up to half a cent (0.005) counts as nothing.
 */
#include "tools/fake-vendor-server/demo_sale_money.h"

#include <algorithm>
#include <cmath>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

using namespace Qt::StringLiterals;

namespace {

using demojson::numberOf;
using demojson::textOf;

// A list instead of a map keeps the keys in the order they first appear, which the callers rely
// on; a repeated key adds to its entry.
void add(std::vector<std::pair<QString, double>> &to, const QString &key, const double amount)
{
    for (auto &[known, sum] : to) {
        if (known == key) {
            sum += amount;
            return;
        }
    }
    to.emplace_back(key, amount);
}

} // namespace

namespace DemoSaleMoney {

QString methodKey(const QString &word)
{
    // Words are matched after trimming but with their case kept. An empty word counts as cash, and
    // an unknown one comes back trimmed as its own key.
    const QString key = word.trimmed();
    if (key == u"cash" || key.isEmpty())
        return u"efectivo"_s;
    if (key == u"card")
        return u"tarjeta"_s;
    if (key == u"transfer")
        return u"transferencia"_s;
    if (key == u"credit-card")
        return u"tarjeta_credito"_s;
    if (key == u"debit-card")
        return u"tarjeta_debito"_s;
    if (key == u"credit")
        return u"credito"_s;
    return key;
}

QString methodLabel(const Json &settings, const QString &key)
{
    // A configured method with an empty name is passed over, so the built-in label still applies.
    if (settings.is_object() && settings.contains("payment_methods") &&
        settings["payment_methods"].is_array()) {
        for (const Json &method : settings["payment_methods"]) {
            if (textOf(method, "key") == key && !textOf(method, "name").isEmpty())
                return textOf(method, "name");
        }
    }
    if (key == u"efectivo")
        return u"Efectivo"_s;
    if (key == u"tarjeta")
        return u"Tarjeta"_s;
    if (key == u"transferencia")
        return u"Transferencia"_s;
    if (key == u"monedero")
        return u"Monedero"_s;
    if (key == u"credito")
        return u"Crédito"_s;
    if (key.isEmpty())
        return u"Otro"_s;
    // A key without a label is made readable: "vale_despensa" becomes "Vale despensa".
    QString label = key;
    label.replace(u'_', u' ');
    return label.left(1).toUpper() + label.mid(1);
}

std::vector<std::pair<QString, double>> paidBy(const Json &sale)
{
    const double total = numberOf(sale, "total");
    const bool credit = sale.is_object() && sale.contains("credito") && sale["credito"].is_object();
    std::vector<std::pair<QString, double>> out;
    // end() stands for "no parts" when the sale is not an object, so the next test covers both
    // cases.
    const auto parts = sale.is_object() ? sale.find("pagos") : sale.end();
    if (parts != sale.end() && parts->is_array() && !parts->empty()) {
        double handed = 0;
        for (const Json &part : *parts) {
            const double amount = numberOf(part, "monto");
            add(out, methodKey(textOf(part, "metodo_pago")), amount);
            handed += amount;
        }
        // The cash part is written as handed over: the change went back out of the drawer.
        const double change = credit ? 0 : handed - total;
        // On a total of 87 paid with 50 by card and 50 in cash, handed is 100 and change 13, so
        // cash ends at 37. add has merged the cash parts, so the change comes off once.
        if (change > 0.005) {
            for (auto &[key, amount] : out) {
                if (key == u"efectivo")
                    amount -= change;
            }
        }
    } else {
        const QString key = methodKey(textOf(sale, "metodo_pago"));
        // A credit sale without parts took its down payment (what was received) by its method.
        const double paid = credit ? std::min(numberOf(sale, "monto_recibido"), total) : total;
        if (paid > 0.005)
            add(out, key, paid);
    }
    if (credit) {
        double paid = 0;
        for (const auto &[key, amount] : out)
            paid += amount;
        // What the payments don't cover is owed: a total of 500 with 100 down adds 400 as
        // "credito".
        if (total - paid > 0.005)
            add(out, u"credito"_s, total - paid);
    }
    return out;
}

double cashOf(const Json &sale)
{
    // On a credit sale this comes to just the cash of the down payment.
    double cash = 0;
    for (const auto &[key, amount] : paidBy(sale)) {
        if (key == u"efectivo")
            cash += amount;
    }
    return cash;
}

bool isDepositLine(const Json &line)
{
    // The mark counts just as a JSON boolean true; a text or a number there is ignored.
    const auto marked = line.is_object() ? line.find("es_deposito") : line.end();
    return textOf(line, "producto_uid") == DemoRentals::kDepositoProduct ||
           (marked != line.end() && marked->is_boolean() && marked->get<bool>());
}

double depositOf(const Json &sale)
{
    double deposit = 0;
    const Json lines = sale.is_object() ? sale.value("detalles", Json::array()) : Json::array();
    if (!lines.is_array())
        return 0;
    for (const Json &line : lines) {
        if (isDepositLine(line))
            deposit += numberOf(line, "precio_unitario") * numberOf(line, "cantidad") +
                       numberOf(line, "monto_impuesto");
    }
    return deposit;
}

std::vector<std::pair<QString, double>> depositBy(const Json &sale)
{
    double left = depositOf(sale);
    std::vector<std::pair<QString, double>> out;
    // The negated test makes a NaN end here as well.
    if (!(left > 0.005))
        return out;
    const std::vector<std::pair<QString, double>> paid = paidBy(sale);
    const auto take = [&](const bool cash) {
        for (const auto &[key, amount] : paid) {
            if ((key == u"efectivo") != cash || key == u"credito" || !(amount > 0) ||
                !(left > 0.005))
                continue;
            const double share = std::min(amount, left);
            add(out, key, share);
            left -= share;
        }
    };
    // With a deposit of 580, 300 paid by card and 700 in cash, the card takes 300 and cash the
    // other 280. The order of these two calls is what puts cash last. A deposit larger than the
    // money received leaves its rest unassigned.
    take(false);
    take(true);
    return out;
}

std::vector<std::pair<QString, double>> soldBy(const Json &sale)
{
    std::vector<std::pair<QString, double>> out = paidBy(sale);
    // The keys of depositBy come from paidBy, so each finds its entry, and a share never exceeds
    // the amount it is taken from.
    for (const auto &[key, deposit] : depositBy(sale)) {
        for (auto &[known, amount] : out) {
            if (known == key)
                amount -= deposit;
        }
    }
    return out;
}

std::vector<double> returnAmounts(const Json &sale, const std::vector<double> &bases,
                                  const std::vector<std::pair<QString, double>> &items)
{
    std::vector<double> out(items.size(), 0);
    const Json lines = sale.is_object() ? sale.value("detalles", Json::array()) : Json::array();
    if (!lines.is_array())
        return out;
    // A line's gross: its price and its tax, before the ticket's discount.
    const auto grossOf = [](const Json &line) {
        return numberOf(line, "precio_unitario") * numberOf(line, "cantidad") +
               numberOf(line, "monto_impuesto");
    };
    double saleGross = 0;
    for (const Json &line : lines)
        saleGross += grossOf(line);
    // Keeps the division below away from 0; each item then gives back 0.
    if (!(saleGross > 0))
        return out;
    const double total = numberOf(sale, "total");
    for (std::size_t i = 0; i < items.size(); ++i) {
        double soldBase = 0;
        double productGross = 0;
        // Lines of one product are pooled, since a return names products and not lines. With a
        // total of 90, products grossing 60 and 40, and 1 of the first one's 3 base units
        // returned, the result is 90 * 60 / 100 * 1 / 3 = 18.
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (textOf(lines[l], "producto_uid") != items[i].first)
                continue;
            soldBase += l < bases.size() ? bases[l] : numberOf(lines[l], "cantidad");
            productGross += grossOf(lines[l]);
        }
        // A product that is not on the ticket has no sold units and keeps its 0.
        if (soldBase > 0)
            out[i] = total * productGross / saleGross * items[i].second / soldBase;
    }
    return out;
}

double returnedOf(const FakeVendorServer &server, const Json &sale, const Json &saleReturn)
{
    std::vector<std::pair<QString, double>> items;
    for (const Json &item : saleReturn.value("items", Json::array()))
        items.emplace_back(textOf(item, "producto_uid"), numberOf(item, "cantidad_base"));
    // The book may be null; linesOf then works the bases out from the catalogue.
    const Json *book = server.record(DemoSaleStock::kApplied, textOf(sale, "uid"));
    std::vector<double> bases;
    for (const DemoSaleStock::Line &line :
         DemoSaleStock::linesOf(sale, book, [&server](const QString &product) {
             return server.record(u"productos"_s, product);
         }))
        bases.push_back(line.base);
    double amount = 0;
    for (const double part : returnAmounts(sale, bases, items))
        amount += part;
    return amount;
}

std::vector<std::pair<QString, double>> refundBy(const Json &sale, const double amount)
{
    std::vector<std::pair<QString, double>> out;
    const double total = numberOf(sale, "total");
    // Also keeps the division below away from 0. On a total of 100 paid 60 by card and 40 in cash,
    // giving back 50 splits into 30 and 20.
    if (!(total > 0) || !(amount > 0))
        return out;
    for (const auto &[key, paid] : paidBy(sale))
        out.emplace_back(key, paid * amount / total);
    return out;
}

} // namespace DemoSaleMoney
