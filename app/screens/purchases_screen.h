#pragma once

#include <functional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/purchase.h"
#include "app/widgets/common/queued_call.h"
#include "app/widgets/ui/app_badge_variant.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class PurchaseOrdersScreen;
class PurchaseScannerWizard;

// "/purchases": the local purchases, one purchase's detail, the cancellation of one or several
// (their stock goes back), and the ways to record a new one: by hand, from a supplier's ticket
// read by the server, or against a purchase order.
class PurchasesScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PurchasesScreen)

public:
    explicit PurchasesScreen(AppState &state, QWidget *parent = nullptr);

    // The texts of the screen.
    static QString subtitleFor(std::size_t count);
    static QString statusText(TransactionStatus status);
    static AppBadgeVariant statusVariant(TransactionStatus status);
    static QString bulkCancelText(int count);
    static QString cancelManyTitle(int count);
    static QString cancelManyDone(int count);
    // "Compra #" and the last six characters of the uid.
    static QString nameOf(const Purchase &purchase);
    // A line of the detail sheet: "2.5 x $10.00 = $25.00".
    static QString lineText(const PurchaseItem &line);
    static QString lineLabel(const PurchaseItem &line);

    AppScaffold *scaffold() const { return m_scaffold; }
    DataListView *list() const { return m_list; }
    QString subtitle() const { return m_subtitle; }

    PurchaseScannerWizard *_openScanner(bool manual = false);
    PurchaseOrdersScreen *_openOrders();
    QCoro::Task<void> _showPurchaseDetails(Purchase purchase);
    QCoro::Task<void> _confirmCancelPurchase(Purchase purchase);
    QCoro::Task<void> _confirmCancelMany(std::vector<Purchase> purchases,
                                         std::function<void()> clearSelection);

private:
    void rebuild();
    bool mayAct() const;
    QString supplierName(const QString &uid) const;
    QString warehouseName(const QString &uid) const;

    AppState &m_state;
    QString m_subtitle;
    AppScaffold *m_scaffold = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
};
