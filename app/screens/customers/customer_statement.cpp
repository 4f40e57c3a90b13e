/*
 * Shows a customer's account statement in a bottom sheet: the current debt, the credit sales still
 * owed and the payment history. load() gathers sales, returns and payments, stores the results in
 * the members and calls render(), which builds both tab views anew. A payment made from a row goes
 * through pay(), which refreshes the debt and then runs load() again. The coroutines check that
 * the modal still exists after their waits, because the sheet can be closed meanwhile.
 */
#include "app/screens/customers/customer_statement.h"

#include <algorithm>

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/customers/customer_rules.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/row_group.h"
#include "app/widgets/ui/sheet_handle.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by both tabs. `trailing` may be null, as in the payment history, and the texts then take
// the whole width.
QWidget *statementRow(const QString &title, const QString &subtitle, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *head = new KitLabel(title, &AppTextTheme::bodyMedium);
    head->setWeight(600);
    head->setTabular(true);
    // A long folio wraps on a narrow sheet instead of pushing the amounts out of the card.
    head->setWordWrap(true);
    texts->addWidget(head);
    auto *sub = new KitLabel(subtitle, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    if (trailing)
        line->addWidget(trailing);
    return row;
}

QWidget *scrolled(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what lets the word-wrapped labels in the
    // rows wrap; with a fixed size they would be cut off, as the horizontal bar is disabled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

QWidget *listOf(const QList<QWidget *> &rows)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 16);
    column->addWidget(new RowGroup(rows));
    // The stretch keeps a short list at the top instead of spreading it over the sheet's height.
    column->addStretch(1);
    return scrolled(box);
}

} // namespace

// The customer is taken by value and moved into the modal, so the caller's object need not last
// while the sheet is open. The coroutine completes when the overlay's open() does.
QCoro::Task<void> showCustomerStatement(QWidget *context, AppState &state, Customer customer)
{
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::bottomSheet, 250);
    overlay->setBarrierLabel(u"Cerrar"_s);
    overlay->setSheetSizes(0.9, 0.5, 0.95);
    overlay->setPanel(new CustomerStatementModal(*overlay, state, std::move(customer)));
    QCoro::Task<QVariant> opened = overlay->open();
    co_await std::move(opened);
}

// Builds the fixed frame and the spinner only; the two tab views do not exist until render() runs.
CustomerStatementModal::CustomerStatementModal(AppOverlay &overlay, AppState &state,
                                               Customer customer)
    : KitSurface(Look{&AppColors::background, &AppColors::border, 1.0, 16, true, true}, nullptr),
      m_overlay(overlay), m_state(&state), m_customer(std::move(customer))
{
    setObjectName(u"CustomerStatementModal"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 12, 8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new KitLabel(u"Estado de cuenta"_s, &AppTextTheme::titleLarge));
    titles->addWidget(
        new KitLabel(m_customer.name, &AppTextTheme::bodyMedium, &AppColors::mutedForeground));
    header->addLayout(titles, 1);
    // Only the wider layouts get a close button.
    if (!AppThemeContext::isCompact(&overlay)) {
        auto *close =
            kitIconButton(AppIconName::close, 20, u"Cerrar"_s, &AppColors::mutedForeground, this);
        close->setObjectName(u"statementClose"_s);
        connect(close, &QToolButton::clicked, this, [this] { m_overlay.finish(); });
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    auto *debt = new KitSurface(Look{&AppColors::muted, &AppColors::border, 1.0, 12}, this);
    auto *debtColumn = new QVBoxLayout(debt);
    debtColumn->setContentsMargins(16, 12, 16, 12);
    debtColumn->addWidget(new KitLabel(u"Deuda total actual"_s, &AppTextTheme::labelMedium,
                                       &AppColors::mutedForeground));
    // Starts from the balance of the customer passed in; pay() later replaces the text with the
    // balance in the customer store.
    m_debt =
        new KitLabel(AppFormat::money(m_customer.creditBalance), &AppTextTheme::headlineMedium);
    m_debt->setObjectName(u"statementDebt"_s);
    m_debt->setTabular(true);
    debtColumn->addWidget(m_debt);
    auto *debtRow = new QHBoxLayout;
    debtRow->setContentsMargins(16, 0, 16, 8);
    debtRow->addWidget(debt);
    column->addLayout(debtRow);

    m_tabs = new InventoryTabBar({u"Créditos pendientes"_s, u"Historial de abonos"_s}, this);
    column->addWidget(m_tabs);
    auto *views = new QWidget(this);
    m_stack = new QStackedLayout(views);
    m_spinner = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    spinnerColumn->addWidget(new AppSpinner(28, 3), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);
    column->addWidget(views, 1);
    // While loading there are no views to switch to, so a tab change only moves the bar. render()
    // reads the bar's current tab at the end, so a choice made during loading still takes effect.
    connect(m_tabs, &InventoryTabBar::currentChanged, this, [this](const int index) {
        if (!m_loading)
            m_stack->setCurrentWidget(index == 0 ? m_pendingView : m_paymentsView);
    });
    // Has to stay last: the coroutine runs inside the constructor up to its first suspension and
    // could even reach render(), which needs the tabs and the stack.
    load(&state);
}

// The formatted text as displayed, not the number behind it.
QString CustomerStatementModal::debtText() const
{
    return m_debt->text();
}

// Takes a QPointer because the modal does not own the state. It is used only before the wait, so
// one check at the start is enough.
QCoro::Task<void> CustomerStatementModal::load(const QPointer<AppState> state)
{
    QPointer<CustomerStatementModal> self(this);
    if (!state)
        co_return;
    // The sales come through the customer index; the payments are read from the store.
    const std::vector<Sale> creditSales = state->sales().getCreditSalesForCustomer(m_customer.uid);
    try {
        const QHash<QString, double> returned =
            customer_rules::returnedCredit(state->sales(), creditSales);
        // Sales and returns are read before this wait and the payments come from after it; the
        // figures below combine the two.
        QCoro::Task<std::vector<CustomerPayment>> reading =
            state->customerPayments().fetchPaymentsForCustomer(m_customer.uid);
        std::vector<CustomerPayment> payments = co_await std::move(reading);
        // The wait may have outlived the modal, so this check must come before any member is used.
        if (!self)
            co_return;
        customer_rules::StatementFigures figures =
            customer_rules::statementFigures(creditSales, payments, returned);
        // Newest first; payments with the same date keep the order in which they were read. The
        // figures above only add amounts, so sorting afterwards does not affect them.
        std::stable_sort(payments.begin(), payments.end(),
                         [](const CustomerPayment &a, const CustomerPayment &b) {
                             return a.date.isAfter(b.date);
                         });
        // Members change only once everything has been read and computed, so a failed reload
        // leaves the previous lists in place.
        m_pendingSales = std::move(figures.pendingSales);
        m_pendingBySale = std::move(figures.pendingBySale);
        m_payments = std::move(payments);
        // Cleared before render() so that later tab changes can switch views. No later load sets
        // it again, so a reload keeps the old lists visible instead of the spinner.
        m_loading = false;
        render();
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qWarning().noquote() << "[Clientes] No se leyeron los abonos:" << e.what();
    }
}

// The sale is a copy on purpose: load() replaces m_pendingSales, and render() discards the button
// whose handler started this, while the coroutine is still running.
QCoro::Task<void> CustomerStatementModal::pay(const Sale sale)
{
    QPointer<CustomerStatementModal> self(this);
    if (!m_state)
        co_return;
    QCoro::Task<bool> paying =
        RegisterAbonoDialog::pay(this, *m_state, sale, RegisterAbonoDialog::kFromStatement);
    const bool paid = co_await std::move(paying);
    // Modal and state are both checked again after the dialog. A cancelled payment ends here,
    // without a reload.
    if (!self || !paid || !m_state)
        co_return;
    // The debt and the sale's balance as they are now.
    if (const std::optional<Customer> fresh = m_state->customers().getCustomerByUid(m_customer.uid))
        m_customer = *fresh;
    m_debt->setText(AppFormat::money(m_customer.creditBalance));
    QCoro::Task<void> reading = load(m_state);
    // Awaited so that this task, and the guard around it, ends only after the new figures have
    // been read.
    co_await std::move(reading);
}

// Replaces both views completely instead of updating them. It reads only the members set by
// load(), the permission and the selected tab.
void CustomerStatementModal::render()
{
    // Both pointers are null on the first call. removeWidget() takes a view out of the stack
    // without deleting it, and deleteLater() puts off its destruction until control is back in the
    // event loop, since a button in the old view may have led here.
    for (QWidget *old : {m_pendingView, m_paymentsView}) {
        if (!old)
            continue;
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    // The buttons go away with the old view, so keeping their pointers would leave them dangling.
    m_payButtons.clear();
    // The permission is read once per render; without it the rows show their amounts but no
    // "Abonar" button.
    const bool mayPay = m_state && m_state->auth().can(PermissionAction::registerPayments);
    if (m_pendingSales.empty()) {
        m_pendingView = new EmptyStateWidget(AppIconName::receipt, u"No hay créditos pendientes"_s,
                                             u"Las ventas a crédito con saldo aparecerán aquí."_s);
    } else {
        QList<QWidget *> rows;
        for (const Sale &sale : m_pendingSales) {
            auto *amounts = new QWidget;
            auto *lines = new QVBoxLayout(amounts);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(2);
            auto *total = new KitLabel(u"Total: "_s + AppFormat::money(sale.total),
                                       &AppTextTheme::bodySmall, &AppColors::mutedForeground);
            total->setTabular(true);
            total->setAlignment(Qt::AlignRight);
            // The remaining debt comes from the figures computed in load(), already less payments,
            // down payment and returns: a total of 100 with 30 paid and 20 returned shows 50.
            auto *owed = new KitLabel(u"Resta: "_s + AppFormat::money(pendingOf(sale.uid)),
                                      &AppTextTheme::bodyMedium);
            owed->setObjectName(u"statementOwed"_s);
            owed->setTabular(true);
            owed->setWeight(600);
            owed->setAlignment(Qt::AlignRight);
            lines->addWidget(total);
            lines->addWidget(owed);
            if (mayPay) {
                auto *payButton = kitButton(u"Abonar"_s, KitButtonVariant::outlined);
                payButton->setObjectName(u"statementPay"_s);
                payButton->setIcon(AppIcons::icon(AppIconName::payments));
                // Each handler keeps its own copy of the sale, because references into
                // m_pendingSales would not survive the next load().
                connect(payButton, &QPushButton::clicked, this,
                        [this, sale] { posguard::guard(this, pay(sale), u"Registrar abono"_s); });
                lines->addWidget(payButton, 0, Qt::AlignRight);
                m_payButtons.append(payButton);
            }
            rows.append(statementRow(customer_rules::saleTitle(sale),
                                     AppFormat::dateTime(sale.date.toLocal()), amounts));
        }
        m_pendingView = listOf(rows);
    }
    // This view is built even when the other tab is selected, since the tab handler expects both
    // views to exist once loading has ended.
    if (m_payments.empty()) {
        m_paymentsView =
            new EmptyStateWidget(AppIconName::payments, u"No hay historial de abonos"_s,
                                 u"Los abonos que registre este cliente aparecerán aquí."_s);
    } else {
        QList<QWidget *> rows;
        for (const CustomerPayment &payment : m_payments)
            rows.append(statementRow(AppFormat::money(payment.amount),
                                     AppFormat::dateTime(payment.date.toLocal()) + u"\nMétodo: "_s +
                                         customer_rules::paymentMethodText(payment),
                                     nullptr));
        m_paymentsView = listOf(rows);
    }
    m_pendingView->setObjectName(u"statementPending"_s);
    m_paymentsView->setObjectName(u"statementPayments"_s);
    m_stack->addWidget(m_pendingView);
    m_stack->addWidget(m_paymentsView);
    // Index 0 is the pending credits tab. Restoring the bar's choice keeps the user on the same
    // tab after a payment, and it is also what moves the stack off the spinner the first time.
    m_stack->setCurrentWidget(m_tabs->current() == 0 ? m_pendingView : m_paymentsView);
}
