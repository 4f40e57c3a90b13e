/*
 * Copies, totals and exports one ticket line. copyWith returns a changed copy and leaves the
 * original alone, toJson nests the JSON of each lot allocation inside the line's own, and total is
 * worked out on each call, so it follows price and quantity without being updated.
 */
#include "app/models/cart_item.h"

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"

Json CartItemLotAllocation::toJson() const
{
    Json out = Json::object();
    out["warehouseId"] = recordjson::textOrNull(warehouseId);
    out["lotCode"] = recordjson::textOrNull(lotCode);
    out["quantity"] = quantity;
    return out;
}

// Starts from a full copy, so fields that have no counterpart in Changes carry over. The fields
// are independent: a new quantity does not adjust lotAllocations or taxAmount, so a caller that
// needs them to agree passes them together.
CartItem CartItem::copyWith(const Changes &c) const
{
    CartItem item = *this;
    if (c.productPrice)
        item.productPrice = c.productPrice;
    if (c.taxAmount)
        item.taxAmount = c.taxAmount;
    if (c.prescriptionRequired)
        item.prescriptionRequired = *c.prescriptionRequired;
    if (c.doctorId)
        item.doctorId = c.doctorId;
    if (c.doctorName)
        item.doctorName = c.doctorName;
    if (c.prescriptionNumber)
        item.prescriptionNumber = c.prescriptionNumber;
    if (c.quantity)
        item.quantity = *c.quantity;
    if (c.lotAllocations)
        item.lotAllocations = *c.lotAllocations;
    return item;
}

Json CartItem::toJson() const
{
    using recordjson::textOrNull;
    Json out = Json::object();
    out["id"] = textOrNull(productId);
    out["presentacion_uid"] = textOrNull(presentationId);
    out["name"] = textOrNull(productName);
    out["price"] = catalogjson::realOrNull(productPrice);
    out["image"] = textOrNull(productImage);
    out["isPromoGift"] = isPromoGift;
    out["promotionId"] = textOrNull(promotionId);
    out["sourceProductId"] = textOrNull(sourceProductId);
    out["prescriptionRequired"] = prescriptionRequired;
    out["doctorId"] = textOrNull(doctorId);
    out["doctorName"] = textOrNull(doctorName);
    out["prescriptionNumber"] = textOrNull(prescriptionNumber);
    out["quantity"] = quantity;
    out["factorConversion"] = factorConversion;
    out["unitSymbol"] = textOrNull(unitSymbol);
    out["isBulk"] = isBulk;
    // The key is present even without lots, as an empty array and not as null.
    Json allocations = Json::array();
    for (const CartItemLotAllocation &allocation : lotAllocations)
        allocations.push_back(allocation.toJson());
    out["lotAllocations"] = std::move(allocations);
    // Only a rental's deposit says so: an ordinary line keeps the snapshot's 17 keys.
    if (isDeposit)
        out["isDeposit"] = true;
    return out;
}

// Neither rounded nor taxed: 12.5 times 3 gives 37.5.
double CartItem::total() const
{
    return productPrice.value_or(0) * quantity;
}
