#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/customer_payment.h"
#include "app/models/enums.h"
#include "app/models/sale.h"
#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class AppState;
class KitLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// "Detalle de crédito" of a credit sale in its detail: total, down payment, payments received,
// what is still owed and the months, then the payments made on it. It reads them once.
class SaleCreditDetailSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaleCreditDetailSection)

public:
    SaleCreditDetailSection(AppState &state, Sale sale, QWidget *parent = nullptr);

    bool loaded() const { return m_payments.has_value(); }

private:
    QCoro::Task<void> load(QPointer<AppState> state);
    void render();

    Sale m_sale;
    std::optional<std::vector<CustomerPayment>> m_payments;
    // What the sale's returns took off its debt.
    double m_returned = 0;
    QVBoxLayout *m_column;
};

// "Registrar abono": one payment on account against a credit sale, never above what is owed.
// The payment is stored linked to the sale and lowers the customer's credit balance.
class RegisterAbonoDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegisterAbonoDialog)

public:
    static inline const QString kFromSalesHistory =
        QStringLiteral("Abono desde historial de ventas");
    static inline const QString kFromStatement = QStringLiteral("Abono desde estado de cuenta");

    // `note`: where the payment was taken, kept with it.
    RegisterAbonoDialog(AppOverlay &overlay, AppState &state, Sale sale,
                        QString note = kFromSalesHistory);

    // Opens the dialog over `context` and completes when it has closed.
    static QCoro::Task<void> open(QWidget *context, AppState &state, Sale sale);
    // The same, answering true when a payment was stored.
    static QCoro::Task<bool> pay(QWidget *context, AppState &state, Sale sale, QString note);

    QLineEdit *amountField() const { return m_amount; }
    QPushButton *registerButton() const { return m_register; }
    QToolButton *payAllButton() const { return m_payAll; }
    bool ready() const { return m_payments.has_value(); }
    double pending() const { return m_pending; }
    void setMethod(PaymentMethod method) { m_method = method; }

    QCoro::Task<void> _submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> load();
    void render();
    void refreshButtons();

    AppOverlay &m_overlay;
    QPointer<AppState> m_state;
    Sale m_sale;
    QString m_note;
    PaymentMethod m_method = PaymentMethod::cash;
    bool m_saving = false;
    std::optional<std::vector<CustomerPayment>> m_payments;
    double m_pending = 0;
    QWidget *m_loading = nullptr;
    QWidget *m_form = nullptr;
    KitLabel *m_pendingLabel = nullptr;
    QLineEdit *m_amount = nullptr;
    QToolButton *m_payAll = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_register = nullptr;
};
