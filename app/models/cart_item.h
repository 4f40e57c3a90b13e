#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "platform/core/json.h"

// The base units a sale line took from one lot.
struct CartItemLotAllocation
{
    std::optional<QString> warehouseId{};
    std::optional<QString> lotCode{};
    double quantity = 0;

    Json toJson() const;

    bool operator==(const CartItemLotAllocation &) const = default;
};

// One line of the open ticket and, once paid, of the stored sale.
struct CartItem
{
    std::optional<QString> productId{};
    std::optional<QString> presentationId{};
    std::optional<QString> productName{};
    std::optional<double> productPrice{};
    std::optional<QString> productImage{};
    std::optional<double> taxAmount = 0.0;
    bool isPromoGift = false;
    std::optional<QString> promotionId{};
    std::optional<QString> sourceProductId{};
    bool prescriptionRequired = false;
    std::optional<QString> doctorId{};
    std::optional<QString> doctorName{};
    std::optional<QString> prescriptionNumber{};
    double quantity = 1;  // in units of the presentation
    double factorConversion = 1;
    std::optional<QString> unitSymbol{};
    bool isBulk = false;
    std::vector<CartItemLotAllocation> lotAllocations{};
    // A rental's deposit: money held until the goods come back, never a sale.
    bool isDeposit = false;

    // Only these fields change; a field left out keeps its value, nothing can be cleared.
    struct Changes
    {
        std::optional<double> productPrice{};
        std::optional<double> taxAmount{};
        std::optional<bool> prescriptionRequired{};
        std::optional<QString> doctorId{};
        std::optional<QString> doctorName{};
        std::optional<QString> prescriptionNumber{};
        std::optional<double> quantity{};
        std::optional<std::vector<CartItemLotAllocation>> lotAllocations{};
    };

    CartItem copyWith(const Changes &changes) const;
    // The line form of the cart snapshot: 17 keys, no tax and no total.
    Json toJson() const;
    // Price (0 when none) times quantity.
    double total() const;

    bool operator==(const CartItem &) const = default;
};
