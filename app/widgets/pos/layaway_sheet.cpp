/*
 * Puts the goods of the current ticket aside for its customer against a down payment, by creating
 * a layaway through the API. A ticket that does not qualify is refused before anything opens;
 * otherwise an entity sheet hosts the form and its primary button runs submit(). The form fixes
 * total, minimum and uids when it is built, and the user edits amount, method and due date. The
 * ticket is cleared only after the API has answered, and only if it still equals what was sent.
 */
#include "app/widgets/pos/layaway_sheet.h"

#include <cmath>

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/audit_log.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/services/api_exception.h"
#include "app/services/layaway_api.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_amount_text.h"
#include "app/widgets/pos/pos_date_picker.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/common/key_burst.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// One day in microseconds, the unit addMicroseconds() takes. The value, 86,400,000,000, does not
// fit in 32 bits, hence the LL.
constexpr qint64 kLayawayDayMicros = 24LL * 60 * 60 * 1000 * 1000;
// 365 days of 86,400 seconds: how far ahead the due date can be picked.
constexpr qint64 kLayawayPickerSpanSeconds = 31'536'000;

const QString kLayawayNeedsTurn = u"Abre el turno de la caja para recibir el anticipo."_s;

// For display only; the minimum is calculated from the unrounded percentage.
QString layawayPercentText(const double percent)
{
    return toStringAsFixed(percent, 0);
}

// The first refusal of a ticket that cannot be laid away; empty when it can.
QString layawayRefusal(AppState &state)
{
    const CartProvider &cart = state.cart();
    if (!cart.selectedCustomer())
        return u"Elige al cliente para apartar."_s;
    // The two discounts are added, so either one is enough to refuse the ticket.
    if (cart.discount() + cart.loyaltyDiscount() > 0)
        return u"El apartado no admite descuentos del ticket. Quítalos para apartar."_s;
    for (const CartItem &line : cart.items()) {
        if (!line.presentationId)
            return u"Hay productos sin presentación en el ticket. Vuelve a agregarlos."_s;
    }
    // Must come before the cut lookup, which dereferences the register id.
    if (!state.branches().currentBranch() || !cart.selectedRegisterId())
        return kLayawayNeedsTurn;
    if (!state.cash().currentOpenCutForRegister(*cart.selectedRegisterId()))
        return kLayawayNeedsTurn;
    return {};
}

} // namespace

QCoro::Task<bool> showLayawaySheet(QWidget *context)
{
    AppState *state = AppScope::of(context);
    if (!state)
        co_return false;
    if (const QString refusal = layawayRefusal(*state); !refusal.isEmpty()) {
        showAppSnack(context, refusal, AppSnackKind::warning);
        co_return false;
    }
    // The button's handler is set up before the form exists, so both share this holder: the
    // content builder fills it and the handler reads it. The QPointer inside turns null if the
    // form is destroyed.
    auto form = std::make_shared<QPointer<LayawayForm>>();
    // Outlives the sheet and carries the outcome from the button's coroutine to the co_return at
    // the end.
    auto created = std::make_shared<bool>(false);
    EntitySheetOptions options;
    options.description = state->cart().selectedCustomer()->name +
                          u" deja un anticipo; la mercancía se aparta y se entrega al liquidar."_s;
    options.primaryLabel = u"Apartar"_s;
    options.onPrimary = [form, created]() -> QCoro::Task<bool> {
        // The inner lambda captures nothing and takes its data as parameters, because parameters
        // are copied into the coroutine frame. Captures live in the closure object, which may be
        // gone when the coroutine resumes.
        return [](std::shared_ptr<QPointer<LayawayForm>> content,
                  std::shared_ptr<bool> made) -> QCoro::Task<bool> {
            if (!*content)
                co_return false;
            QPointer<LayawayForm> shown = *content;
            const bool ok = co_await shown->submit();
            *made = *made || ok;
            co_return ok;
        }(form, created);
    };
    QPointer<QWidget> ticketSheet(context);
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        context, u"Apartar"_s,
        [form, state, ticketSheet](AppOverlay &overlay) -> QWidget * {
            auto *content = new LayawayForm(overlay, *state, ticketSheet);
            *form = content;
            return content;
        },
        options);
    co_await std::move(sheet);
    co_return *created;
}

// Freezes the figures the user agrees to: later changes in the cart do not alter the total or the
// minimum shown here.
LayawayForm::LayawayForm(AppOverlay &overlay, AppState &state, QWidget *ticketSheet,
                         QWidget *parent)
    : QWidget(parent), m_overlay(&overlay), m_state(state), m_ticketSheet(ticketSheet)
{
    setObjectName(u"LayawayForm"_s);
    const EnterpriseProvider &enterprise = state.enterprise();
    m_total = state.cart().total();
    m_minimumPct = enterprise.apartadoAnticipoMinimoPct();
    // Rounds to whole cents. The percentage is a number such as 20, so the product is already in
    // cents: 333.33 × 20 = 6666.6, rounded to 6667, gives 66.67.
    m_minimum = std::round(m_total * m_minimumPct) / 100;
    m_methodKey = enterprise.paymentMethods().empty() ? u"efectivo"_s
                                                      : enterprise.paymentMethods().front().key;
    const DateTime now = DateTime::now();
    // Local midnight, so the due date and the picker's range count from the start of the day and
    // not from the current time.
    m_today = DateTime::local(now.year(), now.month(), now.day());
    m_dueDate = m_today.addMicroseconds(enterprise.apartadoDias() * kLayawayDayMicros);
    // Both uids are made once per form and not per attempt, so pressing the button again after a
    // failure sends the same ones and does not name a second layaway.
    m_layawayUid = AuditLog::nuevoUid(u"apartado"_s);
    m_downPaymentUid = AuditLog::nuevoUid(u"anticipo"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_amount = new QLineEdit;
    m_amount->setObjectName(u"downPayment"_s);
    moneyInputFormatters(m_amount);
    ignoresScannerEnter(m_amount);
    moneyInputDecoration(m_amount);
    // Set before textChanged is connected, so it triggers no refresh; the call at the end of the
    // constructor fills the balance and the date.
    m_amount->setText(toStringAsFixed(m_minimum, 2));
    column->addWidget(new AppField(u"Anticipo"_s, m_amount,
                                   u"Mínimo "_s + AppFormat::money(m_minimum) + u" ("_s +
                                       layawayPercentText(m_minimumPct) + u" %)"_s));
    QList<AppSelect::Option> methods;
    for (const EnterprisePaymentMethod &method : enterprise.paymentMethods())
        methods.append({method.key, method.name});
    m_method = new AppSelect(u"Método del anticipo"_s, m_methodKey, methods,
                             [this](const QVariant &value) {
                                 if (value.isValid())
                                     m_methodKey = value.toString();
                             });
    column->addWidget(m_method);
    m_dueButton = kitButton(QString(), KitButtonVariant::outlined);
    m_dueButton->setObjectName(u"dueDate"_s);
    m_dueButton->setIcon(AppIcons::icon(AppIconName::calendar));
    column->addWidget(new AppField(u"Fecha límite"_s, m_dueButton));
    column->addWidget(new DetailRow(u"Total"_s, AppFormat::money(m_total), true));
    m_balance = new DetailRow(u"Saldo pendiente"_s, QString(), true);
    column->addWidget(m_balance);

    connect(m_amount, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_dueButton, &QPushButton::clicked, this, [this] { pickDueDate(); });
    refresh();
}

QString LayawayForm::balanceText() const
{
    return m_balance->value();
}

void LayawayForm::setDueDate(const DateTime &date)
{
    m_dueDate = date;
    refresh();
}

// The balance stays between 0 and the total: with a total of 500, an amount of 100 shows 400 and
// an amount of 600 shows 0. The inner max keeps the upper bound from falling below the lower one,
// which std::clamp does not allow.
void LayawayForm::refresh()
{
    const double amount = posamount::orZero(m_amount->text());
    m_balance->valueLabel()->setText(
        AppFormat::money(std::clamp(m_total - amount, 0.0, std::max(m_total, 0.0))));
    m_dueButton->setText(AppFormat::date(m_dueDate));
}

// Exceptions are caught here because the click handler does not await the task, so nobody else
// would receive them.
QCoro::Task<void> LayawayForm::pickDueDate()
{
    QPointer<LayawayForm> self(this);
    const QDate today(m_today.year(), m_today.month(), m_today.day());
    const QDate due(m_dueDate.year(), m_dueDate.month(), m_dueDate.day());
    const DateTime lastDay = m_today.addMicroseconds(kLayawayPickerSpanSeconds * 1'000'000);
    try {
        const std::optional<QDate> picked = co_await showPosDatePicker(
            this, due, today, QDate(lastDay.year(), lastDay.month(), lastDay.day()));
        // No date means the picker was left without a choice, and the current due date stays.
        if (picked && self)
            setDueDate(DateTime::local(picked->year(), picked->month(), picked->day()));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Apartados] Selector de fecha:" << e.what();
    }
}

// Returns true only if the layaway was created and the sheet was still open to show it. The
// outcome goes back through the primary button's handler to showLayawaySheet().
QCoro::Task<bool> LayawayForm::submit()
{
    QPointer<LayawayForm> self(this);
    const double amount = posamount::orZero(m_amount->text());
    // Money is compared in cents: a total that carries a float remainder is still "the total".
    if (toCents(amount) < toCents(m_minimum)) {
        showAppSnack(this,
                     u"El anticipo mínimo es "_s + AppFormat::money(m_minimum) + u" ("_s +
                         layawayPercentText(m_minimumPct) + u" %)."_s,
                     AppSnackKind::warning);
        co_return false;
    }
    // Equality is refused too: with a total of 500.00, a down payment of 500.00 is turned away and
    // 499.99 passes.
    if (toCents(amount) >= toCents(m_total)) {
        showAppSnack(this,
                     u"El anticipo debe ser menor al total. Si el cliente paga todo, cobra una "
                     u"venta normal."_s,
                     AppSnackKind::warning);
        co_return false;
    }
    CartProvider &cart = m_state.cart();
    QPointer<CartProvider> ticket(&cart);
    // Records the ticket as it was when sent, for the comparison made after the answer.
    const CartSnapshot sent = cart.toSnapshot();
    LayawayApi::NuevoApartado apartado;
    apartado.uid = m_layawayUid;
    apartado.clienteUid = cart.selectedCustomer() ? cart.selectedCustomer()->uid : QString();
    apartado.sucursalUid =
        m_state.branches().currentBranch() ? m_state.branches().currentBranch()->uid : QString();
    apartado.cajaUid = cart.selectedRegisterId().value_or(QString());
    apartado.fechaLimite = m_dueDate;
    apartado.lineas = QList<CartItem>(cart.items().begin(), cart.items().end());
    apartado.anticipoUid = m_downPaymentUid;
    apartado.monto = amount;
    apartado.metodoPago = m_methodKey;
    apartado.etiquetaPago = m_state.enterprise().metodoPago(m_methodKey).name;
    SyncService *sync = &m_state.sync();
    QPointer<SyncService> syncAlive(sync);

    QString failure;
    try {
        LayawayApi api(*m_state.services().api);
        const Json answer = co_await api.create(std::move(apartado));
        // An answer without a folio still counts as created; the text is just left empty.
        const Json *folioValue =
            answer.is_object() ? json::firstPresent(answer, {"folio"}) : nullptr;
        const QString folio = folioValue ? shownText(json::textForm(*folioValue)) : QString();
        // Closed meanwhile: the cashier has moved on, and this ticket may be another sale now.
        if (!self || !self->m_overlay || self->m_overlay->isFinished()) {
            qWarning().noquote() << "[Apartados] Apartado" << folio
                                 << "creado con la hoja ya cerrada; el ticket no se tocó.";
            co_return false;
        }
        m_result = true;
        // If a line was added or changed while the request was under way, the snapshots differ and
        // the ticket is kept, so that work is not lost.
        if (ticket && ticket->toSnapshot() == sent)
            ticket->clear();
        if (m_ticketSheet && m_ticketSheet->isVisible()) {
            showAppSnack(m_ticketSheet, u"Apartado "_s + folio + u" creado"_s,
                         AppSnackKind::success);
            if (syncAlive)
                syncAlive->sincronizarTodo();
        }
        co_return true;
    } catch (const ApiException &e) {
        // These three kinds share one message about the connection. Other API errors show their
        // own text, and the log gets the full detail in either case.
        const bool connection = e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
                                e.tipo() == TipoError::servidor;
        failure = connection ? u"Apartar requiere conexión. Intenta de nuevo."_s : e.mensaje();
        qWarning().noquote() << "[Apartados] No se creó:" << e.toString();
    } catch (const std::exception &e) {
        failure = u"Ocurrió un error inesperado. Intenta de nuevo."_s;
        qWarning().noquote() << "[Apartados] No se creó:" << e.what();
    }
    // Shown over the ticket and only while the sheet is open, so a late failure does not interrupt
    // whatever the cashier is doing by then.
    if (self && m_overlay && !m_overlay->isFinished() && m_ticketSheet &&
        m_ticketSheet->isVisible())
        showAppSnack(m_ticketSheet, failure, AppSnackKind::error);
    co_return false;
}
