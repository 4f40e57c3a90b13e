#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "app/screens/purchase_scanner/purchase_scan_item.h"
#include "platform/core/json.h"

class ProductProvider;
struct Product;

namespace purchasescan {

// Visits the loaded products in catalogue order until `visit` answers false. The wizard's only
// walk over the whole catalogue.
using CatalogueWalk = std::function<void(const std::function<bool(const Product &)> &visit)>;
CatalogueWalk catalogueWalk(const ProductProvider &products);

// Whether a ticket text names a product: the trimmed, lower-cased text has 3 characters or
// more, and the product's lower-cased name contains it or, when that name also has 3 or more,
// lies within it.
bool fuzzyMatches(const QString &text, const QString &productName);
// The first product, in catalogue order, that the text names; none when none does.
std::optional<QString> fuzzyMatchProduct(const QString &text, const CatalogueWalk &walk);

// A number of a server answer: its text form read as a decimal number with a point; none
// when it does not read (null, a word, infinity).
std::optional<double> answerNumber(const Json *value);
// The text form of a key's value; none when it is missing or null.
std::optional<QString> answerText(const Json &object, const char *key);

// What the server read on a supplier's ticket ("compra"), as the wizard takes it.
struct TicketReading
{
    ScannedRows rows;
    std::optional<QString> supplierName;
    // As the server named it; the wizard takes it only when the catalogue has it.
    std::optional<QString> supplierUid;
};
// Lines without a product are matched by their text. JsonTypeError when "renglones" is not a
// list or a line is not an object.
TicketReading readTicket(const Json &compra, const CatalogueWalk &walk);

} // namespace purchasescan
