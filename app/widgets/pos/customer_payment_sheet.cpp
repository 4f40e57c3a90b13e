/*
 * Takes an instalment against one credit sale of one customer, in a bottom sheet that unfolds step
 * by step: customer, sale, then amount, method and notes. The sheet opens for a register with an
 * open cut, and the payment is written under that register and its branch. Each click starts a
 * coroutine that fetches what it needs, writes the chosen customer, sale, pending sales and
 * balance into the members, and calls refresh(), which derives texts and visibility from them. The
 * sheet can close while a coroutine is suspended, so each one holds a QPointer to it and checks
 * that before touching members again.
 */
#include "app/widgets/pos/customer_payment_sheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/customer_payment.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/sales_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/pos/pos_amount_text.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/sheet_handle.h"
#include "app/widgets/common/key_burst.h"
#include "app/widgets/common/unsaved_changes.h"
#include "platform/core/clock.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

// `_Selector` and `_PickRow`: an icon, a title, a subtitle under it and a chevron.
class PaymentSelector final : public QAbstractButton
{
public:
    // `boxed` picks between two looks: a bordered field inside the form, or a flat row in a picker
    // list with tighter side margins and a line under it. paintEvent and setTexts branch on the
    // same flag.
    PaymentSelector(AppIconName icon, bool boxed, QWidget *parent)
        : QAbstractButton(parent), m_boxed(boxed)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(boxed ? 12 : 4, 10, boxed ? 8 : 4, 10);
        row->setSpacing(12);
        row->addWidget(new KitIconView(icon, 22, &AppColors::foreground, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new KitLabel(QString(), &AppTextTheme::labelLarge, nullptr, this);
        m_subtitle =
            new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::mutedForeground, this);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        row->addWidget(
            new KitIconView(AppIconName::chevronRight, 20, &AppColors::mutedForeground, this));
    }

    // Fills the labels and also the button's own text, which paintEvent does not draw: it carries
    // title and subtitle, joined by a line break, for shownTexts() to read back. The colour is a
    // pointer to a member of AppColors, so a caller names a palette entry and not a fixed colour.
    void setTexts(const QString &title, const QString &subtitle,
                  QColor AppColors::*subtitleColor = &AppColors::mutedForeground)
    {
        m_title->setText(title);
        if (!m_boxed)
            elideOneLine(m_title, title);
        m_subtitle->setText(subtitle);
        // A hidden label takes no room in the layout, so a selector without a subtitle gets a
        // smaller hint from sizeHint().
        m_subtitle->setVisible(!subtitle.isEmpty());
        m_subtitle->setStyleRole(&AppTextTheme::bodySmall, subtitleColor);
        setText(subtitle.isEmpty() ? title : title + u"\n"_s + subtitle);
        setAccessibleName(title);
    }

    // At least 44 high, and as tall as the title and subtitle need.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 44)); }
    // The same as the hint, so a crowded layout cannot squeeze the row below its two lines of
    // text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Draws the background only. The icons and labels are child widgets and paint themselves on
    // top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        if (m_boxed) {
            painter.setPen(QPen(k.border, 1));
            painter.setBrush(isDown() ? k.accent : k.card);
            // The half-pixel inset centres the 1 px pen on pixels: on a 100 px wide button the
            // outline runs from 0.5 to 99.5, which keeps it sharp under antialiasing and inside
            // the widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            return;
        }
        if (isDown())
            painter.fillRect(rect(), k.accent);
        painter.fillRect(QRect(0, height() - 1, width(), 1), k.border);
    }

private:
    bool m_boxed;
    KitLabel *m_title;
    KitLabel *m_subtitle;
};

namespace {

// The day is taken after the change to local time, since it can differ: 02:00 UTC on the 5th is
// still the 4th where clocks run six hours behind.
QString paymentSaleDate(const Sale &sale)
{
    return AppFormat::date(sale.date.toLocal());
}

// The payment methods offered: the business's, or the three built in, never "credito".
std::vector<EnterprisePaymentMethod> paymentSheetMethods(const EnterpriseProvider &enterprise)
{
    // A copy, so the removal below leaves the provider's own list as it was.
    std::vector<EnterprisePaymentMethod> methods = enterprise.paymentMethods();
    if (methods.empty())
        methods = EnterprisePaymentMethod::builtIn();
    // Paying on credit would settle a debt with new debt, so the key is dropped even when the
    // business offers it for sales.
    std::erase_if(methods,
                  [](const EnterprisePaymentMethod &method) { return method.key == u"credito"_s; });
    return methods;
}

} // namespace

// Returns the bare folio or uid start; callers put "Venta #" or "ABONO-" in front. A uid shorter
// than 8 characters comes back whole.
QString _saleFolio(const Sale &sale)
{
    return sale.folio.isEmpty() ? sale.uid.left(8) : sale.folio;
}

QCoro::Task<void> openCustomerPaymentSheet(QWidget *context, CustomerPaymentHooks hooks)
{
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    const std::optional<QString> registerUid = state->cart().selectedRegisterId();
    // Holds a copy of the register, so the sheet does not depend on the provider's list staying
    // unchanged while it is open.
    std::optional<CashRegister> found;
    for (const CashRegister &candidate : state->cash().registers()) {
        if (registerUid && candidate.uid == *registerUid) {
            found = candidate;
            break;
        }
    }
    // One message answers four cases: no register selected, a selected one that is not in the
    // list, a register without a cut, and a cut id that is empty.
    if (!found || !found->currentCutId || found->currentCutId->isEmpty()) {
        showAppSnack(context, u"Abre una caja primero para recibir abonos."_s, AppSnackKind::error);
        co_return;
    }
    co_await showCustomerPaymentSheet(context, *found, std::move(hooks));
}

QCoro::Task<void> showCustomerPaymentSheet(QWidget *context, CashRegister cashRegister,
                                           CustomerPaymentHooks hooks)
{
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::bottomSheet, 250);
    overlay->setBarrierLabel(u"Cerrar"_s);
    // The panel receives the overlay it sits in, to close it and to ask whether it has finished,
    // and `context` as the screen over which the receipt is shown later.
    overlay->setPanel(new CustomerPaymentSheet(*overlay, *state, context, std::move(cashRegister),
                                               std::move(hooks)));
    QCoro::Task<QVariant> opened = overlay->open();
    co_await std::move(opened);
}

// Builds each section once, including those that start hidden. From here on refresh() only shows,
// hides and relabels them, so the widget pointers stay valid for the life of the sheet. Only the
// error alert is created and removed as needed.
CustomerPaymentSheet::CustomerPaymentSheet(AppOverlay &overlay, AppState &state, QWidget *screen,
                                           CashRegister cashRegister, CustomerPaymentHooks hooks)
    : KitSurface(Look{&AppColors::background, nullptr, 1.0, 14, true, false}, nullptr),
      m_overlay(overlay), m_state(state), m_screen(screen), m_register(std::move(cashRegister)),
      m_hooks(std::move(hooks))
{
    setObjectName(u"CustomerPaymentSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 4, 12, 8);
    header->addWidget(new KitLabel(u"Recibir abono"_s, &AppTextTheme::titleLarge, nullptr, this));
    header->addStretch(1);
    // Decided once, at construction: the button does not come or go if the window is resized
    // later.
    if (!AppThemeContext::isCompact(screen)) {
        auto *close =
            kitIconButton(AppIconName::close, 20, u"Cerrar"_s, &AppColors::mutedForeground, this);
        connect(close, &QToolButton::clicked, &overlay, [host = &overlay] { host->dismiss(); });
        header->addWidget(close);
    }
    column->addLayout(header);

    // Only the middle part scrolls; header and footer are outside it. heightForWidth() looks this
    // area up as a direct child of the sheet, so wrapping it in another widget would make that
    // search fail and the sheet too short.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *content = new QVBoxLayout(inner);
    content->setContentsMargins(24, 8, 24, 16);
    content->setSpacing(16);

    // An empty layout that keeps the place above the fields, so refresh() can add and remove the
    // alert without working out a position.
    m_errorSlot = new QVBoxLayout;
    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_errorSlot);

    m_customerSelector = new PaymentSelector(AppIconName::person, true, inner);
    m_customerSelector->setObjectName(u"customerSelector"_s);
    content->addWidget(new AppField(u"Cliente"_s, m_customerSelector));

    m_saleSection = new QWidget(inner);
    auto *saleColumn = new QVBoxLayout(m_saleSection);
    saleColumn->setContentsMargins(0, 0, 0, 0);
    m_saleSelector = new PaymentSelector(AppIconName::receipt, true, m_saleSection);
    m_saleSelector->setObjectName(u"saleSelector"_s);
    saleColumn->addWidget(new AppField(u"Venta a abonar"_s, m_saleSelector));
    m_noSalesAlert = new AppAlert(u"No hay ventas a crédito con saldo pendiente."_s, QString(),
                                  AppBadgeVariant::warning, nullptr, m_saleSection);
    saleColumn->addWidget(m_noSalesAlert);
    content->addWidget(m_saleSection);

    m_paymentSection = new QWidget(inner);
    auto *paymentColumn = new QVBoxLayout(m_paymentSection);
    paymentColumn->setContentsMargins(0, 0, 0, 0);
    paymentColumn->setSpacing(16);
    m_amount = new QLineEdit;
    m_amount->setObjectName(u"paymentAmount"_s);
    moneyInputFormatters(m_amount);
    ignoresScannerEnter(m_amount);
    moneyInputDecoration(m_amount);
    m_payAll = m_amount->addAction(AppIcons::icon(AppIconName::check), QLineEdit::TrailingPosition);
    m_payAll->setToolTip(u"Pagar todo el saldo"_s);
    m_payAll->setText(u"Pagar todo el saldo"_s);
    paymentColumn->addWidget(new AppField(u"Monto a abonar"_s, m_amount));
    QList<AppSelect::Option> methods;
    for (const EnterprisePaymentMethod &method : paymentSheetMethods(state.enterprise()))
        methods.append({method.key, method.name});
    // Starts on the default of m_metodo. An invalid value is ignored, so m_metodo keeps the last
    // method chosen and _processPayment() has a key to work with.
    m_method = new AppSelect(u"Método de pago"_s, m_metodo, methods, [this](const QVariant &value) {
        if (value.isValid())
            m_metodo = value.toString();
    });
    paymentColumn->addWidget(m_method);
    m_notes = new QLineEdit;
    m_notes->setObjectName(u"paymentNotes"_s);
    paymentColumn->addWidget(new AppField(u"Notas"_s, m_notes, QString(), true));
    content->addWidget(m_paymentSection);
    content->addStretch(1);
    // Called after `inner` has its layout, as QScrollArea requires; the area then owns the widget.
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);

    m_footer = new QWidget(this);
    auto *footerRow = new QVBoxLayout(m_footer);
    footerRow->setContentsMargins(24, 12, 24, 16);
    m_process = kitButton(u"Procesar abono"_s, KitButtonVariant::filled, m_footer);
    m_process->setObjectName(u"processPayment"_s);
    // The layout sits on the button itself, which centres the spinner where the caption was.
    // setProcessing() blanks the caption while the spinner shows.
    auto *spinnerRow = new QHBoxLayout(m_process);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new AppSpinner(18, 2, m_process, &AppColors::primaryForeground);
    m_spinner->hide();
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    footerRow->addWidget(m_process);
    column->addWidget(cartDivider(this));
    column->addWidget(m_footer);

    // A slot cannot await, so the task goes to posguard::guard together with a name for the
    // action. The other two coroutines are started the same way.
    connect(m_customerSelector, &QAbstractButton::clicked, this,
            [this] { posguard::guard(this, _selectCustomer(), u"Elegir cliente"_s); });
    connect(m_saleSelector, &QAbstractButton::clicked, this,
            [this] { posguard::guard(this, _selectSale(), u"Elegir venta"_s); });
    // Two decimals, in the form a typed amount would have: a balance of 1250.5 becomes "1250.50".
    connect(m_payAll, &QAction::triggered, this,
            [this] { m_amount->setText(toStringAsFixed(m_pendiente, 2)); });
    connect(m_process, &QPushButton::clicked, this,
            [this] { posguard::guard(this, _processPayment(), u"Procesar abono"_s); });
    // With no customer yet, this first call hides the sale section, the payment section and the
    // footer.
    refresh();
    askBeforeDiscarding(overlay, this);
}

// The width is ignored; the height follows the content. A scroll area caps its own size hint, so
// the layout's total misses the part that would scroll, and that difference is added back. With a
// 1000 px parent, a layout hint of 600, an area hint of 400 and 600 px of content, the result is
// 600 + 200 = 800. With 900 px of content it would be 1100, and the limit of 900 applies.
int CustomerPaymentSheet::heightForWidth(int) const
{
    const QWidget *area = parentWidget();
    const int available = area ? area->height() : 720;
    // As tall as its content, at most 90 % of the window.
    int wanted = layout()->totalSizeHint().height();
    // The max with 0 keeps content shorter than the area's hint from shrinking the sheet.
    if (const auto *scroll = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
        wanted += std::max(0, scroll->widget()->sizeHint().height() - scroll->sizeHint().height());
    return std::min(int(available * 0.9), wanted);
}

QAbstractButton *CustomerPaymentSheet::customerSelector() const
{
    return m_customerSelector;
}

QAbstractButton *CustomerPaymentSheet::saleSelector() const
{
    return m_saleSelector;
}

// The widget can outlive the end of its overlay, so a live QPointer alone does not mean the sheet
// is still open. The coroutines test the pointer first, because this call needs a living object.
bool CustomerPaymentSheet::isShown() const
{
    return !m_overlay.isFinished();
}

// Asks isHidden() and not isVisible(), which would be false for everything until the window is on
// screen. A child of a hidden section does not count as hidden itself, hence the nested checks.
QStringList CustomerPaymentSheet::shownTexts() const
{
    QStringList texts;
    if (!m_error.isEmpty())
        texts << m_error;
    texts << m_customerSelector->text();
    if (!m_saleSection->isHidden()) {
        if (!m_saleSelector->isHidden())
            texts << m_saleSelector->text();
        // The same literal the constructor gives the alert; change both together.
        if (!m_noSalesAlert->isHidden())
            texts << u"No hay ventas a crédito con saldo pendiente."_s;
    }
    return texts;
}

// An empty string removes the alert, since refresh() builds one only for a non-empty error.
void CustomerPaymentSheet::setError(const QString &error)
{
    m_error = error;
    refresh();
}

// The disabled button stops clicks, while m_procesando stops direct calls to _processPayment(),
// which is public. Both must be released after a failure or the sheet could not be used again.
void CustomerPaymentSheet::setProcessing(const bool processing)
{
    m_procesando = processing;
    m_process->setEnabled(!processing);
    m_process->setText(processing ? QString() : u"Procesar abono"_s);
    m_spinner->setVisible(processing);
}

// Brings the widgets in line with the members. Call it after changing the customer, sale, pending
// list, balance or error; it can run any number of times.
void CustomerPaymentSheet::refresh()
{
    // The alert is replaced on each call and not updated. Clearing the pointer at once keeps a
    // second refresh from handling a widget that is already waiting for deletion.
    if (m_errorAlert) {
        m_errorSlot->removeWidget(m_errorAlert);
        m_errorAlert->deleteLater();
        m_errorAlert = nullptr;
    }
    if (!m_error.isEmpty()) {
        m_errorAlert = new AppAlert(m_error, QString(), AppBadgeVariant::destructive);
        m_errorAlert->setObjectName(u"paymentError"_s);
        m_errorSlot->addWidget(m_errorAlert);
    }
    if (m_cliente) {
        m_customerSelector->setTexts(
            m_cliente->name, u"Deuda total: "_s + AppFormat::money(m_cliente->creditBalance),
            &AppColors::destructive);
    } else {
        m_customerSelector->setTexts(u"Seleccionar cliente"_s, QString());
    }
    // The section needs a customer. Inside it the selector and the alert test opposite conditions
    // on the same list, so exactly one of them is unhidden.
    m_saleSection->setVisible(bool(m_cliente));
    m_saleSelector->setVisible(!m_ventasPendientes.empty());
    m_noSalesAlert->setVisible(m_ventasPendientes.empty());
    if (m_venta) {
        m_saleSelector->setTexts(u"Venta #"_s + _saleFolio(*m_venta),
                                 u"Total: "_s + AppFormat::money(m_venta->total) +
                                     u" · Pendiente: "_s + AppFormat::money(m_pendiente));
    } else {
        m_saleSelector->setTexts(u"Seleccionar venta"_s,
                                 QString::number(m_ventasPendientes.size()) +
                                     u" venta(s) disponibles"_s);
    }
    // The amount, the method and the button that submits them appear only once there is a sale to
    // pay.
    m_paymentSection->setVisible(bool(m_venta));
    m_footer->setVisible(bool(m_venta));
    // Showing and hiding sections changes the wanted height, so the parent's layout is told to ask
    // for it again.
    updateGeometry();
}

// `sale` is taken by value because the coroutine suspends: the copy lives in its frame, whatever
// happens to the caller's variable. With a total of 1000, payments of 200 and 150, a down payment
// of 100 and 50 of returned credit, the result is 1000 - 450 - 50 = 500. It is not clamped, so an
// overpaid sale gives a negative number and callers deal with that.
QCoro::Task<double> CustomerPaymentSheet::balanceOf(const Sale sale)
{
    const std::vector<CustomerPayment> payments =
        co_await m_state.customerPayments().fetchPaymentsForSale(sale.uid);
    double paid = 0;
    for (const CustomerPayment &payment : payments)
        paid += payment.amount;
    // A sale without credit details, or without a down payment in them, adds nothing here.
    if (sale.creditDetails)
        paid += sale.creditDetails->downPayment.value_or(0);
    // What came back of it is owed no more.
    co_return sale.total - paid - m_state.sales().returnedCredit(sale);
}

// Lets the user pick among customers who owe something, then loads the sales of that customer that
// still have a balance. Members change only after the last await, so closing the picker leaves the
// earlier customer and sale in place.
QCoro::Task<void> CustomerPaymentSheet::_selectCustomer()
{
    QPointer<CustomerPaymentSheet> self(this);
    // Rows report their index, so they must refer to a fixed list: this copy is shared with the
    // picker and read again after it closes.
    std::vector<Customer> candidates;
    for (const Customer &customer : m_state.customers().customers()) {
        if (customer.creditBalance > 0)
            candidates.push_back(customer);
    }
    if (candidates.empty()) {
        showAppSnack(this, u"No hay clientes con crédito pendiente"_s, AppSnackKind::info);
        co_return;
    }
    QCoro::Task<QVariant> picker = showEntitySheet(
        this, u"Seleccionar cliente"_s, [candidates](AppOverlay &overlay) -> QWidget * {
            auto *list = new QWidget;
            auto *column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (int i = 0; i < int(candidates.size()); ++i) {
                auto *row = new PaymentSelector(AppIconName::person, false, list);
                row->setObjectName(u"pickRow"_s);
                row->setTexts(candidates[std::size_t(i)].name,
                              u"Deuda total: "_s +
                                  AppFormat::money(candidates[std::size_t(i)].creditBalance));
                // The row's index becomes the result of the picker. Without a choice the QVariant
                // is invalid, which the check after the await treats as "change nothing".
                QObject::connect(row, &QAbstractButton::clicked, &overlay,
                                 [host = &overlay, i] { host->finish(i); });
                column->addWidget(row);
            }
            return list;
        });
    const QVariant picked = co_await std::move(picker);
    if (!self || !picked.isValid())
        co_return;
    const Customer chosen = candidates.at(std::size_t(picked.toInt()));
    std::vector<Sale> pending;
    for (const Sale &sale : m_state.sales().getCreditSalesForCustomer(chosen.uid)) {
        const double balance = co_await balanceOf(sale);
        if (!self)
            co_return;
        // Sums of doubles can leave a tiny remainder: 0.004 counts as paid, while 0.02 keeps the
        // sale in the list.
        if (balance > 0.01)
            pending.push_back(sale);
    }
    if (!self->isShown())
        co_return;
    m_cliente = chosen;
    // The sale, amount and balance belong to the previous customer and are dropped together, so a
    // payment cannot pair one customer with another's sale.
    m_venta.reset();
    m_ventasPendientes = std::move(pending);
    m_amount->clear();
    m_pendiente = 0;
    refresh();
}

// Lets the user pick one of the pending sales, with the balance of each worked out anew for the
// list.
QCoro::Task<void> CustomerPaymentSheet::_selectSale()
{
    QPointer<CustomerPaymentSheet> self(this);
    if (m_ventasPendientes.empty()) {
        showAppSnack(this, u"Este cliente no tiene ventas a crédito pendientes"_s,
                     AppSnackKind::info);
        co_return;
    }
    const std::vector<Sale> sales = m_ventasPendientes;
    // Runs parallel to `sales`: balances[i] belongs to sales[i]. Each sale therefore gets an
    // entry, a negative balance as 0, and none is skipped.
    std::vector<double> balances;
    for (const Sale &sale : sales) {
        const double balance = co_await balanceOf(sale);
        if (!self)
            co_return;
        balances.push_back(std::max(balance, 0.0));
    }
    QCoro::Task<QVariant> picker = showEntitySheet(
        this, u"Seleccionar venta a abonar"_s, [sales, balances](AppOverlay &overlay) -> QWidget * {
            auto *list = new QWidget;
            auto *column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (int i = 0; i < int(sales.size()); ++i) {
                const Sale &sale = sales[std::size_t(i)];
                auto *row = new PaymentSelector(AppIconName::receipt, false, list);
                row->setObjectName(u"pickRow"_s);
                row->setTexts(u"Venta #"_s + _saleFolio(sale) + u" · "_s + paymentSaleDate(sale),
                              u"Total: "_s + AppFormat::money(sale.total) + u"  ·  Pendiente: "_s +
                                  AppFormat::money(balances[std::size_t(i)]));
                QObject::connect(row, &QAbstractButton::clicked, &overlay,
                                 [host = &overlay, i] { host->finish(i); });
                column->addWidget(row);
            }
            return list;
        });
    const QVariant picked = co_await std::move(picker);
    if (!self || !picked.isValid())
        co_return;
    const Sale chosen = sales.at(std::size_t(picked.toInt()));
    // Read again after the picker closes, since a payment may have landed while it was open. This
    // figure becomes the upper limit in _processPayment().
    const double balance = co_await balanceOf(chosen);
    if (!self || !self->isShown())
        co_return;
    m_venta = chosen;
    m_pendiente = std::max(balance, 0.0);
    // Proposes the whole balance; the user lowers it for a partial payment.
    m_amount->setText(toStringAsFixed(m_pendiente, 2));
    refresh();
}

// Checks the input, stores the payment, closes the sheet and then shows the receipt. Each refusal
// returns before anything is written and leaves its reason in the alert.
QCoro::Task<void> CustomerPaymentSheet::_processPayment()
{
    if (m_procesando)
        co_return;
    if (!m_cliente) {
        setError(u"Selecciona un cliente."_s);
        co_return;
    }
    if (!m_venta) {
        setError(u"Selecciona a qué venta deseas abonar."_s);
        co_return;
    }
    const double amount = posamount::orZero(m_amount->text());
    // Written as a negation so that NaN is refused too; `amount <= 0` would let it through.
    if (!(amount > 0)) {
        setError(u"Ingresa un monto válido."_s);
        co_return;
    }
    // In cents, so the balance shown, written back by "Pagar todo el saldo", is accepted.
    if (toCents(amount) > toCents(m_pendiente)) {
        setError(u"El monto no puede superar el saldo pendiente ("_s +
                 AppFormat::money(m_pendiente) + u")."_s);
        co_return;
    }
    QPointer<CustomerPaymentSheet> self(this);
    // Set before the first await, so a second call made while the payment is being stored returns
    // at the top.
    setProcessing(true);
    m_error.clear();
    refresh();
    // Customer, sale and balance are copied because the members may change or vanish during the
    // await, and the receipt still needs the values this payment was made with.
    const Customer customer = *m_cliente;
    const Sale sale = *m_venta;
    const double pending = m_pendiente;
    try {
        const EnterprisePaymentMethod method = [this] {
            for (const EnterprisePaymentMethod &candidate : m_state.enterprise().paymentMethods()) {
                if (candidate.key == m_metodo)
                    return candidate;
            }
            return EnterprisePaymentMethod::cash();
        }();
        CustomerPayment payment;
        payment.uid = QString::number(UniqueClockIds::nextMillis());
        payment.customerId = customer.uid;
        payment.branchId = m_register.branchId;
        payment.registerId = m_register.uid;
        payment.date = DateTime::now();
        payment.amount = amount;
        payment.paymentMethod = paymentMethodFromKey(m_metodo);
        payment.paymentLabel = method.name;
        // The sale's uid goes in both: the per-sale reads select by sale uid (so the balance
        // falls with each payment) and the statement groups by reference.
        payment.reference = sale.uid;
        payment.saleUid = sale.uid;
        payment.notes = m_notes->text().trimmed();
        payment.syncStatus = u"pendiente"_s;
        // The payment and the customer's lower debt land together or not at all.
        co_await m_state.customerPayments().addPayment(payment, m_state.customers());
        // The payment is already stored at this point. If the sheet was closed meanwhile, only the
        // receipt is skipped.
        if (!self || !self->isShown())
            co_return;
        // Taken out of the members before finish(), after which the sheet may be destroyed. The
        // local copy of the hook also keeps the function object alive while its task is awaited.
        const QPointer<QWidget> screen = m_screen;
        const auto openReceipt = m_hooks.openReceipt;
        m_overlay.finish(true);
        if (screen && openReceipt) {
            CustomerPaymentReceipt receipt;
            receipt.folio = u"ABONO-"_s + _saleFolio(sale);
            receipt.date = payment.date;
            receipt.customerName = customer.name;
            receipt.amount = amount;
            receipt.methodLabel = payment.paymentLabel;
            // What is left after this payment: 500 pending and 200 paid gives 300.
            receipt.note = u"Abono a Venta #"_s + _saleFolio(sale) + u"\nSaldo restante: "_s +
                           AppFormat::money(pending - amount);
            co_await openReceipt(screen, receipt);
        }
        co_return;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Abonos] No se procesó:" << e.what();
        // Reopens the form for another try. An exception from the receipt also lands here, but by
        // then the overlay has finished, so it is only logged.
        if (self && self->isShown()) {
            setProcessing(false);
            setError(u"Error al procesar: "_s + QString::fromUtf8(e.what()));
        }
    }
}
