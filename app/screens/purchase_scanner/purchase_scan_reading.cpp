/*
 * Turns the JSON of a supplier's ticket into rows the purchase wizard can edit. readTicket takes
 * the supplier fields first, then goes through the lines in order, pulling numbers and texts out
 * with answerNumber and answerText, which answer none for a missing or null value. A line that
 * carries no product uid is looked up by its text through a CatalogueWalk, which stops at the
 * first match. Malformed structure is thrown as an exception, so the caller gets a whole reading
 * or no reading.
 */
#include "app/screens/purchase_scanner/purchase_scan_reading.h"

#include <cmath>

#include "app/models/product.h"
#include "app/providers/product_provider.h"
#include "platform/core/finite_total.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace purchasescan {

namespace {

constexpr qsizetype kFuzzyMinimum = 3;

} // namespace

CatalogueWalk catalogueWalk(const ProductProvider &products)
{
    // The list is fetched once, when the walk is made, and held in the closure: each call of the
    // same walk goes over that same list.
    return [list = products.sharedProducts()](const std::function<bool(const Product &)> &visit) {
        for (const Product &product : *list) {
            if (!visit(product))
                return;
        }
    };
}

bool fuzzyMatches(const QString &text, const QString &productName)
{
    // With the text "coca" the name "Coca Cola" matches because it contains the text; with "coca
    // cola 600 x12" it matches because it lies within it.
    const QString needle = text.trimmed().toLower();
    if (needle.size() < kFuzzyMinimum)
        return false;
    const QString name = productName.trimmed().toLower();
    if (name.contains(needle))
        return true;
    // A name of one or two letters would lie within nearly every ticket text.
    return name.size() >= kFuzzyMinimum && needle.contains(name);
}

std::optional<QString> fuzzyMatchProduct(const QString &text, const CatalogueWalk &walk)
{
    std::optional<QString> found;
    // Leaves before the walk when no name could match. An empty std::function must not be called
    // either: it would throw std::bad_function_call.
    if (text.trimmed().size() < kFuzzyMinimum || !walk)
        return found;
    // The visitor answers true to go on and false to stop, so catalogue order decides between
    // several matches, not closeness.
    walk([&](const Product &product) {
        if (!fuzzyMatches(text, product.name))
            return true;
        found = product.uid;
        return false;
    });
    return found;
}

std::optional<double> answerNumber(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    std::optional<double> number;
    try {
        number = json::numberFromText(value);
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<QString> answerText(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return json::textForm(*it);
}

TicketReading readTicket(const Json &compra, const CatalogueWalk &walk)
{
    TicketReading reading;
    if (!compra.is_object())
        throw JsonTypeError("\"compra\" is not an object");
    // "total" is read and not used: the wizard adds the rows up itself.
    (void)answerNumber(json::firstPresent(compra, {"total"}));
    if (const std::optional<QString> name = answerText(compra, "proveedor"))
        reading.supplierName = shownText(*name);
    reading.supplierUid = idText(answerText(compra, "proveedor_uid"), "proveedor_uid");
    const Json *lines = json::firstPresent(compra, {"renglones"});
    // No "renglones" is accepted as a ticket without rows; the supplier read so far is kept.
    if (!lines)
        return reading;
    if (!lines->is_array())
        throw JsonTypeError("\"renglones\" is not a list");
    // The wizard adds the rows up: a reading whose rows overflow is refused.
    FiniteTotal total;
    for (const Json &line : *lines) {
        if (!line.is_object())
            throw JsonTypeError("a line of \"renglones\" is not an object");
        auto row = std::make_shared<ScannedItem>();
        // Bounded before it is matched against every product's name and shown.
        row->text = shownText(answerText(line, "texto").value_or(u"Artículo Desconocido"_s));
        // A line with just a text becomes 1 × 0, which the user can correct in its editor.
        row->quantity = answerNumber(json::firstPresent(line, {"cantidad"})).value_or(1);
        row->unitCost = answerNumber(json::firstPresent(line, {"costo_unitario"})).value_or(0);
        if (!total.addProduct(row->quantity, row->unitCost))
            throw NumberFormatError(kInvalidJsonNumber);
        row->productUid = idText(answerText(line, "producto_uid"), "producto_uid");
        // A uid from the server wins; the text is matched only without one.
        if (!row->productUid)
            row->productUid = fuzzyMatchProduct(row->text, walk);
        reading.rows.push_back(std::move(row));
    }
    return reading;
}

} // namespace purchasescan
