/*
 * Turns a turn's stored sales into compact tickets and running totals in a single pass. When add()
 * is given a tax function it settles the tax at once; without one it leaves the lines, the stored
 * tax and the charged share on the ticket for later. The caller then reads productIds() to look
 * the products up, and calls applyPrintedTax() last, because that call drops the lines
 * productIds() walks.
 */
#include "app/repositories/turn_sales.h"

#include <QSet>

#include "app/models/sale.h"

bool cancelledAfterTheTurn(const std::optional<DateTime> &cancelledAt,
                           const std::optional<DateTime> &closedAt)
{
    // Without either time the answer is false, so a sale cancelled in a turn still open counts as
    // cancelled within it; so does one cancelled at the very moment of closing.
    return cancelledAt && closedAt && cancelledAt->isAfter(*closedAt);
}

double depositOf(const std::vector<CartItem> &lines)
{
    double deposit = 0;
    for (const CartItem &line : lines) {
        // Tax is per unit here: a deposit line of price 100, tax 16 and quantity 2 gives 232. A
        // missing price or tax adds 0.
        if (line.isDeposit)
            deposit += (line.productPrice.value_or(0) + line.taxAmount.value_or(0)) * line.quantity;
    }
    return deposit;
}

void TurnSales::add(Sale sale, const bool pricesIncludeTax, const std::optional<DateTime> &closedAt,
                    const PrintedTaxOf *printedTax)
{
    TurnTicket ticket;
    ticket.uid = sale.uid;
    ticket.folio = sale.folio.isEmpty() ? sale.uid : sale.folio;
    ticket.date = sale.date;
    ticket.total = sale.total;
    ticket.discount = sale.discountAmount(pricesIncludeTax);
    ticket.deposit = depositOf(sale.items);
    ticket.method = sale.paymentMethod;
    ticket.credit = sale.creditDetails.has_value();
    if (sale.status == TransactionStatus::cancelled) {
        ticket.cancelledLater = cancelledAfterTheTurn(sale.canceladaEn, closedAt);
        ticket.cancelled = !ticket.cancelledLater;
    }
    if (sale.splitPayments) {
        for (const PaymentRecord &part : *sale.splitPayments) {
            const QString key = part.methodKey.value_or(QString());
            if (!key.isEmpty() && !ticket.methodKeys.contains(key))
                ticket.methodKeys.append(key);
        }
    }
    ticket.share = sale.chargedShare();
    if (ticket.counts()) {
        ++counted;
        totalSold += ticket.total - ticket.deposit;
        deposits += ticket.deposit;
        discounts += ticket.discount;
        for (const CartItem &line : sale.items) {
            if (!line.isDeposit)
                items += line.quantity;
        }
    }
    if (printedTax) {
        // The tax is computed while sale.items is still whole; the other branch moves the lines
        // away instead.
        ticket.printedTax = (*printedTax)(sale.items, sale.tax, ticket.share);
        if (ticket.counts())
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
    // The sum starts again from zero, since the loop recomputes the tax of the whole list.
    taxes = 0;
    for (TurnTicket &ticket : tickets) {
        ticket.printedTax = printedTax(ticket.lines, ticket.storedTax, ticket.share);
        if (ticket.counts())
            taxes += ticket.printedTax;
        // Swapping with an empty vector frees the storage, which clear() would leave reserved on
        // thousands of tickets.
        std::vector<CartItem>().swap(ticket.lines);
    }
    productTaxes = {};
    namedProducts = {};
}
