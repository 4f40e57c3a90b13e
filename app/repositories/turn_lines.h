#pragma once

#include <optional>
#include <vector>

#include <QByteArrayView>

#include "app/models/cart_item.h"

// A sale's stored lines (its "items" column) as far as a turn reads them: each line's product,
// price, quantity, tax amount and deposit mark, the rest left at its default. A busy turn holds
// thousands of lines of which these five fields are a tenth of the text, so the text is walked
// once and only those values are converted, without a tree of it. A text that does not start a
// list holds no lines; a list element that is no object is a line of defaults. Malformed text is
// a LocalStoreError, as the store's own read reports it.
std::vector<CartItem> turnLinesOf(QByteArrayView items);

// The method keys of a sale's stored payment parts (its "splitPayments" column), one per part,
// none for a part without a key written as text; none at all when the sale has no parts.
std::optional<std::vector<std::optional<QString>>> turnPaymentKeysOf(QByteArrayView parts);
