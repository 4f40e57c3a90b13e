#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "app/models/credit_details.h"
#include "app/models/enums.h"
#include "app/models/payment_record.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// One completed ticket: its lines, totals, how it was paid, where and when, and its sync state.
// The part of a ticket's lines' value it charges: its subtotal less its discounts, over its
// subtotal; 1 without a subtotal, never above 1.
double chargedShareOf(double subtotal, double discounts);

struct Sale
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    DateTime date{};
    std::vector<CartItem> items{};
    double subtotal = 0;
    double tax = 0;
    double total = 0;
    PaymentMethod paymentMethod = PaymentMethod::cash;
    std::optional<QString> customerId{};
    std::optional<QString> rentaUid{};
    std::optional<QString> pedidoEnLineaUid{};
    // The parking ticket whose prepared exit the sale pays.
    std::optional<QString> estacionamientoUid{};
    std::optional<QString> corteUid{};
    QString branchId{};
    QString registerId = QStringLiteral("SIN_CAJA");
    qint64 serialNumber = 0;
    QString folio{};
    QString paymentLabel{};
    double amountReceived = 0;
    double change = 0;
    TransactionStatus status = TransactionStatus::active;
    std::optional<std::vector<PaymentRecord>> splitPayments{};
    std::optional<CreditDetails> creditDetails{};
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};
    std::optional<QString> motivoCancelacion{};
    // When it was cancelled: a turn closed before then keeps it as sold, and the refund belongs
    // to the turn open at that moment.
    std::optional<DateTime> canceladaEn{};
    QString recetaAccion{};

    // The fields a copy may change; a field left out (or null) keeps its value.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<std::vector<CartItem>> items{};
        std::optional<QString> corteUid{};
        std::optional<QString> registerId{};
        std::optional<qint64> serialNumber{};
        std::optional<QString> folio{};
        std::optional<TransactionStatus> status{};
        std::optional<QString> syncStatus{};
        std::optional<QString> motivoCancelacion{};
        std::optional<DateTime> canceladaEn{};
    };

    // The server form (or the same form written by the device). Fails (JsonTypeError,
    // NumberFormatError or std::invalid_argument) on a missing uid, date, lines or branch, a
    // date that does not parse, a line without a numeric quantity, or a value of the wrong kind.
    static Sale fromJson(const Json &json);
    // The server form: 27 keys in a fixed order, a pure function of the fields; a cancelled sale
    // that knows when adds "cancelado_en" after "motivo_cancelacion", and a sale that pays a
    // parking exit adds "estacionamiento_uid" after them.
    Json toJson() const;
    Sale copyWith(const Changes &changes) const;

    // subtotal + (0 when prices include tax, else tax) - total, never below 0.
    double discountAmount(bool pricesIncludeTax) const;
    // The part of its lines' value it charged: its total without the tax added on top (and
    // without a credit's interest) over its subtotal; the discounts lower the taxable base by
    // the same share.
    double chargedShare() const;

    // The uid of a payment part: the first 32 hex characters of SHA-256("<uid>/<index>"), so it
    // stays the same from one push to the next.
    static QString paymentPartUid(const QString &saleUid, int index);

    bool operator==(const Sale &) const = default;
};
