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
    PaymentMethod method = PaymentMethod::cash;
    bool credit = false;
    // The keys of its payment parts in order, each once; a sale stored without parts has none.
    QStringList methodKeys;
    // Its lines (as far as the tax reads them) and stored tax, kept only until its printed tax
    // is computed.
    std::vector<CartItem> lines;
    double storedTax = 0;
};

// The tax a ticket's receipt printed, from its lines and its stored tax.
using PrintedTaxOf = std::function<double(const std::vector<CartItem> &lines, double storedTax)>;

// A turn's sales as one pass over its window reads them: a compact ticket each and the totals of
// the turn's detail.
struct TurnSales
{
    std::vector<TurnTicket> tickets; // newest first
    double totalSold = 0;
    double discounts = 0;
    double taxes = 0; // as printed
    double items = 0; // the raw line quantities added
    // The known products the lines name that carry a tax, by uid, with it, as the caller looks
    // them up (one without a tax prints like an unknown one); kept, like the lines, only until
    // the printed tax is computed.
    QHash<QString, std::optional<QString>> productTaxes;
    // productIds(), listed where the sales were read for the caller to look up.
    QStringList namedProducts;

    // Adds one sale (cancelled ones count like any other), keeping its lines for the tax; with
    // `printedTax`, its printed tax is added up at once and its lines are let go.
    void add(Sale sale, bool pricesIncludeTax, const PrintedTaxOf *printedTax = nullptr);
    // The products the kept lines name, each once.
    QStringList productIds() const;
    // Each ticket's printed tax and their sum; the kept lines and products are let go.
    void applyPrintedTax(const PrintedTaxOf &printedTax);
};
