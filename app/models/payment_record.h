#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

// One part of a split payment: the business's payment-method key and the amount paid with it.
struct PaymentRecord
{
    std::optional<QString> methodKey{};
    std::optional<double> amount{};

    // Accepts the server form ("metodo_pago", "monto") and the device form ("methodKey",
    // "amount"); the key goes through normalizePaymentKey.
    static PaymentRecord fromJson(const Json &json);
    // The device form: "methodKey", "amount".
    Json toJson() const;

    bool operator==(const PaymentRecord &) const = default;
};
