#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// One branch (sucursal) of the company, as the server defines it. Branches are edited on the
// server only, so there is no copy operation: the pull rebuilds a stored branch field by field.
struct Branch
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    QString address;
    bool isActive = true;
    std::optional<QString> defaultWarehouseId;
    double priceAdjustPct = 0;
    double priceRounding = 0.5;
    QString phone;
    std::optional<QString> ticketBusinessName;
    std::optional<QString> ticketRfc;
    std::optional<QString> ticketSlogan;
    std::optional<QString> ticketFarewell;
    std::optional<QString> ticketPaperWidth;
    std::optional<bool> ticketShowLogo;
    std::optional<bool> ticketShowAddress;
    std::optional<bool> ticketShowPhone;
    std::optional<bool> ticketShowRfc;
    std::optional<bool> ticketShowTax;
    std::optional<bool> ticketShowPayment;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    static Branch fromJson(const Json &json);
    Json toJson() const;

    // The price as sold at this branch: adjusted by priceAdjustPct and rounded to priceRounding.
    double applyPrice(double price) const;
};

void to_json(Json &json, const Branch &branch);
