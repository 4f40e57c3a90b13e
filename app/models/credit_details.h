#pragma once

#include <optional>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// The credit terms of a credit sale. Every field may be null.
struct CreditDetails
{
    std::optional<double> downPayment{};
    std::optional<qint64> months{};
    std::optional<double> interestRate{};
    std::optional<double> monthlyPayment{};
    std::optional<DateTime> dueDate{};
    std::optional<double> saldoPendiente{};
    std::optional<QString> estado{};

    // A missing "estado" reads as "pendiente"; a due date that does not parse fails the read.
    static CreditDetails fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const CreditDetails &) const = default;
};
