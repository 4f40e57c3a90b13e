#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/customer.h"

namespace store {
class Database;
}

// The customers of the active company and the effects of sales and payments on their balances.
// One per company epoch; the customers screen joins it with the customers module.
//
// The balance operations read the customer from the loaded list and save a whole copy, so a
// caller awaits each one before starting the next on the same customer. A save puts the saved
// record in its place in the list instead of reading every customer again.
class CustomerProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerProvider)

public:
    // Starts loadCustomers().
    explicit CustomerProvider(store::Database &db, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::vector<Customer> &customers() const { return m_customers; }
    // The first loaded customer with exactly that uid; none otherwise.
    std::optional<Customer> getCustomerByUid(const QString &uid) const;

    // A read failure leaves the previous list.
    QCoro::Task<void> loadCustomers();
    // Save, then take the saved record into the list. A failed save is logged, notified and
    // passed on to the caller (the list stays as it was).
    QCoro::Task<void> addCustomer(Customer customer);
    QCoro::Task<void> updateCustomer(Customer customer);

    // Balance operations: nothing for a uid that is not loaded; the sync status stays; a failed
    // save reaches the caller.
    QCoro::Task<void> registerLoyaltyMovement(QString customerUid, qint64 pointsEarned,
                                              qint64 pointsRedeemed, double purchaseTotal);
    QCoro::Task<void> registerWalletCharge(QString customerUid, double amount);
    QCoro::Task<void> registerCreditCharge(QString customerUid, double amount);
    QCoro::Task<void> registerCreditPayment(QString customerUid, double amount);
    // The wallet balance the server answered after a recharge.
    QCoro::Task<void> setWalletBalance(QString customerUid, double balance);

signals:
    void changed();

private:
    QCoro::Task<void> save(Customer customer);
    void replaceLoaded(const Customer &saved);

    store::Database &m_db;
    bool m_isLoading = false;
    std::vector<Customer> m_customers;
};
