#pragma once

#include <optional>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

enum class CashCutStatus { open, closed };

// One turn of a cash register, from the opening float to the counted cash. The expected cash,
// the cash sales total and the variance come from the server only.
struct CashCut
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString registerId{};
    QString branchId{};
    DateTime openedAt{};
    std::optional<DateTime> closedAt{};
    double openingAmount = 0;
    std::optional<double> closingAmount{};
    std::optional<double> expectedAmount{};
    std::optional<double> cashSalesTotal{};
    std::optional<double> varianceAmount{};
    QString openedByUserId{};
    std::optional<QString> closedByUserId{};
    std::optional<QString> notes{};
    CashCutStatus status = CashCutStatus::open;
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};

    // No clear flags: a cut's closing fields are only ever set.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<DateTime> closedAt{};
        std::optional<double> closingAmount{};
        std::optional<QString> closedByUserId{};
        std::optional<QString> notes{};
        std::optional<CashCutStatus> status{};
        std::optional<QString> syncStatus{};
    };

    static CashCut fromJson(const Json &json);
    Json toJson() const;
    CashCut copyWith(const Changes &changes) const;

    bool operator==(const CashCut &other) const = default;
};
