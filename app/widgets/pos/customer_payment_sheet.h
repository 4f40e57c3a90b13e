#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/models/cash_register.h"
#include "app/models/customer.h"
#include "app/models/sale.h"
#include "platform/core/date_time.h"
#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class AppSelect;
class AppState;
class KitLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QAction;
class QVBoxLayout;
class PaymentSelector;

// What the payment receipt shows (no lines, no tax, no change).
struct CustomerPaymentReceipt
{
    QString folio; // "ABONO-" and the sale's folio
    DateTime date;
    QString customerName;
    double amount = 0; // subtotal, total and amount received
    QString methodLabel;
    QString note; // "Abono a Venta #…\nSaldo restante: …"
};

struct CustomerPaymentHooks
{
    // Shows the payment's receipt over `context` (the sale screen); empty shows none.
    std::function<QCoro::Task<void>(QWidget *context, CustomerPaymentReceipt receipt)> openReceipt;
};

// "Recibir abono" from the sale screen's quick actions: opens the sheet for the ticket's
// register, or says that a register must be opened first. Completes when the sheet has closed.
QCoro::Task<void> openCustomerPaymentSheet(QWidget *context, CustomerPaymentHooks hooks = {});
// The sheet for `cashRegister`.
QCoro::Task<void> showCustomerPaymentSheet(QWidget *context, CashRegister cashRegister,
                                           CustomerPaymentHooks hooks = {});

// "Venta #" and the folio, or the first 8 characters of the uid when the folio is empty.
QString _saleFolio(const Sale &sale);

// The sheet (`CustomerPaymentSheet`).
class CustomerPaymentSheet final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerPaymentSheet)

public:
    CustomerPaymentSheet(AppOverlay &overlay, AppState &state, QWidget *screen,
                         CashRegister cashRegister, CustomerPaymentHooks hooks);

    QCoro::Task<void> _selectCustomer();
    QCoro::Task<void> _selectSale();
    QCoro::Task<void> _processPayment();
    // Total minus the payments linked to the sale and its down payment.
    QCoro::Task<double> balanceOf(Sale sale);

    const std::optional<Customer> &customer() const { return m_cliente; }
    const std::optional<Sale> &sale() const { return m_venta; }
    const std::vector<Sale> &pendingSales() const { return m_ventasPendientes; }
    double pending() const { return m_pendiente; }
    const QString &error() const { return m_error; }
    bool processing() const { return m_procesando; }
    bool isShown() const;

    QAbstractButton *customerSelector() const;
    // Hidden until a customer with pending sales is chosen.
    QAbstractButton *saleSelector() const;
    QLineEdit *amountField() const { return m_amount; }
    QAction *payAllAction() const { return m_payAll; }
    QLineEdit *notesField() const { return m_notes; }
    AppSelect *methodSelect() const { return m_method; }
    QPushButton *processButton() const { return m_process; }
    // The texts shown on the selectors and in the alerts, for tests.
    QStringList shownTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void refresh();
    void setError(const QString &error);
    void setProcessing(bool processing);

    AppOverlay &m_overlay;
    AppState &m_state;
    QPointer<QWidget> m_screen;
    CashRegister m_register;
    CustomerPaymentHooks m_hooks;

    QString m_metodo = QStringLiteral("efectivo");
    std::optional<Customer> m_cliente;
    std::optional<Sale> m_venta;
    bool m_procesando = false;
    QString m_error;
    std::vector<Sale> m_ventasPendientes;
    double m_pendiente = 0;

    QVBoxLayout *m_errorSlot = nullptr;
    QWidget *m_errorAlert = nullptr;
    QWidget *m_saleSection = nullptr;
    QWidget *m_noSalesAlert = nullptr;
    QWidget *m_paymentSection = nullptr;
    QWidget *m_footer = nullptr;
    PaymentSelector *m_customerSelector = nullptr;
    PaymentSelector *m_saleSelector = nullptr;
    QLineEdit *m_amount = nullptr;
    QAction *m_payAll = nullptr;
    QLineEdit *m_notes = nullptr;
    AppSelect *m_method = nullptr;
    QPushButton *m_process = nullptr;
    QWidget *m_spinner = nullptr;
};
