#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>

#include "app/models/customer.h"

namespace store {
class Database;
struct CollectionChange;
} // namespace store

// A customer's name and e-mail folded for searching (lower case, no accents), made once per
// record read so that a keystroke only compares.
struct CustomerSearchKey
{
    QString name;
    QString email;

    static CustomerSearchKey of(const Customer &customer);
};

// The customers of the active company and the effects of sales and payments on their balances.
// One per company epoch; the customers screen joins it with the customers module.
//
// The first load reads every customer (on the worker when they are many); every later load
// reads only the customers the store announced as written since the last read, which gives
// what a whole read would. The balance operations read the customer from the loaded list and
// save a whole copy, so a caller awaits each one before starting the next on the same customer.
class CustomerProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerProvider)

public:
    // From this many customers (or customers written at once) a whole read runs on the worker.
    static constexpr std::size_t kWholeLoadAbove = 2000;

    // Starts loadCustomers().
    explicit CustomerProvider(store::Database &db, QObject *parent = nullptr);
    ~CustomerProvider() override;

    bool isLoading() const { return m_isLoading; }
    // In store id order.
    const std::vector<Customer> &customers() const { return m_customers; }
    // One per customer, in the same order.
    const std::vector<CustomerSearchKey> &searchKeys() const { return m_keys; }
    // The first loaded customer with exactly that uid; the stored one while the first load has
    // not ended; none otherwise.
    std::optional<Customer> getCustomerByUid(const QString &uid) const;
    // The loaded customer with that store id, valid until the list next changes; none when it
    // is not loaded.
    const Customer *customerById(qint64 id) const;
    // Until the first load has ended: the first `count` stored customers in store order, read
    // from the store now (a screenful reads in a moment, the whole list does not); afterwards
    // nothing. A read failure is logged and answers nothing.
    std::vector<Customer> firstStored(int count) const;
    // Whether the list holds every stored customer: the first load has ended.
    bool loaded() const { return m_loaded; }

    // A read failure leaves the previous list.
    QCoro::Task<void> loadCustomers();
    // Whole reads on the worker wait until `until` finishes before they start, so that a test
    // sees the first load under way. Answers the last.
    static QFuture<void> holdWholeReadsUntil(QFuture<void> until)
    {
        return std::exchange(s_wholeHeldUntil, std::move(until));
    }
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
    // The same, with `sameWrite` run in the customer's write transaction: both land or neither
    // does, and a failure of either reaches the caller. Without a loaded customer `sameWrite`
    // runs alone.
    QCoro::Task<void> registerCreditPayment(QString customerUid, double amount,
                                            std::function<void()> sameWrite);
    // The wallet balance the server answered after a recharge.
    QCoro::Task<void> setWalletBalance(QString customerUid, double balance);

signals:
    void changed();

private:
    struct WholeList;

    QCoro::Task<void> loadWhole();
    // Reads again the customers written since the last read; answers whether any changed.
    bool applyWritten();
    // The customer as the list holds it after the writes announced so far.
    std::optional<Customer> current(const QString &uid);
    void noteWritten(const store::CollectionChange &change);
    QCoro::Task<void> save(Customer customer, std::function<void()> sameWrite = {});
    void replaceLoaded(const Customer &saved);
    void removeLoaded(qint64 id);

    store::Database &m_db;
    bool m_isLoading = false;
    bool m_loaded = false;
    std::vector<Customer> m_customers;
    std::vector<CustomerSearchKey> m_keys;
    // Store ids written since the last read; `m_writtenWhole` when a write did not list them.
    std::vector<qint64> m_written;
    bool m_writtenWhole = false;
    // The whole read under way; later loads wait for it.
    std::optional<QFuture<void>> m_wholeLoad;
    static inline QFuture<void> s_wholeHeldUntil = QtFuture::makeReadyFuture();
};
