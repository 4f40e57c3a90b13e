/*
 * Shows how the counted cash compares with the expected amount, closes the turn through
 * CashProvider and offers a printed ticket afterwards. The page has three forms: a comparison when
 * the server's answer yields an expected amount, a plain confirmation when it does not, and an
 * offline notice when there is no answer. After a successful close, cerrar() starts a background
 * synchronisation and hands a CierreTurno to the waiting count page. That record later feeds the
 * done dialog and its ticket, so both work from the figures reviewed here and need no new request.
 */
#include "app/screens/cash_management/close_turn_result.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/services/app_log.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/row_group.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

KitLabel *heading(const QString &text)
{
    auto *label = new KitLabel(text, &AppTextTheme::titleSmall);
    label->setWordWrap(true);
    return label;
}

} // namespace

// m_expected has to be settled first: the title, the alert, the figures and the notes field all
// depend on whether it has a value. An answer can be present and still yield none.
CloseTurnResultPage::CloseTurnResultPage(AppState &state, CashRegister cashRegister,
                                         const double counted, std::vector<CashCount> breakdown,
                                         std::optional<Json> answer, QWidget *parent)
    : QWidget(parent), m_state(&state), m_register(std::move(cashRegister)), m_counted(counted),
      m_breakdown(std::move(breakdown))
{
    setObjectName(u"CloseTurnResultPage"_s);
    if (answer)
        m_expected = turnExpectedAmount(*answer);
    FormPage::Inputs inputs;
    inputs.title = m_expected ? u"Resultado del corte"_s : u"Confirma tu conteo"_s;
    inputs.saveLabel = u"Cerrar turno"_s;
    inputs.cancelLabel = u"Volver a contar"_s;
    inputs.sections = {
        {u"Paso 2 de 2 · Revisa y cierra el turno"_s, QString(), {m_body = buildBody(answer)}}};
    inputs.onSave = [this]() -> QCoro::Task<void> { return cerrar(); };
    m_page = new FormPage(std::move(inputs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // Never dirty: going back to the count asks nothing.
    connect(m_page, &FormPage::closeAccepted, this, [this] {
        m_answer.give(std::nullopt);
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
    });
}

// Builds the page from top to bottom and, on the way, fills m_alert, m_figures and, when it is
// needed, m_notes. It reads m_expected and m_counted, so both must be set before the call.
QWidget *CloseTurnResultPage::buildBody(const std::optional<Json> &answer)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    std::optional<CutResult> result;
    // Counted minus expected, so missing cash is negative: 950 counted against 1000 expected gives
    // -50, and 1020 gives 20. `result` has a value exactly when m_expected has one, which is why
    // the else branch below can dereference it.
    if (m_expected)
        result = cutResult(m_counted - *m_expected);

    if (!m_expected) {
        // With an answer but no expected amount, the text only suggests recounting; without an
        // answer, it says that the result will be worked out at synchronisation.
        m_alert = new AppAlert(u"Vas a entregar "_s + AppFormat::money(m_counted),
                               answer ? u"Si no estás seguro, vuelve a contar antes de cerrar."_s
                                      : u"Sin conexión: el turno se cierra igual y el resultado "
                                        u"se calcula al sincronizar."_s,
                               AppBadgeVariant::outline);
        column->addWidget(m_alert);
    } else {
        QString message;
        switch (result->variant) {
        case AppBadgeVariant::success:
            message = u"Contaste exactamente lo que debía haber."_s;
            break;
        case AppBadgeVariant::destructive:
            message = u"Hay menos dinero del que debería. Vuelve a contar antes de cerrar."_s;
            break;
        // Reached by whatever is neither an exact match nor a shortage, which the message treats
        // as a surplus.
        default:
            message = u"Hay más dinero del que debería. Vuelve a contar antes de cerrar."_s;
            break;
        }
        // The match is recognised by the label's text, here and at the notes field below. Changing
        // the word "Cuadra" in cutResult() means changing both comparisons too.
        m_alert = new AppAlert(result->label == u"Cuadra"_s ? u"La caja cuadra"_s : result->label,
                               message, result->variant);
        column->addWidget(m_alert);
        column->addWidget(new RowGroup(
            {new DetailRow(u"Contaste"_s, AppFormat::money(m_counted), true),
             new DetailRow(u"Debería haber"_s, AppFormat::money(*m_expected), true, true)}));
    }

    // Without an answer m_figures stays empty, so no groups appear here and none go into the
    // close. The flag tells turnFigureGroups whether an expected amount is on show.
    if (answer)
        m_figures = turnFigureGroups(*answer, m_expected.has_value());
    for (const TurnFigureGroup &group : m_figures) {
        column->addWidget(heading(group.heading));
        QList<QWidget *> rows;
        for (const TurnFigureRow &row : group.rows)
            rows.append(new DetailRow(row.label, row.value(), true));
        column->addWidget(new RowGroup(rows));
    }

    // A note is asked for when there is a difference to explain or when the result is unknown. On
    // an exact match m_notes stays null, and cerrar() has to allow for that.
    if (!result || result->label != u"Cuadra"_s) {
        m_notes = new QLineEdit;
        m_notes->setObjectName(u"NotaCorte"_s);
        m_notes->setPlaceholderText(u"Ej. Di cambio de más a un cliente"_s);
        m_notes->setMaxLength(500);
        column->addWidget(new AppField(m_expected ? u"¿Sabes qué pasó?"_s
                                                  : u"¿Algo que deba saber tu encargado?"_s,
                                       m_notes, QString(), true));
    }
    column->addStretch(1);
    return body;
}

QString CloseTurnResultPage::title() const
{
    return m_expected ? u"Resultado del corte"_s : u"Confirma tu conteo"_s;
}

QList<std::pair<QString, QString>> CloseTurnResultPage::rows() const
{
    QList<std::pair<QString, QString>> out;
    // findChildren searches recursively, so it also finds rows nested inside the row groups.
    for (const DetailRow *row : m_body->findChildren<DetailRow *>())
        out.append({row->label(), row->value()});
    return out;
}

// Closes the turn with the counted amount. The page stays open with a message if the close is
// refused or fails; on success it answers and leaves the stack.
QCoro::Task<void> CloseTurnResultPage::cerrar()
{
    QPointer<CloseTurnResultPage> self(this);
    QPointer<AppState> state = m_state;
    if (!state)
        co_return;
    m_page->setSaving(true);
    // Spaces alone count as no note: closeCut() then receives nullopt, while the CierreTurno below
    // keeps the empty string.
    const QString typed = m_notes ? m_notes->text().trimmed() : QString();
    const AuthProvider &auth = state->auth();
    const QString userUid = auth.currentUser() ? auth.currentUser()->uid : QString();
    // Holds the message to show, and stays empty when the close succeeds. An exception is turned
    // into a message too, so refusals and failures share the same path below.
    std::optional<QString> refusal;
    try {
        QCoro::Task<std::optional<QString>> closing = state->cash().closeCut(
            auth.can(PermissionAction::viewCashHistory), userUid,
            typed.isEmpty() ? std::nullopt : std::optional<QString>(typed), m_register, m_counted);
        refusal = co_await std::move(closing);
    } catch (...) {
        AppLog::noAtrapadoActual();
        refusal = u"No se pudo cerrar el turno. Intenta de nuevo."_s;
    }
    // If the page was destroyed during the wait, its destructor has already answered with none,
    // and `this` must not be touched.
    if (!self || !state)
        co_return;
    if (refusal) {
        // Only this path unlocks the form, so the user can try again; after a success the page is
        // popped while still in its saving state.
        m_page->setSaving(false);
        showAppSnack(this, *refusal, AppSnackKind::error);
        co_return;
    }
    // The closed turn goes up now; its figures come back with the pull.
    startCloseTurnSync(*state);
    // Given before the pop, so that the page's destruction cannot answer none first.
    m_answer.give(CierreTurno{m_register, m_counted, m_breakdown, m_expected, typed, m_figures});
    if (PageStack *stack = PageStack::of(this))
        stack->pop();
}

CloseTurnDoneDialog::CloseTurnDoneDialog(AppOverlay &overlay, AppState &state, CierreTurno cierre)
    : KitSurface(Look{}, nullptr), m_state(&state), m_cierre(std::move(cierre))
{
    setObjectName(u"CloseTurnDoneDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *title = new KitLabel(u"Turno cerrado"_s, &AppTextTheme::titleLarge, nullptr, this);
    column->addWidget(title);
    const QString counted = u"Contaste "_s + AppFormat::money(m_cierre.contado) + u"."_s;
    // With an expected amount the text opens with the result's label, for example the one for -50
    // when 950 was counted against 1000. Without it no verdict is given and the user is told to
    // hand the cash over. It reads m_cierre because the `cierre` parameter has been moved from.
    const QString text =
        m_cierre.esperado ? cutResult(m_cierre.contado - *m_cierre.esperado).label + u". "_s +
                                counted + u" Guarda el efectivo en un lugar seguro."_s
                          : counted + u" Entrega el efectivo a tu encargado; él revisa el corte."_s;
    m_text = new KitLabel(text, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, this);
    m_text->setWordWrap(true);
    column->addWidget(m_text);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_print = kitButton(u"Imprimir corte"_s, KitButtonVariant::outlined, this);
    m_print->setIcon(AppIcons::icon(AppIconName::printer));
    m_done = kitButton(u"Listo"_s, KitButtonVariant::filled, this);
    actions->addWidget(m_print);
    actions->addWidget(m_done);
    column->addLayout(actions);
    AppOverlay *host = &overlay;
    connect(m_done, &QPushButton::clicked, host, [host] { host->finish(true); });
    connect(m_print, &QPushButton::clicked, this, [this] { imprimir(); });
    // Enter says "Listo", as the button that stands out promises.
    m_done->setDefault(true);
    overlay.setDefaultButton(m_done);
    setMinimumWidth(320);
    setMaximumWidth(468);
}

QString CloseTurnDoneDialog::text() const
{
    return m_text->text();
}

// Builds the ticket from the stored close and prints it, one job at a time. The lines are ready
// before the wait, so closing the dialog midway only drops the final message.
QCoro::Task<void> CloseTurnDoneDialog::imprimir()
{
    // Disabling the button stops clicks, but this method is public and can be called directly, so
    // the flag also blocks a second run during the wait.
    if (m_printing)
        co_return;
    QPointer<CloseTurnDoneDialog> self(this);
    QPointer<AppState> state = m_state;
    if (!state || !state->services().preferences)
        co_return;
    m_printing = true;
    m_print->setEnabled(false);
    const AuthProvider &auth = state->auth();
    const QStringList lines = closeTurnTicketLines(
        m_cierre, auth.currentUser() ? auth.currentUser()->name : QString(), DateTime::now());
    bool printed = false;
    try {
        QCoro::Task<bool> printing =
            PrinterService::printLines(*state->services().preferences, lines);
        // False and an exception end in the same warning about the printer; only the exception is
        // logged.
        printed = co_await std::move(printing);
    } catch (...) {
        // The turn is closed already; only the paper is missing.
        AppLog::noAtrapadoActual();
        printed = false;
    }
    if (!self)
        co_return;
    m_printing = false;
    m_print->setEnabled(true);
    if (printed)
        showAppSnack(this, u"Corte impreso."_s, AppSnackKind::success);
    else
        showAppSnack(this, u"No hay impresora conectada. Configúrala en Ajustes › Impresora."_s,
                     AppSnackKind::warning);
}

QCoro::Task<void> showCloseTurnDoneDialog(QWidget *context, AppState &state, CierreTurno cierre)
{
    QPointer<AppState> alive(&state);
    QCoro::Task<QVariant> dialog = showAppDialog(
        context, [alive, cierre = std::move(cierre)](AppOverlay &overlay) -> QWidget * {
            // AppState may be gone when the overlay asks for its content. The overlay is then
            // finished at once, and an empty widget satisfies the required return value.
            if (!alive) {
                overlay.finish();
                return new QWidget;
            }
            return new CloseTurnDoneDialog(overlay, *alive, cierre);
        });
    // The dialog's value is discarded, as callers only need to know that it has ended.
    co_await std::move(dialog);
}
