#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "app/models/cart_item.h"
#include "app/models/enums.h"
#include "platform/core/date_time.h"

struct Sale;

// One ticket of a turn as the turn's detail lists it; its lines are not kept.
struct TurnTicket
{
    QString uid;
    QString folio; // the uid when the sale has none
    DateTime date;
    double total = 0;
    double discount = 0;   // Sale::discountAmount with the business's flag
    double printedTax = 0; // what its receipt printed as tax
    // What of its total is a rental's deposit: money held, not sold.
    double deposit = 0;
    PaymentMethod method = PaymentMethod::cash;
    bool credit = false;
    // Cancelled while its turn was open: listed, marked, and not added to anything.
    bool cancelled = false;
    // Cancelled after its turn closed: the turn closed with it sold, so it still counts there;
    // its refund belongs to the turn that was open when it was cancelled.
    bool cancelledLater = false;
    // The keys of its payment parts in order, each once; a sale stored without parts has none.
    QStringList methodKeys;
    // Its lines (as far as the tax reads them), stored tax and the share of its lines' value it
    // charged, kept only until its printed tax is computed.
    std::vector<CartItem> lines;
    double storedTax = 0;
    double share = 1;

    bool counts() const { return !cancelled; }
};

// The tax a ticket's receipt printed, from its lines, its stored tax and the share of the lines'
// value it charged.
using PrintedTaxOf =
    std::function<double(const std::vector<CartItem> &lines, double storedTax, double share)>;

// A turn's sales as one pass over them reads them: a compact ticket each and the totals of the
// turn's detail, which add up the tickets that count (every one but those cancelled in the turn).
struct TurnSales
{
    std::vector<TurnTicket> tickets; // newest first, cancelled ones too
    qint64 counted = 0;
    double totalSold = 0; // the deposits left out
    double deposits = 0;
    double discounts = 0;
    double taxes = 0; // as printed
    double items = 0; // the raw line quantities added, deposits left out
    // The known products the lines name that carry a tax, by uid, with it, as the caller looks
    // them up (one without a tax prints like an unknown one); kept, like the lines, only until
    // the printed tax is computed.
    QHash<QString, std::optional<QString>> productTaxes;
    // productIds(), listed where the sales were read for the caller to look up.
    QStringList namedProducts;

    // Adds one sale of a turn that closed at `closedAt` (none while open), keeping its lines for
    // the tax; with `printedTax`, its printed tax is added up at once and its lines are let go.
    void add(Sale sale, bool pricesIncludeTax, const std::optional<DateTime> &closedAt,
             const PrintedTaxOf *printedTax = nullptr);
    // The products the kept lines name, each once.
    QStringList productIds() const;
    // Each ticket's printed tax and the sum of those that count; the kept lines and products are
    // let go.
    void applyPrintedTax(const PrintedTaxOf &printedTax);
};

// How a turn treats a sale cancelled at `cancelledAt`: a turn closed before then keeps it sold.
bool cancelledAfterTheTurn(const std::optional<DateTime> &cancelledAt,
                           const std::optional<DateTime> &closedAt);
// What of a sale's lines is a rental's deposit, tax included.
double depositOf(const std::vector<CartItem> &lines);
