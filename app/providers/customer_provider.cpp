/*
 * Keeps the customers in memory in store id order, beside a vector of folded search keys matched
 * to them by index, so both must change together. The store's change announcements gather written
 * ids, and the next load or balance operation reads just those again unless a whole read is
 * needed. Balance operations take the current record, derive a changed copy and pass it to save(),
 * which writes it and takes the stored result into the list. Coroutines here may resume after the
 * provider is gone, so the loads check for that after each wait.
 */
#include "app/providers/customer_provider.h"

#include <algorithm>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "app/models/customer_schema.h"
#include "app/repositories/customer_repository.h"
#include "app/utils/normalizar.h"
#include "platform/core/background_threads.h"

namespace {

// std::unique drops only neighbouring repeats, so the sort must come first. Afterwards the size is
// the number of distinct customers, which loadCustomers() compares with its limit.
void sortUnique(std::vector<qint64> &ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

void customersLog(const QString &text)
{
    qWarning().noquote() << QStringLiteral("[Clientes] ") + text;
}

// Saves the customer, in one transaction with `sameWrite` when there is one.
qint64 storeWith(store::Database &db, const Customer &customer,
                 const std::function<void()> &sameWrite)
{
    if (!sameWrite)
        return LocalCustomerRepository(db).saveCustomer(customer);
    // The extra write runs first: when it throws, the customer is not saved at all, and the
    // exception leaves through writeTxn to the caller.
    return db.writeTxn([&] {
        sameWrite();
        return LocalCustomerRepository(db).saveCustomer(customer);
    });
}

} // namespace

CustomerSearchKey CustomerSearchKey::of(const Customer &customer)
{
    return {normalizar(customer.name), normalizar(customer.email)};
}

// A whole read with its search keys, made where it was read.
struct CustomerProvider::WholeList
{
    std::vector<Customer> customers;
    std::vector<CustomerSearchKey> keys;
    QString error;

    static WholeList of(std::vector<Customer> read)
    {
        WholeList list;
        // The keys are made before the records are moved out of `read`, in the same order, so that
        // key i belongs to customer i.
        list.keys.reserve(read.size());
        for (const Customer &customer : read)
            list.keys.push_back(CustomerSearchKey::of(customer));
        list.customers = std::move(read);
        return list;
    }
    // On the worker, through connections of its own; a failure is answered, never thrown.
    static WholeList readElsewhere(const store::CollectionStore::WholeRead &plan)
    {
        try {
            return of(store::Collection<Customer>::readElsewhere(plan));
        } catch (const std::exception &e) {
            WholeList failed;
            failed.error = QString::fromUtf8(e.what());
            return failed;
        }
    }
};

CustomerProvider::CustomerProvider(store::Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    // Connected before the load starts, so that writes announced while the first read is under way
    // are noted and read again afterwards.
    connect(&db, &store::Database::recordsChanged, this, &CustomerProvider::noteWritten);
    loadCustomers();
}

CustomerProvider::~CustomerProvider() = default;

void CustomerProvider::noteWritten(const store::CollectionChange &change)
{
    static const QString collection = store::StoreAdapter<Customer>::schema().name;
    if (change.collection != collection)
        return;
    if (change.whole)
        m_writtenWhole = true;
    // Ids are simply appended until more than 4000 (2 * 2000) are held; only then are repeats
    // dropped, which spares ordinary writes a sort. The ids are kept even when the change is
    // marked whole.
    m_written.insert(m_written.end(), change.ids.begin(), change.ids.end());
    // The same customers buy all day: keep each id once.
    if (m_written.size() > 2 * kWholeLoadAbove)
        sortUnique(m_written);
}

std::optional<Customer> CustomerProvider::getCustomerByUid(const QString &uid) const
{
    if (!m_loaded) {
        // A sale stored before the first read ended still reaches its customer.
        try {
            auto query = ::customers(m_db).query();
            return CustomerQueryFilter::uidEqualTo(query, uid).findFirst();
        } catch (const std::exception &e) {
            customersLog(QStringLiteral("No se pudo leer el cliente: ") +
                         QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }
    // The list is ordered by store id, not by uid, so this has to be a linear scan.
    for (const Customer &customer : m_customers) {
        if (customer.uid == uid)
            return customer;
    }
    return std::nullopt;
}

const Customer *CustomerProvider::customerById(const qint64 id) const
{
    // lower_bound answers the first id not below the wanted one, so the id must still be compared:
    // with ids 3, 7 and 9, asking for 8 lands on 9 and answers null.
    const auto at =
        std::lower_bound(m_customers.begin(), m_customers.end(), id,
                         [](const Customer &c, const qint64 wanted) { return c.id < wanted; });
    return at != m_customers.end() && at->id == id ? &*at : nullptr;
}

std::vector<Customer> CustomerProvider::firstStored(const int count) const
{
    if (m_loaded)
        return {};
    try {
        auto query = ::customers(m_db).query();
        return query.limit(count).findAll();
    } catch (const std::exception &e) {
        customersLog(QStringLiteral("No se pudieron leer los primeros clientes: ") +
                     QString::fromUtf8(e.what()));
        return {};
    }
}

QCoro::Task<void> CustomerProvider::loadCustomers()
{
    // The provider can be destroyed while this coroutine is suspended. `self` lives in the
    // coroutine's frame and must be checked after each co_await before any member is touched.
    const QPointer<CustomerProvider> self(this);
    if (m_wholeLoad) {
        // A copy, because loadWhole() resets m_wholeLoad before it finishes the promise this waits
        // on.
        const QFuture<void> running = *m_wholeLoad;
        co_await running;
        if (!self)
            co_return;
    }
    // Repeats must go before the size is compared: 2500 notes about 1200 customers stay below the
    // limit of 2000 and are read one by one instead of causing a whole read.
    sortUnique(m_written);
    if (!m_loaded || m_writtenWhole || m_written.size() > kWholeLoadAbove) {
        QCoro::Task<void> whole = loadWhole();
        co_await std::move(whole);
        if (!self)
            co_return;
    }
    // After a whole read this picks up what was written while it ran; otherwise it is the whole
    // work of the load.
    if (applyWritten())
        emit changed();
}

QCoro::Task<void> CustomerProvider::loadWhole()
{
    const QPointer<CustomerProvider> self(this);
    // Held by the coroutine rather than by the provider, so that it can still be finished after
    // the provider has been destroyed.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_wholeLoad = promise->future();
    m_isLoading = true;
    emit changed();
    // What is written from now on is read again once this read has landed.
    m_written.clear();
    // The notes are cleared before the read is planned. A write that lands in between is then at
    // worst read twice; clearing afterwards could lose it.
    m_writtenWhole = false;
    WholeList read;
    try {
        const store::Collection<Customer> stored = ::customers(m_db);
        const store::CollectionStore::WholeRead plan = stored.planWholeRead();
        // Up to 2000 rows, or when the plan can only be read here, the read runs at once on this
        // thread without suspending. Larger ones go to the worker.
        if (plan.onlyHere || plan.rows() <= qint64(kWholeLoadAbove)) {
            read = WholeList::of(stored.readPlanned(plan));
        } else {
            // The job captures copies of the plan and of the future it waits for, and nothing of
            // the provider, so it may go on running after the provider is destroyed.
            QFuture<WholeList> reading =
                background_threads::run([plan, held = s_wholeHeldUntil]() mutable {
                    held.waitForFinished();
                    return WholeList::readElsewhere(plan);
                });
            read = co_await reading;
            if (!self) {
                // Loads waiting for this one must still be resumed; they then find the provider
                // gone and stop.
                promise->finish();
                co_return;
            }
        }
    } catch (const std::exception &e) {
        read.error = QString::fromUtf8(e.what());
    }
    // The list, its keys and m_loaded change only on success. A failed first read therefore leaves
    // m_loaded false, and lookups by uid keep going to the store.
    if (read.error.isEmpty()) {
        m_customers = std::move(read.customers);
        m_keys = std::move(read.keys);
        m_loaded = true;
    } else {
        customersLog(QStringLiteral("No se pudieron cargar: ") + read.error);
        // The next load reads everything again.
        m_writtenWhole = true;
    }
    // Reset before the promise is finished: the waiting loads go on to applyWritten(), which does
    // nothing while m_wholeLoad is set.
    m_wholeLoad.reset();
    m_isLoading = false;
    emit changed();
    promise->finish();
}

bool CustomerProvider::applyWritten()
{
    // While a whole read is under way the notes stay put, because its result will replace the list
    // and could undo what was applied here.
    if (!m_loaded || m_wholeLoad || m_written.empty())
        return false;
    std::vector<qint64> ids = std::exchange(m_written, {});
    sortUnique(ids);
    const store::Collection<Customer> stored = ::customers(m_db);
    bool any = false;
    // Each id is applied by itself. With ids 4, 8 and 9 and a failure at 8, customer 4 stays
    // applied while 8 and 9 go back to the notes.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        try {
            if (std::optional<Customer> record = stored.get(ids[i]))
                replaceLoaded(*record);
            else
                removeLoaded(ids[i]);
            // Set for each id read, even when the record equals the one already held, so changed()
            // may be emitted without a visible difference.
            any = true;
        } catch (const std::exception &e) {
            customersLog(QStringLiteral("No se pudo leer un cliente escrito: ") +
                         QString::fromUtf8(e.what()));
            // Those not read yet are read by the next load.
            m_written.insert(m_written.end(), ids.begin() + std::ptrdiff_t(i), ids.end());
            break;
        }
    }
    return any;
}

std::optional<Customer> CustomerProvider::current(const QString &uid)
{
    // A synchronisation may have written the customer since the list was read: the copy to
    // save starts from what is stored.
    if (applyWritten())
        emit changed();
    return getCustomerByUid(uid);
}

QCoro::Task<void> CustomerProvider::save(Customer customer, std::function<void()> sameWrite)
{
    try {
        // The id comes from the store, since a new customer has none to look up until it has been
        // saved.
        const qint64 id = storeWith(m_db, customer, sameWrite);
        // The record as stored (its dates as the store keeps them), as a reload would give it.
        if (std::optional<Customer> stored = ::customers(m_db).get(id))
            customer = std::move(*stored);
    } catch (const std::exception &e) {
        customersLog(QStringLiteral("No se pudo guardar el cliente: ") +
                     QString::fromUtf8(e.what()));
        emit changed();
        throw;
    }
    // Read here already; a whole read under way still reads it again when it lands.
    if (!m_wholeLoad)
        std::erase(m_written, customer.id);
    replaceLoaded(customer);
    emit changed();
    co_return;
}

void CustomerProvider::replaceLoaded(const Customer &saved)
{
    // The list is in store id order: a new record has the highest id and goes last.
    const auto at = std::lower_bound(m_customers.begin(), m_customers.end(), saved.id,
                                     [](const Customer &c, const qint64 id) { return c.id < id; });
    // The place is kept as a number because inserting into m_customers invalidates `at`, and
    // m_keys still needs the same place.
    const auto index = at - m_customers.begin();
    if (at != m_customers.end() && at->id == saved.id) {
        *at = saved;
        m_keys[std::size_t(index)] = CustomerSearchKey::of(saved);
        return;
    }
    m_customers.insert(at, saved);
    m_keys.insert(m_keys.begin() + index, CustomerSearchKey::of(saved));
}

void CustomerProvider::removeLoaded(const qint64 id)
{
    const auto at =
        std::lower_bound(m_customers.begin(), m_customers.end(), id,
                         [](const Customer &c, const qint64 wanted) { return c.id < wanted; });
    if (at == m_customers.end() || at->id != id)
        return;
    // The keys go first: their place is worked out from `at`, which the erase on m_customers
    // invalidates.
    m_keys.erase(m_keys.begin() + (at - m_customers.begin()));
    m_customers.erase(at);
}

// Takes the same path as updateCustomer(). Whether the list gains an entry or has one replaced
// depends on whether replaceLoaded() finds the id.
QCoro::Task<void> CustomerProvider::addCustomer(Customer customer)
{
    co_await save(std::move(customer));
}

QCoro::Task<void> CustomerProvider::updateCustomer(Customer customer)
{
    co_await save(std::move(customer));
}

QCoro::Task<void> CustomerProvider::registerLoyaltyMovement(const QString customerUid,
                                                            const qint64 pointsEarned,
                                                            const qint64 pointsRedeemed,
                                                            const double purchaseTotal)
{
    const std::optional<Customer> customer = current(customerUid);
    if (!customer)
        co_return;
    // Only the spendable points stop at zero; the running totals take the full amounts. With 30
    // points, 5 earned and 50 redeemed, the balance becomes 0 (not -15), while the totals grow by
    // 5 and 50.
    co_await updateCustomer(customer->copyWith({
        .totalPurchases = customer->totalPurchases + purchaseTotal,
        .lastPurchase = DateTime::now(),
        .loyaltyPoints =
            std::max<qint64>(customer->loyaltyPoints + pointsEarned - pointsRedeemed, 0),
        .totalPointsEarned = customer->totalPointsEarned + pointsEarned,
        .totalPointsRedeemed = customer->totalPointsRedeemed + pointsRedeemed,
    }));
}

QCoro::Task<void> CustomerProvider::registerWalletCharge(const QString customerUid,
                                                         const double amount)
{
    const std::optional<Customer> customer = current(customerUid);
    if (!customer)
        co_return;
    // A charge above the balance empties the wallet instead of making it negative: 20 less 50
    // gives 0.
    co_await updateCustomer(
        customer->copyWith({.saldoMonedero = std::max(customer->saldoMonedero - amount, 0.0)}));
}

QCoro::Task<void> CustomerProvider::registerCreditCharge(const QString customerUid,
                                                         const double amount)
{
    const std::optional<Customer> customer = current(customerUid);
    if (!customer)
        co_return;
    // creditBalance is what the customer owes, so a charge raises it: 80 owed and 20 charged gives
    // 100. registerCreditPayment() is the opposite step.
    co_await updateCustomer(
        customer->copyWith({.creditBalance = customer->creditBalance + amount}));
}

QCoro::Task<void> CustomerProvider::registerCreditPayment(const QString customerUid,
                                                          const double amount)
{
    // The empty function makes storeWith() save the customer without an explicit transaction
    // around it.
    co_await registerCreditPayment(customerUid, amount, {});
}

// The debt stops at zero: 100 owed and 130 paid leaves 0, not -30. Unlike the other balance
// operations, this one also changes the sync status.
QCoro::Task<void> CustomerProvider::registerCreditPayment(const QString customerUid,
                                                          const double amount,
                                                          std::function<void()> sameWrite)
{
    const std::optional<Customer> customer = current(customerUid);
    if (!customer) {
        if (sameWrite)
            m_db.writeTxn(sameWrite);
        co_return;
    }
    // Sent again with the payment: a synchronisation already under way pulls the balance the
    // server held before it, and a customer not pending would take that over the payment.
    co_await save(
        customer->copyWith({.creditBalance = std::max(customer->creditBalance - amount, 0.0),
                            .syncStatus = QStringLiteral("pendiente")}),
        std::move(sameWrite));
}

QCoro::Task<void> CustomerProvider::setWalletBalance(const QString customerUid,
                                                     const double balance)
{
    const std::optional<Customer> customer = current(customerUid);
    if (!customer)
        co_return;
    // Replaces the balance instead of adding to it, so applying the same answer twice gives the
    // same wallet.
    co_await updateCustomer(customer->copyWith({.saldoMonedero = balance}));
}
