/*
 * Lists the layaways of one state and leads from a row to its detail sheet, and from there to a
 * payment or a cancellation. The filter, rows, error and loading flag are the screen's state, and
 * rebuild() turns them into widgets after each change. The network work runs in coroutines that
 * can outlast the screen, so they hold a guarded pointer to it and test it after waiting, before
 * touching a member. A payment or cancellation that succeeds loads the list again, and a settled
 * or cancelled layaway also starts a full sync.
 */
#include "app/screens/layaways_screen.h"

#include <memory>

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/audit_log.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/layaways/layaway_sheets.h"
#include "app/services/api_exception.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/filters_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Shown for failures that carry no message meant for the user. Their details go to the log
// instead.
const QString kUnexpected = u"Ocurrió un error inesperado. Intenta de nuevo."_s;

double amountOf(const Json &map, const char *key)
{
    const Json *value = map.is_object() ? json::firstPresent(map, {key}) : nullptr;
    return value ? LayawayApi::monto(*value) : 0;
}

// "Abonar" of the payment sheet. Parameters by value: the sheet or the screen may go while it
// waits.
QCoro::Task<bool> sendPayment(QPointer<LayawaysScreen> screen,
                              std::shared_ptr<QPointer<layaways::PaymentForm>> form,
                              AppState *state, QString layawayUid, QString paymentUid,
                              QString registerUid, double balance)
{
    // The form arrives through a shared holder because the button's handler is made before the
    // form exists. The holder is filled when the sheet builds its content and turns null when the
    // form is destroyed.
    if (!screen || !*form)
        co_return false;
    // Both values are read before the wait, since the form may be gone after it.
    const double amount = (*form)->amount();
    const QString method = (*form)->methodKey();
    // An amount out of range is answered here, without a request, and false keeps the sheet open
    // for a correction.
    if (!layaways::paymentInRange(amount, balance)) {
        showAppSnack(screen, layaways::paymentRangeText(balance), AppSnackKind::warning);
        co_return false;
    }
    const QString label = state->enterprise().metodoPago(method).name;
    QString failure;
    try {
        // Lives in the coroutine's own frame. The screen has an API object too, but that one goes
        // with the screen while this request may still be waiting.
        LayawayApi api(*state->services().api);
        QCoro::Task<Json> paying =
            api.abonar(layawayUid, paymentUid, registerUid, label, method, amount);
        const Json answer = co_await std::move(paying);
        // The payment went through even though no screen is left to report it, so the answer is
        // still true.
        if (!screen)
            co_return true;
        // The server's answer decides whether the layaway is settled. Comparing the amount with
        // the balance could be wrong if another payment came in meanwhile.
        if (layaways::text(answer, "estado") == u"liquidado"_s) {
            showAppSnack(screen, u"Apartado liquidado: entrega la mercancía"_s,
                         AppSnackKind::success);
            // The state is held by a plain pointer, so it must outlive any request under way.
            state->sync().sincronizarTodo();
        } else {
            showAppSnack(screen, u"Abono registrado"_s, AppSnackKind::success);
        }
        // Not awaited: QCoro tasks start at once, so the list reloads by itself while the sheet
        // can already close. _cargar() handles its own exceptions, so none is lost here.
        screen->_cargar();
        co_return true;
    } catch (const ApiException &e) {
        failure = e.mensaje();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Apartados] Abono:" << e.what();
        failure = kUnexpected;
    }
    // The sheet stays open: another try sends the same payment uid.
    if (screen)
        showAppSnack(screen, failure, AppSnackKind::error);
    co_return false;
}

// "Cancelar apartado" of the refund sheet.
QCoro::Task<bool> sendCancellation(QPointer<LayawaysScreen> screen,
                                   std::shared_ptr<QPointer<layaways::RefundForm>> form,
                                   AppState *state, QString layawayUid, QString reason,
                                   double refund)
{
    if (!screen || !*form)
        co_return false;
    const QString destination = (*form)->destination();
    // Asked when the button is pressed, because only then is the destination known. A payment, in
    // contrast, uses the register found before its sheet opened.
    const std::optional<QString> register_ = screen->_caja();
    // An open register is needed only when cash really leaves it. A refund to "monedero" doesn't
    // need one, nor does one of nothing: with 200 paid and 100 percent retained, the refund is 0
    // cents.
    if (destination == u"efectivo"_s && toCents(refund) > 0 && !register_) {
        showAppSnack(screen, LayawaysScreen::kRefundNeedsTurn, AppSnackKind::warning);
        co_return false;
    }
    QString failure;
    try {
        LayawayApi api(*state->services().api);
        // The refund amount isn't sent. Here it only serves the register test above.
        QCoro::Task<Json> cancelling = api.cancelar(layawayUid, register_, destination, reason);
        co_await std::move(cancelling);
        if (!screen)
            co_return true;
        showAppSnack(screen, u"Apartado cancelado"_s, AppSnackKind::success);
        // Unlike a payment, which syncs only once it settles the layaway, each successful
        // cancellation starts a full sync while the screen still exists.
        state->sync().sincronizarTodo();
        screen->_cargar();
        co_return true;
    } catch (const ApiException &e) {
        failure = e.mensaje();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Apartados] Cancelación:" << e.what();
        failure = kUnexpected;
    }
    if (screen)
        showAppSnack(screen, failure, AppSnackKind::error);
    co_return false;
}

} // namespace

LayawaysScreen::LayawaysScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    m_filterTitle = new KitLabel(QString(), &AppTextTheme::titleSmall);
    top->addWidget(m_filterTitle, 1);
    m_filters = new FiltersButton([this] { run(_abrirFiltros(), u"Filtros de apartados"_s); }, 0);
    top->addWidget(m_filters);
    column->addLayout(top);
    // A blank placeholder: the list needs an empty state from the start, and the first rebuild()
    // swaps it for one with a text.
    m_empty = new EmptyStateWidget(AppIconName::bookmark, QString(), QString());
    m_list = new DataListView(m_empty);
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Apartados"_s;
    inputs.subtitle = u"Mercancía con anticipo. Se crean desde el carrito con Apartar."_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Who may pay or cancel, and the register of the money, are read when a sheet opens.
    rebuild();
    // The first load waits for the event loop, so the constructor finishes first. It is dropped if
    // the screen is destroyed before then.
    QTimer::singleShot(0, this, [this] { reload(); });
}

// Tasks that nobody awaits are handed to the guard here, together with the name of the action they
// belong to.
void LayawaysScreen::run(QCoro::Task<void> task, const QString &where)
{
    posguard::guard(this, std::move(task), where);
}

void LayawaysScreen::reload()
{
    run(_cargar(), u"Cargar apartados"_s);
}

// An empty key means the default, "vigente". Choosing the filter already in use returns early, so
// it costs no request.
void LayawaysScreen::setStateFilter(const QString &key)
{
    const QString next = key.isEmpty() ? u"vigente"_s : key;
    if (next == m_filter)
        return;
    m_filter = next;
    rebuild();
    reload();
}

// Worked out again at each call, because the branch, the user or the selected register may have
// changed since the last one. An empty answer stops a payment, and also a refund in cash.
std::optional<QString> LayawaysScreen::_caja() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    const std::optional<CashRegister> found =
        m_state.cash().openRegisterFor(branch ? std::optional<QString>(branch->uid) : std::nullopt,
                                       m_state.auth(), m_state.cart().selectedRegisterId());
    return found ? std::optional<QString>(found->uid) : std::nullopt;
}

// Draws the whole screen from its members and can be called at any time, including before the
// first load. A change to the filter, rows, error or loading flag isn't visible until this runs.
void LayawaysScreen::rebuild()
{
    m_filterTitle->setText(layaways::stateFilterLabel(m_filter));
    // The default filter doesn't count as an active one, so the button shows 1 only for another
    // state.
    m_filters->setCount(m_filter == u"vigente"_s ? 0 : 1);

    DataColumnDef<Json> folio;
    folio.label = u"Apartado"_s;
    folio.flex = 2;
    folio.cell = [](const Json &row) {
        return shownText(layaways::text(row, "folio")) + u" · "_s + layaways::customerName(row);
    };
    DataColumnDef<Json> balance;
    balance.label = u"Saldo"_s;
    balance.numeric = true;
    balance.cell = [](const Json &row) { return AppFormat::money(amountOf(row, "saldo")); };
    DataColumnDef<Json> due;
    due.label = u"Vence"_s;
    // A missing due date leaves the cell empty, since fecha() accepts a null pointer.
    due.cell = [](const Json &row) {
        return layaways::fecha(row.is_object() ? json::firstPresent(row, {"fecha_limite"})
                                               : nullptr);
    };
    DataColumnDef<Json> status;
    status.label = u"Estado"_s;
    status.cell = [](const Json &row) { return layaways::badge(row).text; };
    status.look = [](const Json &row) {
        DataCellLook look;
        look.badge = layaways::badge(row).variant;
        return look;
    };

    DataListOptions<Json> options;
    options.loading = m_loading;
    options.onTap = [this](const Json &row) { run(_detalle(row), u"Detalle de apartado"_s); };
    options.onRefresh = [self = QPointer<LayawaysScreen>(this)]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes the pointer as a parameter. A parameter is
        // copied into the coroutine's frame, while a capture would die with the lambda object,
        // possibly before the load ends.
        return [](QPointer<LayawaysScreen> screen) -> QCoro::Task<void> {
            if (screen)
                co_await screen->_cargar();
        }(self);
    };

    // A load error shows only while there are no rows.
    EmptyStateWidget *empty =
        m_error ? new EmptyStateWidget(AppIconName::bookmark, *m_error,
                                       u"Jala hacia abajo para reintentar."_s)
                : new EmptyStateWidget(AppIconName::bookmark, u"Sin apartados en esta vista"_s,
                                       u"Aparta desde el carrito del punto de venta."_s);
    // The widget in use is replaced only when its words change, and otherwise the new one is
    // thrown away. m_empty must be the one the list holds, because the next call compares with it.
    if (m_empty->title() != empty->title() || m_empty->message() != empty->message()) {
        m_list->setEmptyState(empty);
        m_empty = empty;
    } else {
        delete empty;
    }
    m_list->setItems(QList<Json>(m_rows.begin(), m_rows.end()), {folio, balance, due, status},
                     options);
}

// Loads the rows for the current filter and branch. It calls rebuild() twice: before the request
// to show the loading state, and after it to show the outcome.
QCoro::Task<void> LayawaysScreen::_cargar()
{
    QPointer<LayawaysScreen> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    // The branch's uid is copied out before the wait, so the request doesn't depend on the
    // provider's object staying as it is.
    const std::optional<QString> branchUid =
        branch ? std::optional<QString>(branch->uid) : std::nullopt;
    // Kept in a local because the screen may be gone when the request fails. It reaches m_error
    // only after the check below.
    std::optional<QString> failure;
    try {
        QCoro::Task<std::vector<Json>> listing = m_api.list(m_filter, branchUid);
        std::vector<Json> rows = co_await std::move(listing);
        if (!self)
            co_return;
        // Replaced only by a good answer, so a failed refresh doesn't empty the list.
        m_rows = std::move(rows);
    } catch (const ApiException &e) {
        // No connection, a network failure and a server failure share one message that the list
        // needs to be online. Other API errors bring their own words.
        const bool connection = e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
                                e.tipo() == TipoError::servidor;
        failure = connection ? kOnlineOnly : e.mensaje();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Apartados] Lista:" << e.what();
        failure = kUnexpected;
    }
    if (!self)
        co_return;
    // The rows already shown stay.
    m_error = failure;
    // Reached after success and after failure alike, so the list doesn't stay in its loading
    // state.
    m_loading = false;
    rebuild();
}

QCoro::Task<void> LayawaysScreen::_abrirFiltros()
{
    QPointer<LayawaysScreen> self(this);
    // The sheet works on a shared copy of the filter. Closing it without applying leaves m_filter
    // as it was, and the reset action only sets this copy back to "vigente".
    auto choice = std::make_shared<QString>(m_filter);
    auto builder = [choice](const FiltersRefresh &refresh) -> QWidget * {
        QList<AppSelect::Option> options;
        // Built from the same list that names the filter in the title, so the two can't differ.
        for (const layaways::Option &option : layaways::stateFilters())
            options.append({option.key, option.label});
        auto *select =
            new AppSelect(u"Estado"_s, *choice, options, [choice, refresh](const QVariant &value) {
                refresh([&] { *choice = value.isValid() ? value.toString() : u"vigente"_s; });
            });
        select->setObjectName(u"layawayStateFilter"_s);
        return select;
    };
    QCoro::Task<bool> asked = showFiltersSheet(this, builder, [choice] { *choice = u"vigente"_s; });
    const bool applied = co_await std::move(asked);
    // setStateFilter() ignores an unchanged choice, so applying without a change doesn't load
    // again.
    if (applied && self)
        setStateFilter(*choice);
}

// The row is taken by value, because a reload can replace the list's rows while this waits.
QCoro::Task<void> LayawaysScreen::_detalle(const Json row)
{
    QPointer<LayawaysScreen> self(this);
    Json detail;
    try {
        // Only the uid comes from the row. The rest is read anew, so the balance and state in the
        // sheet are the server's current ones and not those of the last listing.
        QCoro::Task<Json> reading = m_api.detail(layaways::text(row, "uid"));
        detail = co_await std::move(reading);
    } catch (const ApiException &e) {
        if (self)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
        co_return;
    }
    if (!self)
        co_return;
    const AuthProvider &auth = m_state.auth();
    const bool open = layaways::isOpen(detail);
    // Either of the two permissions is enough to take a payment, but cancelling has its own. A
    // settled or cancelled layaway offers neither, whatever the user may do.
    const bool pay = open && (auth.can(PermissionAction::layaway) ||
                              auth.can(PermissionAction::registerPayments));
    const bool cancel = open && auth.can(PermissionAction::cancelSales);
    EntitySheetOptions options;
    options.description = layaways::customerName(detail) + u" · vence "_s +
                          layaways::fecha(json::firstPresent(detail, {"fecha_limite"}));
    // Without an action allowed, the sheet gets no button bar and is for reading only.
    if (pay || cancel) {
        // Runs when the sheet asks for its buttons, so it carries its own copy of the detail and a
        // guarded pointer to the screen.
        options.actions = [self, detail, pay, cancel](AppOverlay &overlay) -> QWidget * {
            auto *bar = new QWidget;
            auto *rows = new QVBoxLayout(bar);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(8);
            QPointer<AppOverlay> sheet(&overlay);
            if (pay) {
                auto *button = kitButton(u"Abonar"_s, KitButtonVariant::filled);
                button->setObjectName(u"payLayaway"_s);
                button->setIcon(
                    AppIcons::icon(AppIconName::payments, &AppColors::primaryForeground));
                QObject::connect(button, &QPushButton::clicked, button, [self, sheet, detail] {
                    // The detail sheet closes first.
                    if (sheet)
                        sheet->finish();
                    // Starts a separate task from the screen, so the payment doesn't depend on
                    // this coroutine, which ends once its sheet has closed.
                    if (self)
                        self->run(self->_abonar(detail), u"Abonar a apartado"_s);
                });
                rows->addWidget(button);
            }
            if (cancel) {
                auto *button = kitButton(u"Cancelar apartado"_s, KitButtonVariant::destructive);
                button->setObjectName(u"cancelLayaway"_s);
                button->setIcon(AppIcons::icon(AppIconName::cancel, &AppColors::destructive));
                QObject::connect(button, &QPushButton::clicked, button, [self, sheet, detail] {
                    // The same order as for a payment: this sheet goes first, so the reason dialog
                    // doesn't open on top of it.
                    if (sheet)
                        sheet->finish();
                    if (self)
                        self->run(self->_cancelar(detail), u"Cancelar apartado"_s);
                });
                rows->addWidget(button);
            }
            return bar;
        };
    }
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Apartado "_s + shownText(layaways::text(detail, "folio")),
        [detail](AppOverlay &) -> QWidget * { return layaways::detailContent(detail); }, options);
    // The result is ignored because the buttons have already started whatever follows.
    co_await std::move(sheet);
}

QCoro::Task<void> LayawaysScreen::_abonar(const Json detail)
{
    // Checked before the sheet opens, so nobody fills in a payment that has no register to go to.
    // The register found here is used for all attempts from the sheet.
    const std::optional<QString> register_ = _caja();
    if (!register_) {
        showAppSnack(this, kPaymentNeedsTurn, AppSnackKind::warning);
        co_return;
    }
    // One balance serves the description, the amount offered and the range check. It is as fresh
    // as the detail and isn't read again while the sheet is open.
    const double balance = amountOf(detail, "saldo");
    // Made once for this sheet: every attempt from it sends the same payment.
    const QString paymentUid = AuditLog::nuevoUid(u"abono"_s);
    const QString folio = shownText(layaways::text(detail, "folio"));
    // Empty for now. The content builder below fills it when the sheet is made, and the handler
    // looks inside it at each press.
    auto form = std::make_shared<QPointer<layaways::PaymentForm>>();
    const std::vector<EnterprisePaymentMethod> methods = m_state.enterprise().paymentMethods();
    EntitySheetOptions options;
    options.description = u"Saldo "_s + AppFormat::money(balance) +
                          u". Si el abono lo cubre, el apartado se liquida y se entrega."_s;
    options.primaryLabel = u"Abonar"_s;
    options.onPrimary = [screen = QPointer<LayawaysScreen>(this), form, state = &m_state,
                         uid = layaways::text(detail, "uid"), paymentUid, register_ = *register_,
                         balance] {
        // The values are copied into the coroutine's frame, so the request can go on after the
        // sheet and this handler are destroyed.
        return sendPayment(screen, form, state, uid, paymentUid, register_, balance);
    };
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Abonar a "_s + folio,
        [form, balance, methods](AppOverlay &) -> QWidget * {
            // Created without a parent and handed to the sheet. The guarded pointer turns null
            // when the form is deleted, which is what sendPayment() tests first.
            auto *content = new layaways::PaymentForm(balance, methods);
            *form = content;
            return content;
        },
        options);
    co_await std::move(sheet);
}

// Asks twice before anything is sent: first for the reason, then for where the money goes. Leaving
// either step ends it with the layaway untouched.
QCoro::Task<void> LayawaysScreen::_cancelar(const Json detail)
{
    QPointer<LayawaysScreen> self(this);
    const QString folio = shownText(layaways::text(detail, "folio"));
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::apartado, u"Cancelar apartado"_s,
        u"La mercancía de "_s + folio + u" regresa al inventario."_s, u"Continuar"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means the dialog was dismissed. The screen is tested as well, since it may have
    // closed while the dialog waited.
    if (!reason || !self)
        co_return;
    const double paid = amountOf(detail, "pagado");
    const double pct = m_state.enterprise().apartadoPenalizacionPct();
    // Calculated from the same two numbers as the description, so the sum the user reads is the
    // one tested before cash leaves the register. For 250 paid and 15 percent, 37.50 is retained
    // and 212.50 goes back.
    const double refund = layaways::refund(paid, pct);
    auto form = std::make_shared<QPointer<layaways::RefundForm>>();
    EntitySheetOptions options;
    options.description = layaways::refundDescription(paid, pct);
    options.primaryLabel = u"Cancelar apartado"_s;
    options.destructive = true;
    // No register is captured here: sendCancellation() looks for one itself, once the chosen
    // destination shows whether it matters.
    options.onPrimary = [screen = QPointer<LayawaysScreen>(this), form, state = &m_state,
                         uid = layaways::text(detail, "uid"), reason = *reason, refund] {
        return sendCancellation(screen, form, state, uid, reason, refund);
    };
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Devolución"_s,
        [form](AppOverlay &) -> QWidget * {
            // Fills the holder that the handler shares, as in the payment sheet.
            auto *content = new layaways::RefundForm;
            *form = content;
            return content;
        },
        options);
    co_await std::move(sheet);
}
