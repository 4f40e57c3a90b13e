#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/providers/cart_provider.h"
#include "app/providers/pos/suspended_sale_entry.h"
#include "platform/core/json.h"

class ApiService;
class ConnectivityService;
class Preferences;
class QTimer;
struct Customer;

// The held tickets of the active company: a local list in "suspended_sales_v1" with the
// uploads and deletions the server has not confirmed yet, and a synchronisation that deletes,
// pushes and pulls them. One run at a time, shared by every caller. One per company epoch.
class SuspendedSalesProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SuspendedSalesProvider)

public:
    static inline const QString kPrefKey = QStringLiteral("suspended_sales_v1");
    // Where a stored value that cannot be read is kept aside.
    static inline const QString kUnreadableKey = QStringLiteral("suspended_sales_v1_ilegible");
    static inline const QString kDefaultLabel = QStringLiteral("Venta suspendida");
    static inline const QString kDeletePath = QStringLiteral("/api/ventas/suspendidas/delete/");
    static inline const QString kPushPath = QStringLiteral("/api/ventas/suspendidas/push/");
    static inline const QString kPullPath = QStringLiteral("/api/ventas/suspendidas/pull/");
    static constexpr int kSyncIntervalMs = 120 * 1000;

    // Reads the local list, then starts the timer and a synchronisation.
    SuspendedSalesProvider(Preferences &preferences, ApiService &api,
                           ConnectivityService &connectivity, QObject *parent = nullptr);
    ~SuspendedSalesProvider() override;

    const std::vector<SuspendedSaleEntry> &entries() const { return m_entries; }
    // Ids held here and not yet accepted by the server, in the order they were held.
    QStringList pendingUploadIds() const;
    const QStringList &pendingDeletions() const { return m_deleted; }

    // Starts a synchronisation unless one runs, and completes when that one has ended, well or
    // not (it never throws).
    QCoro::Task<void> load();
    // Holds a ticket (first in the list) and completes after the synchronisation it starts.
    QCoro::Task<void> suspendSale(std::optional<QString> branchUid, qint64 itemCount, QString label,
                                  std::optional<QString> registerId, CartSnapshot snapshot,
                                  double total);
    QCoro::Task<void> removeSale(QString id);
    QCoro::Task<void> clearAll();
    // Stops the timer, the connectivity listener and any run at its next step; nothing is
    // notified afterwards.
    void dispose();

    // For the held-tickets sheet: restoring would replace lines the ticket holds, so the sheet
    // asks first.
    static bool restoreReplacesTicket(const CartProvider &cart);
    // "Recuperar": puts the held ticket `id` on the open ticket (customer looked up by the
    // snapshot's "selectedCustomerId" among `customers`, read before anything is awaited) and
    // removes it here and on the server. Answers its label; none when it is no longer held
    // (deleted, or taken by another device while the sheet was open): nothing then changes.
    QCoro::Task<std::optional<QString>> recoverSale(QString id, CartProvider &cart,
                                                    const std::vector<Customer> &customers,
                                                    CartProvider::LineTax lineTax = {});

signals:
    void changed();

private:
    void readStore();
    void writeStore();
    void notify();
    QFuture<void> startRun();
    QCoro::Task<void> run();
    QCoro::Task<void> runSteps();
    void merge(const Json &remoteList);
    static Json payloadOf(const SuspendedSaleEntry &entry, const std::optional<QString> &branchUid,
                          const std::optional<QString> &registerId);

    Preferences &m_preferences;
    ApiService &m_api;
    QPointer<ConnectivityService> m_connectivity;
    QTimer *m_timer = nullptr;
    QMetaObject::Connection m_connectivityConnection;

    std::vector<SuspendedSaleEntry> m_entries;
    Json m_pending = Json::object(); // entry id -> payload, in the order they were held
    QStringList m_deleted;
    // Server entries left out for amounts that are not finite (each is logged once).
    QSet<QString> m_refused;
    std::optional<QFuture<void>> m_run;
    bool m_disposed = false;
};
