#pragma once

#include <optional>

#include <QString>

#include "app/models/enums.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// One payment on account ("abono") that a customer makes against a credit sale.
struct CustomerPayment
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString customerId{};
    QString branchId{};
    QString registerId{};
    DateTime date{};
    double amount = 0;
    PaymentMethod paymentMethod = PaymentMethod::cash;
    QString paymentLabel{};
    std::optional<QString> reference{};
    std::optional<QString> notes{};
    std::optional<QString> saleUid{};
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};

    // Only the pull changes a payment: it gives the store id of the local record.
    struct Changes
    {
        std::optional<qint64> id{};
    };

    // The server form. Fails on a missing uid, customer or date, a value of the wrong kind or a
    // date that does not parse; an amount that cannot be read is 0, an unknown method cash.
    static CustomerPayment fromJson(const Json &json);
    // The server form: 11 keys, nulls written; the store id and sync fields are not sent.
    Json toJson() const;
    CustomerPayment copyWith(const Changes &changes) const;

    bool operator==(const CustomerPayment &) const = default;
};

namespace store {
template <>
struct StoreAdapter<CustomerPayment>
{
    static const CollectionSchema &schema();
    static void serialize(const CustomerPayment &record, Row &row);
    static CustomerPayment deserialize(qint64 id, const Row &row);
    static qint64 getId(const CustomerPayment &record) { return record.id; }
    static void attach(CustomerPayment &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<CustomerPayment> customerPayments(store::Database &db);

struct CustomerPaymentQueryFilter
{
    using Query = store::Query<CustomerPayment>;
    static Query &saleUidEqualTo(Query &query, const QString &saleUid);
    static Query &customerIdEqualTo(Query &query, const QString &customerId);
    static Query &uidEqualTo(Query &query, const QString &uid);
    // Always "pendiente": the push is its only caller.
    static Query &syncStatusEqualTo(Query &query);
    static Query &syncStatusIsNull(Query &query);
};

struct CustomerPaymentQuerySortBy
{
    static store::Query<CustomerPayment> &sortByDateDesc(store::Query<CustomerPayment> &query);
};
