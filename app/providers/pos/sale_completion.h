#pragma once

#include <functional>
#include <variant>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/models/sale.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/pos/sale_receipt.h"

class AppState;
class Preferences;

namespace store {
class Database;
}

// What a sale does to its customer: points, purchases, wallet and credit balance.
struct CustomerEffects
{
    QString customerUid; // empty: the sale has no customer
    qint64 pointsEarned = 0;
    qint64 pointsRedeemed = 0;
    double purchaseTotal = 0;
    double walletCharge = 0;
    double creditCharge = 0;
    DateTime at{};

    bool operator==(const CustomerEffects &) const = default;
};

// The road from the open ticket to a stored sale: the checks, the payment, the sale, one write
// for the sale and its customer effects, then the catalogue reload and the upload. The rules
// read the state tree of the epoch; nothing here touches a widget.
class SaleCompletion final
{
public:
    // Why the attempt stopped before anything changed.
    struct Refusal
    {
        QString message;
        bool asSnack = false; // shown as a snack instead of the checkout's alert
    };

    // A sale ready to be stored, and what its receipt and customer get.
    struct Prepared
    {
        Sale sale;
        CheckoutPayment payment;
        CustomerEffects effects;
        SaleReceipt receipt; // its folio is known once stored
    };

    struct StoredSale
    {
        Sale sale;
        bool newlyStored = false; // false: the uid was stored already, nothing changed
    };

    // The sale is stored once `complete` answers: the steps after it report here instead.
    struct Outcome
    {
        Sale sale;
        SaleReceipt receipt;
        QStringList warnings;
    };

    explicit SaleCompletion(AppState &state) : m_state(&state) {}

    // The checks and the sale of one attempt, on the ticket as it is now. `saleUid` is fixed for
    // the life of the checkout, so a second attempt can never store a second sale.
    std::variant<Refusal, Prepared> prepare(const CheckoutInputs &inputs,
                                            const QString &saleUid) const;

    // Stores the prepared sale; fails with the store's error, and then nothing is stored. Past
    // the store every failure is logged and answered as a warning: the sale is done.
    static QCoro::Task<Outcome> complete(QPointer<AppState> state, Prepared prepared);

    // The one write transaction: the sale with its folio, stock, lots and movements, and the
    // customer's effects, all or nothing. A uid already stored answers the stored sale and
    // changes nothing; a wallet that no longer covers its charge refuses the whole sale.
    static StoredSale storeSale(store::Database &db, const Preferences &preferences,
                                const Sale &sale, const CustomerEffects &effects);

    // The customer as stored now; none when it is not in the store.
    static std::optional<Customer> storedCustomer(store::Database &db, const QString &uid);

    // Tests: runs right after the sale is stored, as the first of the later steps; what it
    // throws is reported like a failure of those steps. Null removes it.
    static void setAfterStoreForTesting(std::function<void(const Sale &)> hook);

    // Floor of points per currency unit times the total; 0 when the programme is off.
    static qint64 pointsEarned(bool programmeOn, double pointsPerUnit, double total);

private:
    std::optional<QString> registerRefusal(store::Database &db, const QString &branchUid,
                                           const std::optional<QString> &registerId) const;

    QPointer<AppState> m_state;
};
