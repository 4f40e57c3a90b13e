#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/providers/enterprise/enterprise_records.h"
#include "app/providers/pos/checkout_rules.h"

class AppAlert;
class AppOverlay;
class AppSelect;
class AppSpinner;
class AppState;
class AppSwitchField;
class CartProvider;
class CheckoutFlow;
class CheckoutSummaryRow;
class KeyBurst;
class KitLabel;
class PaymentMethodButton;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct Customer;

// Opens the checkout of the open ticket over the window of `context` (which must lie under the
// root that installed the state tree): a bottom sheet on compact windows, a dialog on wide
// ones. `onCompleted` (closing the ticket sheet) runs once, after a sale was stored; the sale's
// receipt then opens by itself. Answers true when a sale was stored, false when the checkout
// was closed without paying (its inputs stay on the ticket as its draft).
QCoro::Task<bool> showCheckoutModal(QWidget *context, std::function<void()> onCompleted = {});
// The same with the state tree handed by the opener (the ticket sheet has it), so the checkout
// opens even where the page it was opened over is gone.
QCoro::Task<bool> showCheckoutModal(QWidget *context, AppState &state,
                                    std::function<void()> onCompleted);

// The checkout: how the ticket is paid (one method, several, or on credit with a down payment),
// what the amounts cover, the change, the quick cash amounts and the customer's credit limit.
// "Cobrar" completes the sale through SaleCompletion. Its parts: checkout_modal.cpp (layout,
// keys and rendering), checkout_payment.cpp (methods and inputs), checkout_credit_limit.cpp and
// checkout_complete.cpp (opening, completing, saving the credit limit).
class CheckoutModal final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckoutModal)

public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMaxHeight = 720;

    CheckoutModal(AppOverlay &overlay, AppState &state, bool compact,
                  std::function<void()> onCompleted);
    ~CheckoutModal() override;

    // The methods offered, in order: the business's (or the three built-in ones) and the
    // wallet when the ticket's customer has money in it.
    std::vector<EnterprisePaymentMethod> offeredMethods() const;
    // The offered method shown as chosen.
    EnterprisePaymentMethod shownMethod() const;
    // What "Cobrar" would hand to the completion now.
    CheckoutInputs inputs() const;

    // _CheckoutPayment
    void _selectPaymentMethod(const QString &key, double total);
    void _applySuggestedAmount(double amount);
    void setMixedPayment(bool on);
    void setCreditSale(bool on);
    // _CheckoutComplete: what "Cobrar" runs.
    QCoro::Task<void> _completeCheckout();
    // _CheckoutCreditLimit
    QCoro::Task<void> _saveCreditLimit();
    std::optional<double> _editedLimit(const Customer &customer) const;

    // State, as shown.
    const QString &saleUid() const { return m_saleUid; }
    const QString &selectedMethodKey() const { return m_selectedMethodKey; }
    bool mixedPayment() const { return m_mixedPayment; }
    bool creditSale() const { return m_creditSale; }
    bool processing() const { return m_processing; }
    bool savingLimit() const { return m_savingLimit; }
    const std::optional<QString> &error() const { return m_error; }
    double shownTotal() const;

    // Parts, for tests and the picture tool.
    QToolButton *closeButton() const { return m_close; }
    QLineEdit *receivedField() const { return m_received; }
    QLineEdit *downPaymentField() const { return m_downPayment; }
    QLineEdit *monthsField() const { return m_months; }
    QLineEdit *interestField() const { return m_interest; }
    // The amount field of a method in mixed payment; null before it was first shown.
    QLineEdit *amountField(const QString &key) const;
    QList<PaymentMethodButton *> tiles() const;
    QList<double> quickAmounts() const;
    AppSwitchField *mixedSwitch() const { return m_mixedSwitch; }
    AppSwitchField *creditSwitch() const { return m_creditSwitch; }
    AppSelect *downPaymentSelect() const { return m_downPaymentSelect; }
    QLineEdit *limitField() const { return m_limitField; }
    QPushButton *limitSaveButton() const { return m_limitSave; }
    QString limitLine() const;
    QString estimateText() const;
    CheckoutSummaryRow *coveredRow() const { return m_coveredRow; }
    CheckoutSummaryRow *pendingRow() const { return m_pendingRow; }
    CheckoutSummaryRow *changeRow() const { return m_changeRow; }
    CheckoutSummaryRow *totalRow() const { return m_totalRow; }
    QPushButton *confirmButton() const { return m_confirm; }
    QWidget *singleSection() const { return m_singleSection; }
    QWidget *mixedSection() const { return m_mixedSection; }
    QWidget *creditSection() const { return m_creditSection; }
    QWidget *limitBlock() const { return m_limitBlock; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildSummary();
    QLineEdit *moneyField(const QString &objectName);
    void buildTiles(const std::vector<EnterprisePaymentMethod> &methods);
    void buildMixedFields(const std::vector<EnterprisePaymentMethod> &methods);
    void buildDownPaymentSelect();
    void buildLimitBlock(const Customer &customer);
    void renderLimitBlock(const Customer &customer, double totalWithInterest);
    // Works everything shown out again; every change of an input, the ticket or the business
    // settings lands here.
    void render();
    void setError(std::optional<QString> error);
    void _restoreCheckoutDraft();
    void _persistCheckoutDraft();
    void onOverlayFinished();
    // The keyboard goes where Enter charges next: the cash received, the chosen method's tile,
    // the first amount of a mixed payment or the down payment.
    void focusWhereEnterCharges();
    bool creditMode() const { return m_creditSale && !m_mixedPayment; }
    QString shownDownPaymentKey() const;

    AppOverlay &m_overlay;
    QPointer<AppState> m_state;
    CartProvider &m_cart;
    bool m_compact;
    std::function<void()> m_onCompleted;
    // The widget the receipt opens over once this view is gone.
    QPointer<QWidget> m_anchor;
    // Fixed for the life of the view: a second "Cobrar" finds the stored sale.
    QString m_saleUid;

    QString m_selectedMethodKey = QStringLiteral("efectivo");
    bool m_mixedPayment = false;
    std::vector<std::pair<QString, QLineEdit *>> m_amountFields;
    bool m_creditSale = false;
    QString m_downPaymentMethodKey = QStringLiteral("efectivo");
    std::optional<QString> m_limitCustomerUid;
    QString m_limitText;
    bool m_savingLimit = false;
    bool m_processing = false;
    bool m_keepDraft = true;
    bool m_draftHandled = false;
    std::optional<QString> m_error;
    bool m_rendering = false;
    KeyBurst *m_keys = nullptr;

    QToolButton *m_close = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_singleSection = nullptr;
    QWidget *m_tileGrid = nullptr;
    QGridLayout *m_tileLayout = nullptr;
    QStringList m_tileSignature;
    QWidget *m_receivedBlock = nullptr;
    QLineEdit *m_received = nullptr;
    CheckoutFlow *m_chips = nullptr;
    double m_chipsTotal = -1;
    QWidget *m_mixedSection = nullptr;
    QVBoxLayout *m_mixedLayout = nullptr;
    QStringList m_mixedSignature;
    QWidget *m_creditSection = nullptr;
    QWidget *m_limitBlock = nullptr;
    QString m_limitBlockUid;
    QLineEdit *m_limitField = nullptr;
    QPushButton *m_limitSave = nullptr;
    AppSpinner *m_limitSpinner = nullptr;
    KitLabel *m_limitInfo = nullptr;
    QLineEdit *m_downPayment = nullptr;
    QWidget *m_downPaymentSlot = nullptr;
    AppSelect *m_downPaymentSelect = nullptr;
    QStringList m_downPaymentSignature;
    QLineEdit *m_months = nullptr;
    QLineEdit *m_interest = nullptr;
    QWidget *m_estimateBox = nullptr;
    KitLabel *m_estimate = nullptr;
    AppSwitchField *m_mixedSwitch = nullptr;
    AppSwitchField *m_creditSwitch = nullptr;
    CheckoutSummaryRow *m_coveredRow = nullptr;
    CheckoutSummaryRow *m_pendingRow = nullptr;
    CheckoutSummaryRow *m_changeRow = nullptr;
    CheckoutSummaryRow *m_totalRow = nullptr;
    QWidget *m_alertSlot = nullptr;
    AppAlert *m_alert = nullptr;
    QPushButton *m_confirm = nullptr;
    AppSpinner *m_confirmSpinner = nullptr;
};
