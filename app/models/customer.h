#pragma once

#include <optional>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// A customer of the business: contact data, purchases, loyalty points, store credit and wallet.
struct Customer
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString name{};
    QString email{};
    QString phone{};
    double totalPurchases = 0;
    DateTime lastPurchase{};
    qint64 loyaltyPoints = 0;
    qint64 totalPointsEarned = 0;
    qint64 totalPointsRedeemed = 0;
    double creditBalance = 0;
    double creditLimit = 0;
    double saldoMonedero = 0;
    bool isActive = true;
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};

    // A field left out keeps its value; `uid` and `lastSyncError` are never changed by a copy.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> name{};
        std::optional<QString> email{};
        std::optional<QString> phone{};
        std::optional<double> totalPurchases{};
        std::optional<DateTime> lastPurchase{};
        std::optional<qint64> loyaltyPoints{};
        std::optional<qint64> totalPointsEarned{};
        std::optional<qint64> totalPointsRedeemed{};
        std::optional<double> creditBalance{};
        std::optional<double> creditLimit{};
        std::optional<double> saldoMonedero{};
        std::optional<bool> isActive{};
        std::optional<QString> syncStatus{};
    };

    // The server form. Numbers go through jsonNumber (counts truncated toward zero); a missing
    // last purchase reads as now. Fails on a missing uid, a value of the wrong kind, a date that
    // does not parse or a number that is not one.
    static Customer fromJson(const Json &json);
    // The server form: 12 keys; the wallet balance, store id and sync fields are not sent.
    Json toJson() const;
    Customer copyWith(const Changes &changes) const;

    bool operator==(const Customer &) const = default;
};
