/*
 * Converts a held ticket to and from its stored map, and reads the server's form of it. fromMap()
 * takes the item count and total as they were saved, while fromApiMap() first brings the server's
 * items into snapshot form and then adds both up from the lines. Lookups go through the tolerant
 * readers of snapshotread, so a bad value costs its field and not the ticket.
 */
#include "app/providers/pos/suspended_sale_entry.h"

#include <limits>

#include "app/providers/pos/snapshot_reading.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Unlike snapshotread::text(), this hands a map or list to json::textForm too instead of reading
// it as absent. Null gives an empty text.
QString heldText(const Json *value)
{
    if (!value)
        return QString();
    return value->is_string() ? json::toQString(*value) : json::textForm(*value);
}

// Without a readable date the ticket counts as held now, so reading the same map twice can give
// entries that differ in createdAt.
DateTime heldDate(const Json *value)
{
    if (value && value->is_string()) {
        if (const auto parsed = DateTime::tryParse(json::toQString(*value)))
            return *parsed;
    }
    return DateTime::now();
}

} // namespace

Json SuspendedSaleEntry::toMap() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["label"] = json::fromQString(label);
    out["createdAt"] = json::fromQString(createdAt.toLocal().toIso8601String());
    out["itemCount"] = itemCount;
    out["total"] = total;
    out["snapshot"] = snapshot.is_object() ? snapshot : Json::object();
    return out;
}

SuspendedSaleEntry SuspendedSaleEntry::fromMap(const Json &map)
{
    namespace read = snapshotread;
    SuspendedSaleEntry entry;
    entry.id = heldText(read::at(map, "id"));
    entry.label = shownText(heldText(read::at(map, "label")));
    entry.createdAt = heldDate(read::at(map, "createdAt"));
    entry.itemCount = read::integer(read::at(map, "itemCount")).value_or(0);
    entry.total = read::number(read::at(map, "total")).value_or(0.0);
    const Json *snapshot = read::at(map, "snapshot");
    entry.snapshot = snapshot && snapshot->is_object() ? *snapshot : Json::object();
    return entry;
}

SuspendedSaleEntry SuspendedSaleEntry::fromApiMap(const Json &map)
{
    namespace read = snapshotread;
    SuspendedSaleEntry entry;
    entry.id = heldText(read::at(map, "uid"));
    entry.label = shownText(heldText(read::at(map, "label")));
    entry.createdAt = heldDate(read::at(map, "fecha"));

    const Json *type = read::at(map, "discount_type");
    const double discountValue = read::number(read::at(map, "discount_value")).value_or(0.0);
    const Json *items = read::at(map, "items");
    const Json *lines = nullptr;
    // The items come in two forms. A map is already a whole snapshot and is kept untouched; a list
    // is wrapped into one together with the entry's discount. In both forms the total below uses
    // the discount given beside the items.
    if (items && items->is_object()) {
        entry.snapshot = *items;
        const Json *own = read::at(*items, "items");
        lines = own && own->is_array() ? own : nullptr;
    } else {
        const bool isList = items && items->is_array();
        entry.snapshot = Json::object();
        entry.snapshot["items"] = isList ? *items : Json::array();
        entry.snapshot["discountType"] = type ? *type : Json("percent");
        entry.snapshot["discountValue"] = discountValue;
        lines = isList ? items : nullptr;
    }

    double subtotal = 0;
    double tax = 0;
    if (lines) {
        for (const Json &line : *lines) {
            if (!line.is_object())
                continue;
            const double quantity = read::number(read::at(line, "quantity")).value_or(0.0);
            // The count takes whole units while the money uses the exact quantity: 2.5 units at 10
            // add 2 to the count and 25 to the subtotal.
            const qint64 whole = read::integer(read::at(line, "quantity")).value_or(0);
            // Gifts stay out of the count but still go through the sums below. An overflowing sum
            // has wrapped by the time it is noticed, so it is replaced by the bound on the side
            // the quantity was pushing to.
            if (!read::boolean(read::at(line, "isPromoGift")).value_or(false) &&
                __builtin_add_overflow(entry.itemCount, whole, &entry.itemCount))
                entry.itemCount = whole > 0 ? std::numeric_limits<qint64>::max()
                                            : std::numeric_limits<qint64>::min();
            subtotal += read::number(read::at(line, "price")).value_or(0.0) * quantity;
            tax += read::number(read::at(line, "taxAmount")).value_or(0.0) * quantity;
        }
    }
    const QString typeName = type ? heldText(type) : u"percent"_s;
    double discount = 0;
    // Two units at 100 with a tax of 16 each and 10 percent off give 200 - 20 + 32 = 212: the
    // discount is worked out on the subtotal before tax and leaves the tax as it is. A type other
    // than "percent" makes the value an amount.
    if (discountValue > 0)
        discount = typeName == u"percent"_s ? discountValue / 100 * subtotal : discountValue;
    entry.total = subtotal - discount + tax;
    return entry;
}
