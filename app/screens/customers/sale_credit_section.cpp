/*
 * Shows what a credit sale still owes and takes payments against it. The section draws itself from
 * the sale alone, then reads the sale's payments once and draws again when they arrive. The dialog
 * starts with its form hidden, reads the same payments, works out the balance through
 * customer_rules, and only then lets an amount be registered. A submit checks the amount, the
 * balance and, for cash, the drawer, then stores the payment and closes the overlay with true,
 * which pay() hands to its caller. The reads and the write are coroutines that can outlive their
 * widget, so each tests a QPointer after waiting.
 */
#include "app/screens/customers/sale_credit_section.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/customers/customer_rules.h"
#include "app/screens/sales/sale_refund_plan.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/common/key_burst.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/clock.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

// Empties the column before a new render. takeAt(0) gives null once nothing is left, which ends
// the loop. The item and its widget are freed apart because a QLayoutItem does not own its widget.
// This suits a column that holds widgets only, as render() builds it.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// Returned without a parent: the addWidget call in render() puts the row under the section, which
// then owns it. The stretch of 1 on the date pushes the amount to the right edge.
QWidget *paymentRow(const CustomerPayment &payment)
{
    auto *row = new QWidget;
    row->setObjectName(u"creditPaymentRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    line->addWidget(new KitIconView(AppIconName::checkCircle, 16, &AppColors::success));
    line->addWidget(new KitLabel(AppFormat::date(payment.date.toLocal()), &AppTextTheme::bodySmall,
                                 &AppColors::mutedForeground),
                    1);
    auto *amount = new KitLabel(AppFormat::money(payment.amount), &AppTextTheme::bodyMedium);
    amount->setTabular(true);
    line->addWidget(amount);
    return row;
}

} // namespace

// The sale must carry creditDetails, because render() dereferences it and runs here straight away.
// Drawing comes before load() so that the sale's own figures show while the payments are read.
SaleCreditDetailSection::SaleCreditDetailSection(AppState &state, Sale sale, QWidget *parent)
    : QWidget(parent), m_sale(std::move(sale)), m_column(new QVBoxLayout(this))
{
    setObjectName(u"SaleCreditDetailSection"_s);
    m_column->setContentsMargins(0, 8, 0, 0);
    m_column->setSpacing(0);
    render();
    load(&state);
}

// The state comes as a QPointer by value, so the copy lives in the coroutine frame and can be
// tested after the wait. The constructor drops the returned task; a QCoro task starts at once and
// goes on without its handle, so failures have to be dealt with in here.
QCoro::Task<void> SaleCreditDetailSection::load(const QPointer<AppState> state)
{
    QPointer<SaleCreditDetailSection> self(this);
    try {
        QCoro::Task<std::vector<CustomerPayment>> reading =
            state->customerPayments().fetchPaymentsForSale(m_sale.uid);
        std::vector<CustomerPayment> payments = co_await std::move(reading);
        // Either the section or the state may have been destroyed during the read, and the lines
        // below use both.
        if (!self || !state)
            co_return;
        // No wait separates these two assignments, so render() sees the returns and the payments
        // change together. If returnedCredit throws, m_payments stays unset and the spinner
        // remains.
        m_returned = state->sales().returnedCredit(m_sale);
        m_payments = std::move(payments);
        render();
    } catch (const std::exception &e) {
        // The progress indicator stays: nothing else to show without the payments.
        qWarning().noquote() << "[Abonos] No se leyeron los abonos de la venta:" << e.what();
    }
}

// Rebuilds the whole column from m_sale, m_payments and m_returned. Until the payments are in, the
// balance is worked out with none of them and with zero returns, and the spinner below marks it as
// unfinished.
void SaleCreditDetailSection::render()
{
    clearLayout(m_column);
    const std::vector<CustomerPayment> none;
    // Both branches are lvalues, so the reference binds without copying the payments.
    const std::vector<CustomerPayment> &payments = m_payments ? *m_payments : none;
    const double downPayment = m_sale.creditDetails->downPayment.value_or(0);
    const double pending = customer_rules::creditPending(m_sale, payments, m_returned);
    m_column->addWidget(new KitLabel(u"Detalle de crédito"_s, &AppTextTheme::titleSmall));
    m_column->addWidget(new DetailRow(u"Total venta"_s, AppFormat::money(m_sale.total), true));
    if (downPayment > 0)
        m_column->addWidget(new DetailRow(u"Enganche"_s, AppFormat::money(downPayment), true));
    // creditPaid counts the down payment, which has its own row, so it is taken off here. With 200
    // down and 300 in later payments, 500 less 200 leaves 300 for this row.
    m_column->addWidget(new DetailRow(
        u"Abonos recibidos"_s,
        AppFormat::money(customer_rules::creditPaid(m_sale, payments) - downPayment), true));
    if (m_returned > 0)
        m_column->addWidget(new DetailRow(u"Devoluciones"_s, AppFormat::money(m_returned), true));
    auto *pendingRow =
        new DetailRow(u"Saldo pendiente"_s, AppFormat::money(pending), true, pending > 0);
    pendingRow->setObjectName(u"creditPending"_s);
    m_column->addWidget(pendingRow);
    const qint64 months = m_sale.creditDetails->months.value_or(0);
    if (months > 0)
        m_column->addWidget(
            new DetailRow(u"Mensualidades"_s, AppFormat::count(months, u"mes"_s, u"meses"_s)));
    // An unset optional means not read yet and gets the spinner. An empty list means the sale has
    // no payments, and the column ends without a history heading.
    if (!m_payments) {
        m_column->addWidget(new AppSpinner(16, 2), 0, Qt::AlignLeft);
        return;
    }
    if (payments.empty())
        return;
    auto *heading = new KitLabel(u"Historial de abonos"_s, &AppTextTheme::labelLarge);
    heading->setContentsMargins(0, 12, 0, 4);
    m_column->addWidget(heading);
    for (const CustomerPayment &payment : payments)
        m_column->addWidget(paymentRow(payment));
}

// Builds every widget up front and ends with load(). That coroutine runs at once up to its first
// real wait, so render() could be reached before the constructor returns: the widgets it touches
// must exist by then.
RegisterAbonoDialog::RegisterAbonoDialog(AppOverlay &overlay, AppState &state, Sale sale,
                                         QString note)
    : KitSurface(Look{}, nullptr), m_overlay(overlay), m_state(&state), m_sale(std::move(sale)),
      m_note(std::move(note))
{
    setObjectName(u"RegisterAbonoDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new KitLabel(u"Registrar abono"_s, &AppTextTheme::titleLarge));

    m_loading = new AppSpinner(24, 3);
    column->addWidget(m_loading, 0, Qt::AlignHCenter);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    auto *box = new KitSurface(Look{&AppColors::muted, &AppColors::border, 1.0, 10}, m_form);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->addWidget(new KitLabel(u"Saldo pendiente"_s, &AppTextTheme::labelMedium,
                                      &AppColors::mutedForeground));
    m_pendingLabel = new KitLabel(QString(), &AppTextTheme::headlineSmall);
    m_pendingLabel->setObjectName(u"abonoPending"_s);
    m_pendingLabel->setTabular(true);
    boxColumn->addWidget(m_pendingLabel);
    form->addWidget(box);

    m_amount = new QLineEdit;
    m_amount->setObjectName(u"abonoAmount"_s);
    moneyInputFormatters(m_amount);
    moneyInputDecoration(m_amount);
    auto *amountRow = new QWidget;
    auto *amountLine = new QHBoxLayout(amountRow);
    amountLine->setContentsMargins(0, 0, 0, 0);
    amountLine->setSpacing(4);
    amountLine->addWidget(m_amount, 1);
    m_payAll = kitIconButton(AppIconName::payments, 20, u"Pagar todo"_s);
    m_payAll->setObjectName(u"abonoPayAll"_s);
    amountLine->addWidget(m_payAll);
    form->addWidget(new AppField(u"Monto a abonar"_s, amountRow));
    form->addWidget(new AppSelect(
        u"Método de pago"_s, int(m_method),
        {{int(PaymentMethod::cash), customer_rules::methodName(PaymentMethod::cash)},
         {int(PaymentMethod::card), customer_rules::methodName(PaymentMethod::card)},
         {int(PaymentMethod::transfer), customer_rules::methodName(PaymentMethod::transfer)}},
        [this](const QVariant &value) {
            // An invalid value keeps the method chosen before, which starts as cash.
            if (value.isValid())
                m_method = PaymentMethod(value.toInt());
        }));
    column->addWidget(m_form);
    m_form->hide();

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = kitButton(u"Cancelar"_s, KitButtonVariant::outlined, this);
    m_register = kitButton(u"Registrar"_s, KitButtonVariant::filled, this);
    m_register->setObjectName(u"abonoRegister"_s);
    m_register->setIcon(AppIcons::icon(AppIconName::payments, &AppColors::primaryForeground));
    actions->addWidget(m_cancel);
    actions->addWidget(m_register);
    column->addLayout(actions);
    // The overlay is asked for the width class because the dialog is built without a parent.
    setMinimumWidth(AppThemeContext::isCompact(&overlay) ? 300 : 420);
    setMaximumWidth(520);

    connect(m_cancel, &QPushButton::clicked, &overlay, [host = &overlay] { host->finish(); });
    connect(m_register, &QPushButton::clicked, this, [this] { _submit(); });
    // Two decimals give back the figure shown: a balance held as 900.1999… is written as 900.20,
    // and _submit() then compares it in cents.
    connect(m_payAll, &QToolButton::clicked, this,
            [this] { m_amount->setText(toStringAsFixed(m_pending, 2)); });
    ignoresScannerEnter(m_amount);
    // Enter gets to _submit() without passing through the button, which is why _submit() tests the
    // button's state itself.
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { _submit(); });
    refreshButtons();
    load();
}

QCoro::Task<void> RegisterAbonoDialog::open(QWidget *context, AppState &state, Sale sale)
{
    QCoro::Task<bool> paying = pay(context, state, std::move(sale), kFromSalesHistory);
    co_await std::move(paying);
}

// The builder captures the parameters by reference. They live in this coroutine's frame, which
// stays suspended until the dialog has closed. Sale and note are moved out, so the builder can run
// only once.
QCoro::Task<bool> RegisterAbonoDialog::pay(QWidget *context, AppState &state, Sale sale,
                                           QString note)
{
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        return new RegisterAbonoDialog(overlay, state, std::move(sale), std::move(note));
    });
    // An unset answer converts to false, so a dialog closed without finish(true) counts as no
    // payment.
    const QVariant answer = co_await std::move(shown);
    co_return answer.toBool();
}

QCoro::Task<void> RegisterAbonoDialog::load()
{
    QPointer<RegisterAbonoDialog> self(this);
    try {
        QCoro::Task<std::vector<CustomerPayment>> reading =
            m_state->customerPayments().fetchPaymentsForSale(m_sale.uid);
        std::vector<CustomerPayment> payments = co_await std::move(reading);
        if (!self || !m_state)
            co_return;
        // The balance is set before m_payments, because refreshButtons() and ready() take a filled
        // m_payments as the sign that the balance is known.
        m_pending = customer_rules::creditPending(m_sale, payments,
                                                  m_state->sales().returnedCredit(m_sale));
        m_payments = std::move(payments);
        render();
    } catch (const std::exception &e) {
        // After a failed read the form stays hidden and "Registrar" disabled, so no payment can be
        // taken against an unknown balance. "Cancelar" still works.
        qWarning().noquote() << "[Abonos] No se leyeron los abonos de la venta:" << e.what();
    }
}

void RegisterAbonoDialog::render()
{
    m_loading->hide();
    m_form->show();
    m_pendingLabel->setText(AppFormat::money(m_pending));
    refreshButtons();
    // Focus waits for the event loop because the form has only just been shown. With m_amount as
    // context, the call is dropped if the field goes first.
    QTimer::singleShot(0, m_amount, [amount = m_amount] { amount->setFocus(); });
}

// Derives the buttons from m_saving, m_payments and m_pending, so call it after changing one of
// them. A sale with nothing pending keeps "Registrar" disabled.
void RegisterAbonoDialog::refreshButtons()
{
    m_cancel->setEnabled(!m_saving);
    m_register->setEnabled(!m_saving && m_payments && m_pending > 0);
    m_register->setText(m_saving ? u"Procesando..."_s : u"Registrar"_s);
}

QCoro::Task<void> RegisterAbonoDialog::_submit()
{
    if (!m_register->isEnabled() || !m_state)
        co_return;
    const double amount = customer_rules::amountOf(m_amount->text());
    // Written as a negation so that NaN is refused along with zero and negative amounts; amount <=
    // 0 would let NaN through.
    if (!(amount > 0)) {
        showAppSnack(this, u"Ingresa un monto válido"_s, AppSnackKind::error);
        co_return;
    }
    // In cents: the balance is worked out in floating point (1000.30 - 100.10 reads 900.1999…),
    // and the balance shown, written back by "Pagar todo", is what is owed.
    if (toCents(amount) > toCents(m_pending)) {
        showAppSnack(this, u"El monto no puede superar el saldo pendiente"_s,
                     AppSnackKind::warning);
        co_return;
    }
    // Cash goes into the drawer of the sale's register: a turn open there counts it.
    if (m_method == PaymentMethod::cash) {
        if (const std::optional<QString> refusal = drawerRefusal(
                *m_state, m_sale.registerId, u"Para recibir el abono en efectivo"_s)) {
            showAppSnack(this, *refusal, AppSnackKind::warning);
            co_return;
        }
    }
    QPointer<RegisterAbonoDialog> self(this);
    // Set before the wait: with "Registrar" disabled, the test at the top turns away a second
    // Enter while this payment is being stored. "Cancelar" is off for the same time.
    m_saving = true;
    refreshButtons();
    CustomerPayment payment;
    // Each submit that passes the checks takes a new uid from the clock.
    payment.uid = QString::number(UniqueClockIds::nextMillis());
    payment.customerId = m_sale.customerId.value_or(QString());
    payment.branchId = m_sale.branchId;
    payment.registerId = m_sale.registerId;
    payment.date = DateTime::now();
    payment.amount = amount;
    payment.paymentMethod = m_method;
    // The statement's history names the method by this label.
    payment.paymentLabel = customer_rules::methodName(m_method);
    payment.notes = m_note;
    payment.syncStatus = u"pendiente"_s;
    // As the sale screen's payments: the sale's uid links it for the per-sale reads and the
    // statement alike.
    payment.saleUid = m_sale.uid;
    payment.reference = m_sale.uid;
    // The customer's debt falls with the payment, as at the till, in the same write.
    try {
        QCoro::Task<void> adding =
            m_state->customerPayments().addPayment(payment, m_state->customers());
        co_await std::move(adding);
    } catch (const std::exception &e) {
        // The typed amount and method are still in the form, so unlocking the buttons is enough
        // for another try.
        if (self) {
            m_saving = false;
            refreshButtons();
            showAppSnack(this, u"Error: "_s + QString::fromUtf8(e.what()), AppSnackKind::error);
        }
        co_return;
    }
    // The payment is already stored here; only the message and the closing are skipped. m_overlay
    // is a plain reference and is used only while the dialog exists.
    if (!self)
        co_return;
    showAppSnack(this, u"Abono de "_s + AppFormat::money(amount) + u" registrado correctamente"_s,
                 AppSnackKind::success);
    m_overlay.finish(true);
}

// Catches an Enter that arrives at the dialog itself, for instance while the focus is outside the
// amount. Other keys go on to the base class.
void RegisterAbonoDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        _submit();
        return;
    }
    KitSurface::keyPressEvent(event);
}
