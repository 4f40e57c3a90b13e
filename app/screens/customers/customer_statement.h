#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include "app/models/customer.h"
#include "app/models/customer_payment.h"
#include "app/models/sale.h"
#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class AppState;
class InventoryTabBar;
class KitLabel;
class QPushButton;
class QStackedLayout;
class QWidget;

// Opens the customer's statement of account in a bottom sheet; completes when it closes.
QCoro::Task<void> showCustomerStatement(QWidget *context, AppState &state, Customer customer);

// "Estado de cuenta": the debt the customer carries, the credit sales with a balance and the
// payments on account. It reads when it opens, and again after a payment taken from it: a user
// who may register payments pays a credit sale from its row.
class CustomerStatementModal final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerStatementModal)

public:
    CustomerStatementModal(AppOverlay &overlay, AppState &state, Customer customer);

    bool loading() const { return m_loading; }
    const std::vector<Sale> &pendingSales() const { return m_pendingSales; }
    const std::vector<CustomerPayment> &payments() const { return m_payments; }
    double pendingOf(const QString &saleUid) const { return m_pendingBySale.value(saleUid); }
    InventoryTabBar *tabs() const { return m_tabs; }
    // The "Abonar" button of each pending sale, in order (none without the right to pay).
    QList<QPushButton *> payButtons() const { return m_payButtons; }
    QString debtText() const;
    QWidget *pendingView() const { return m_pendingView; }
    QWidget *paymentsView() const { return m_paymentsView; }

private:
    QCoro::Task<void> load(QPointer<AppState> state);
    QCoro::Task<void> pay(Sale sale);
    void render();

    AppOverlay &m_overlay;
    QPointer<AppState> m_state;
    Customer m_customer;
    bool m_loading = true;
    std::vector<Sale> m_pendingSales;
    std::vector<CustomerPayment> m_payments;
    QHash<QString, double> m_pendingBySale;
    InventoryTabBar *m_tabs = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_pendingView = nullptr;
    QWidget *m_paymentsView = nullptr;
    KitLabel *m_debt = nullptr;
    QList<QPushButton *> m_payButtons;
};
