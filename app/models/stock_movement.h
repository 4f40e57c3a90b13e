#pragma once

#include <optional>

#include <QString>

#include "app/models/movement_type.h"
#include "platform/core/date_time.h"
#include "platform/store/database.h"

// One line of the stock ledger: a signed change of one product's stock in one warehouse.
// Movements never leave the device, except the sale returns, which are pushed from them.
struct StockMovement
{
    // The reason prefix of a sale-return movement (exact, case-sensitive, accent included).
    static const QString kSaleReturnReasonPrefix;
    // The reason prefix of a return pulled from the server, followed by the return's uid: the
    // server's stock carries it, so it never moved the local balance.
    static inline const QString kRemoteReturnReasonPrefix =
        QStringLiteral("Devolución de Venta: servidor/");

    struct Args
    {
        qint64 id = store::kAutoIncrement;
        QString productId{};
        QString warehouseId{};
        MovementType type = MovementType::sale;
        double quantity = 0;
        double balanceAfter = 0;
        QString referenceId{};
        QString reason{};
        DateTime date{};
        std::optional<QString> returnUid{};
        bool returnSynced = false;
    };

    StockMovement() : StockMovement(Args{}) {}
    // Every movement but an unpushed sale return counts as synchronised as far as returns go.
    explicit StockMovement(const Args &args);

    qint64 id = store::kAutoIncrement;
    QString productId{};
    QString warehouseId{};
    MovementType type = MovementType::sale;
    double quantity = 0;
    double balanceAfter = 0;
    QString referenceId{};
    QString reason{};
    DateTime date{};
    std::optional<QString> returnUid{};
    bool returnSynced = true;

    bool operator==(const StockMovement &other) const = default;
};
