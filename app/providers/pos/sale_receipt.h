#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "app/services/printing/receipt_values.h"
#include "platform/core/date_time.h"

// What the receipt view shows of a finished sale or of a payment on account.
struct SaleReceipt
{
    std::vector<CartItem> items{}; // empty for a payment on account
    double subtotal = 0;
    double tax = 0;
    double total = 0;
    // The bare keys "efectivo", "tarjeta" and "transferencia" are shown by their names.
    QString paymentLabel{};
    QString folio{};
    DateTime date{};
    std::optional<QString> customerName{};
    double discount = 0;
    double amountReceived = 0;
    double change = 0;
    // Empty: the view works the rows out from the lines.
    std::vector<TaxBreakdownEntry> taxBreakdown{};
    std::optional<QString> note{};

    bool operator==(const SaleReceipt &) const = default;
};
