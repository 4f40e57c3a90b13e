/*
 * Converts ticket lines, with the lot allocations nested in them, to the JSON objects embedded in
 * stored records and back. The list functions call the item functions, which call the allocation
 * functions, so each level checks only its own shape. Reading is lenient: anything that is not an
 * array gives an empty list, and anything that is not an object gives a default value. The keys
 * are the store's property names and differ from those of CartItem::toJson, so the two forms are
 * not interchangeable.
 */
#include "app/models/cart_item_schema.h"

#include "app/models/catalog_record_util.h"
#include "platform/store/row.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

// Lists the 19 fields of CartItem and also total, which is a method there and not a field. The
// names must match the keys in cartItemSerialize and cartItemDeserialize.
const store::EmbeddedSchema &cartItemSchema()
{
    static const store::EmbeddedSchema schema(
        u"CartItem"_s,
        {
            property(u"doctorId"_s, PropertyType::Text),
            property(u"doctorName"_s, PropertyType::Text),
            property(u"factorConversion"_s, PropertyType::Real),
            property(u"isBulk"_s, PropertyType::Bool),
            property(u"isDeposit"_s, PropertyType::Bool),
            property(u"isPromoGift"_s, PropertyType::Bool),
            property(u"lotAllocations"_s, PropertyType::ObjectList, u"CartItemLotAllocation"_s),
            property(u"prescriptionNumber"_s, PropertyType::Text),
            property(u"prescriptionRequired"_s, PropertyType::Bool),
            property(u"presentationId"_s, PropertyType::Text),
            property(u"productId"_s, PropertyType::Text),
            property(u"productImage"_s, PropertyType::Text),
            property(u"productName"_s, PropertyType::Text),
            property(u"productPrice"_s, PropertyType::Real),
            property(u"promotionId"_s, PropertyType::Text),
            property(u"quantity"_s, PropertyType::Real),
            property(u"sourceProductId"_s, PropertyType::Text),
            property(u"taxAmount"_s, PropertyType::Real),
            property(u"total"_s, PropertyType::Real),
            property(u"unitSymbol"_s, PropertyType::Text),
        });
    return schema;
}

// The name given here must equal the one cartItemSchema() sets as the element type of
// lotAllocations; the two schemas are tied by that text alone.
const store::EmbeddedSchema &cartItemLotAllocationSchema()
{
    static const store::EmbeddedSchema schema(u"CartItemLotAllocation"_s,
                                              {
                                                  property(u"lotCode"_s, PropertyType::Text),
                                                  property(u"quantity"_s, PropertyType::Real),
                                                  property(u"warehouseId"_s, PropertyType::Text),
                                              });
    return schema;
}

// Unlike the cart snapshot, this form includes the tax and the total, and writes isDeposit for
// ordinary lines too.
Json cartItemSerialize(const CartItem &item)
{
    namespace e = store::embedded;
    Json allocations = Json::array();
    for (const CartItemLotAllocation &allocation : item.lotAllocations)
        allocations.push_back(cartItemLotAllocationSerialize(allocation));

    Json out = Json::object();
    out["doctorId"] = e::fromText(item.doctorId);
    out["doctorName"] = e::fromText(item.doctorName);
    out["factorConversion"] = e::fromReal(item.factorConversion);
    out["isBulk"] = item.isBulk;
    out["isDeposit"] = item.isDeposit;
    out["isPromoGift"] = item.isPromoGift;
    out["lotAllocations"] = std::move(allocations);
    out["prescriptionNumber"] = e::fromText(item.prescriptionNumber);
    out["prescriptionRequired"] = item.prescriptionRequired;
    out["presentationId"] = e::fromText(item.presentationId);
    out["productId"] = e::fromText(item.productId);
    out["productImage"] = e::fromText(item.productImage);
    out["productName"] = e::fromText(item.productName);
    out["productPrice"] = e::fromReal(item.productPrice);
    out["promotionId"] = e::fromText(item.promotionId);
    out["quantity"] = e::fromReal(item.quantity);
    out["sourceProductId"] = e::fromText(item.sourceProductId);
    out["taxAmount"] = e::fromReal(item.taxAmount);
    // Computed at the moment of writing: a price of 25 and a quantity of 2 store 50. Reading
    // ignores this value and total() works it out again, so a loaded line cannot contradict its
    // own price and quantity.
    out["total"] = e::fromReal(item.total());
    out["unitSymbol"] = e::fromText(item.unitSymbol);
    return out;
}

CartItem cartItemDeserialize(const Json &object)
{
    namespace e = store::embedded;
    // The default item has a quantity of 1 and a tax of 0, whereas an object whose taxAmount is
    // null yields a null tax below.
    if (!object.is_object())
        return CartItem{};

    std::vector<CartItemLotAllocation> allocations;
    // A missing key or a value of another type leaves the line without allocations; the rest of it
    // is still read.
    if (const auto it = object.find("lotAllocations"); it != object.end() && it->is_array()) {
        for (const Json &element : *it)
            allocations.push_back(cartItemLotAllocationDeserialize(element));
    }

    // C++ requires designated initializers in declaration order, so a new field takes the same
    // place here as in CartItem. A field left out would quietly get the struct's default on every
    // load.
    return CartItem{
        .productId = e::text(object, "productId"),
        .presentationId = e::text(object, "presentationId"),
        .productName = e::text(object, "productName"),
        .productPrice = e::real(object, "productPrice"),
        .productImage = e::text(object, "productImage"),
        // A stored null stays null: the constructor's 0 is not applied here.
        .taxAmount = e::real(object, "taxAmount"),
        .isPromoGift = e::boolean(object, "isPromoGift").value_or(false),
        .promotionId = e::text(object, "promotionId"),
        .sourceProductId = e::text(object, "sourceProductId"),
        .prescriptionRequired = e::boolean(object, "prescriptionRequired").value_or(false),
        .doctorId = e::text(object, "doctorId"),
        .doctorName = e::text(object, "doctorName"),
        .prescriptionNumber = e::text(object, "prescriptionNumber"),
        .quantity = e::real(object, "quantity").value_or(1),
        .factorConversion = e::real(object, "factorConversion").value_or(1),
        .unitSymbol = e::text(object, "unitSymbol"),
        .isBulk = e::boolean(object, "isBulk").value_or(false),
        .lotAllocations = std::move(allocations),
        .isDeposit = e::boolean(object, "isDeposit").value_or(false),
    };
}

// All three keys are written, even when the warehouse or the lot is unset.
Json cartItemLotAllocationSerialize(const CartItemLotAllocation &allocation)
{
    namespace e = store::embedded;
    Json out = Json::object();
    out["lotCode"] = e::fromText(allocation.lotCode);
    out["quantity"] = e::fromReal(allocation.quantity);
    out["warehouseId"] = e::fromText(allocation.warehouseId);
    return out;
}

// A missing quantity reads as 0, not as 1 like that of a line: an allocation that names no amount
// must not count as units taken from a lot.
CartItemLotAllocation cartItemLotAllocationDeserialize(const Json &object)
{
    namespace e = store::embedded;
    if (!object.is_object())
        return CartItemLotAllocation{};
    return CartItemLotAllocation{
        .warehouseId = e::text(object, "warehouseId"),
        .lotCode = e::text(object, "lotCode"),
        .quantity = e::real(object, "quantity").value_or(0),
    };
}

// Keeps the order of the lines. Starting from an array matters for an empty list, which is then
// stored as [] and not as null.
Json cartItemListSerialize(const std::vector<CartItem> &items)
{
    Json out = Json::array();
    for (const CartItem &item : items)
        out.push_back(cartItemSerialize(item));
    return out;
}

// Gives one item per element, in the same order. An element that is not an object is not skipped:
// a null followed by a proper line gives two items, the first a default one with a quantity of 1
// and no product.
std::vector<CartItem> cartItemListDeserialize(const Json &array)
{
    std::vector<CartItem> out;
    if (!array.is_array())
        return out;
    out.reserve(array.size());
    for (const Json &element : array)
        out.push_back(cartItemDeserialize(element));
    return out;
}
