#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/enums.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// One transfer line: what was sent and, once received, what arrived and any incidence.
struct TransferItem
{
    std::optional<QString> productId{};
    std::optional<QString> productName{};
    double quantity = 0;
    std::optional<QString> lotCode{};
    std::optional<DateTime> expirationDate{};
    std::optional<double> receivedQuantity{};
    std::optional<QString> incidencia{};
    std::optional<QString> nota{};

    static TransferItem fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const TransferItem &other) const = default;
};

// Goods moved from one warehouse to another, at once or sent and later received.
struct Transfer
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString fromWarehouseId{};
    QString toWarehouseId{};
    DateTime date{};
    std::vector<TransferItem> items{};
    TransactionStatus status = TransactionStatus::active;
    // null or "activo" (applied at once), "borrador", "en_transito", "recibido",
    // "recibido_parcial", "con_diferencias".
    std::optional<QString> workflowState{};
    std::optional<QString> sentBy{};
    std::optional<DateTime> sentAt{};
    std::optional<QString> receivedBy{};
    std::optional<DateTime> receivedAt{};
    std::optional<QString> receiptNote{};
    std::optional<QString> sentNote{};
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError{};
    std::optional<QString> motivoCancelacion{};

    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<std::vector<TransferItem>> items{};
        std::optional<TransactionStatus> status{};
        std::optional<QString> workflowState{};
        std::optional<QString> receivedBy{};
        std::optional<DateTime> receivedAt{};
        std::optional<QString> receiptNote{};
        std::optional<QString> syncStatus{};
        std::optional<QString> motivoCancelacion{};
    };

    // "cancelado" when cancelled, else the workflow state, else "activo".
    QString effectiveState() const;
    // The effective state is "recibido", "recibido_parcial" or "con_diferencias".
    bool isReceived() const;
    // How screens and the sheet name it: "#" and the last six characters of the uid (the whole
    // uid when shorter).
    QString folio() const;

    static Transfer fromJson(const Json &json);
    Json toJson() const;
    Transfer copyWith(const Changes &changes) const;

    bool operator==(const Transfer &other) const = default;
};

// The received state of a transfer from its counted lines: "con_diferencias", "recibido_parcial"
// or "recibido".
QString transferEstadoRecibido(const std::vector<TransferItem> &items);

// The label of an incidence code recorded at reception ("danado" -> "Dañado"); empty for any
// other code.
QString transferIncidenciaLabel(const QString &code);
