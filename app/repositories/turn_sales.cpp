#include "app/repositories/turn_sales.h"

#include <QSet>

#include "app/models/sale.h"

void TurnSales::add(Sale sale, const bool pricesIncludeTax, const PrintedTaxOf *printedTax)
{
    TurnTicket ticket;
    ticket.uid = sale.uid;
    ticket.folio = sale.folio.isEmpty() ? sale.uid : sale.folio;
    ticket.date = sale.date;
    ticket.total = sale.total;
    ticket.discount = sale.discountAmount(pricesIncludeTax);
    ticket.method = sale.paymentMethod;
    ticket.credit = sale.creditDetails.has_value();
    if (sale.splitPayments) {
        for (const PaymentRecord &part : *sale.splitPayments) {
            const QString key = part.methodKey.value_or(QString());
            if (!key.isEmpty() && !ticket.methodKeys.contains(key))
                ticket.methodKeys.append(key);
        }
    }
    totalSold += ticket.total;
    discounts += ticket.discount;
    for (const CartItem &line : sale.items)
        items += line.quantity;
    if (printedTax) {
        ticket.printedTax = (*printedTax)(sale.items, sale.tax);
        taxes += ticket.printedTax;
    } else {
        ticket.storedTax = sale.tax;
        ticket.lines = std::move(sale.items);
    }
    tickets.push_back(std::move(ticket));
}

QStringList TurnSales::productIds() const
{
    QSet<QString> seen;
    QStringList out;
    for (const TurnTicket &ticket : tickets) {
        for (const CartItem &line : ticket.lines) {
            if (line.productId && !line.productId->isEmpty() && !seen.contains(*line.productId)) {
                seen.insert(*line.productId);
                out.append(*line.productId);
            }
        }
    }
    return out;
}

void TurnSales::applyPrintedTax(const PrintedTaxOf &printedTax)
{
    taxes = 0;
    for (TurnTicket &ticket : tickets) {
        ticket.printedTax = printedTax(ticket.lines, ticket.storedTax);
        taxes += ticket.printedTax;
        std::vector<CartItem>().swap(ticket.lines);
    }
    productTaxes = {};
    namedProducts = {};
}
