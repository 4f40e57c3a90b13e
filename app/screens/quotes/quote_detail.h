#pragma once

#include <functional>

#include <QString>

#include "app/models/quote.h"

class AppOverlay;
class QWidget;

// What the detail sheet of a quote does with its buttons; each runs after the sheet closed,
// but "Compartir PDF", which leaves it open.
struct QuoteDetailActions
{
    std::function<void()> accept;
    std::function<void()> reject;
    std::function<void()> duplicate;
    std::function<void()> remove;
    std::function<void()> convert;
    std::function<void()> share;
};

// A line of the sheet: "2 pz x $10.00 = $20.00", its price with tax.
QString quoteLineText(const QuoteLine &line);
// The hint under the detail: where a quote made on the web is turned into a sale, else how to
// share it.
QString quoteDetailHint(const Quote &quote);

// The body of the sheet: customer, dates, status, lines, totals, notes and the hint.
QWidget *quoteDetailContent(const Quote &quote);
// Its buttons in rows of two: accept and reject (pending only), duplicate and delete, then
// convert (pending or accepted; enabled only for a quote made at a till) and share.
QWidget *quoteDetailButtons(AppOverlay &overlay, const Quote &quote, QuoteDetailActions actions);
