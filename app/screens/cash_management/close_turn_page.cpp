/*
 * Walks a user through closing a register's turn: it checks permission, pushes a page for counting
 * the cash, then a result page, and ends with a done dialog. Pages report through CloseTurnAnswer,
 * a one-time answer that a coroutine can await even if the page is destroyed. showCloseTurnPage
 * waits on the count page, whose verResultado waits on the result page, so an accepted close
 * travels back one page at a time. A page gives its answer before popping itself, because only the
 * first answer counts. The page coroutines recheck their QPointers after a wait, as widgets or
 * AppState may be gone by then.
 */
#include "app/screens/cash_management/close_turn_page.h"

#include <cmath>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/common/key_burst.h"

using namespace Qt::StringLiterals;

// Shared between the answer object and the coroutines waiting on it. The promise carries only the
// moment of the answer; the close itself is in `value`, which means something once `given` is
// true.
struct CloseTurnAnswer::State
{
    QPromise<void> promise;
    std::optional<CierreTurno> value;
    bool given = false;
};

namespace {

const QString kDenominationsHint =
    u"Saca todo el efectivo del cajón y cuenta cuántos hay de cada billete y moneda."_s;
const QString kTypedHint = u"Escribe el total de efectivo que hay en el cajón."_s;
const QString kCountError = u"Solo números"_s;
const QString kTotalError = u"Escribe el total con números, por ejemplo 1250.50"_s;

// A free function taking the shared_ptr by value, so the copy lives in the coroutine frame and
// keeps State alive after the page is deleted. A member coroutine would keep only `this`, which
// could dangle by the time it resumes.
QCoro::Task<std::optional<CierreTurno>> waitFor(std::shared_ptr<CloseTurnAnswer::State> state)
{
    QFuture<void> future = state->promise.future();
    co_await future;
    co_return state->value;
}

// `_cantidad`: a whole count, 0 when empty or not one.
std::optional<int> countOf(const QString &text)
{
    // "12" gives 12 and " 3 " gives 3, while "2.5", an empty text or a number beyond int gives
    // nullopt. A negative such as "-1" does parse, so validate() checks the sign itself.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> typedTotal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A synchronisation that nobody waits for; its failures are its own.
QCoro::Task<void> syncInBackground(QPointer<AppState> state)
{
    try {
        if (!state)
            co_return;
        QCoro::Task<void> run = state->sync().sincronizarTodo();
        co_await std::move(run);
    } catch (...) {
        // No caller awaits this task, so an exception that left it would reach nobody; it ends in
        // the log instead.
        AppLog::noAtrapadoActual();
    }
}

} // namespace

CloseTurnAnswer::CloseTurnAnswer() : m_state(std::make_shared<State>())
{
    m_state->promise.start();
}

CloseTurnAnswer::~CloseTurnAnswer()
{
    // Does nothing after an earlier give(). Otherwise it is what wakes the waiter: the waiting
    // coroutine holds State itself, so the promise would stay alive and unfinished, and the wait
    // would never end.
    give(std::nullopt);
}

void CloseTurnAnswer::give(std::optional<CierreTurno> cierre)
{
    // The first answer wins. A page that gives a close and then pops is destroyed later, and its
    // destructor's empty answer must not replace the close.
    if (m_state->given)
        return;
    m_state->given = true;
    // Stored before finish(), since the resumed waiter reads `value` straight after the future
    // completes.
    m_state->value = std::move(cierre);
    m_state->promise.finish();
}

QCoro::Task<std::optional<CierreTurno>> CloseTurnAnswer::wait() const
{
    return waitFor(m_state);
}

void startCloseTurnSync(AppState &state)
{
    // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
    // without an owner. The QPointer covers an AppState destroyed in the meantime.
    syncInBackground(QPointer<AppState>(&state));
}

QCoro::Task<void> showCloseTurnPage(QWidget *context, CashRegister cashRegister)
{
    // Declared outside the try so that the catch block can still tell whether the context widget
    // exists before showing a message on it.
    QPointer<QWidget> self(context);
    try {
        AppState *state = AppScope::of(context);
        PageStack *stack = PageStack::of(context);
        if (!state || !stack)
            co_return;
        const AuthProvider &auth = state->auth();
        if (!auth.can(PermissionAction::closeCashCut)) {
            showAppSnack(context, u"Tu usuario no tiene permiso para cerrar cortes de caja."_s,
                         AppSnackKind::error);
            co_return;
        }
        const QString userUid = auth.currentUser() ? auth.currentUser()->uid : QString();
        if (!state->cash().canManageCut(cashRegister, auth.can(PermissionAction::viewCashHistory),
                                        userUid)) {
            showAppSnack(context, CashProvider::kNotYourTurn, AppSnackKind::warning);
            co_return;
        }
        QPointer<AppState> alive(state);
        auto *page = new CloseTurnCountPage(*state, std::move(cashRegister));
        // The wait starts before the push and holds its own share of the answer, so nothing below
        // touches `page` again, which may be deleted by the time the answer arrives.
        QCoro::Task<std::optional<CierreTurno>> counting = page->answer().wait();
        stack->push(page, PageStack::settingsOf(context));
        const std::optional<CierreTurno> cierre = co_await std::move(counting);
        // An empty answer means the user went on selling or the page went away, so there is no
        // dialog to show.
        if (!cierre || !self || !alive)
            co_return;
        QCoro::Task<void> done = showCloseTurnDoneDialog(self, *alive, *cierre);
        co_await std::move(done);
    } catch (...) {
        AppLog::noAtrapadoActual();
        if (self)
            showAppSnack(self, u"No se pudo completar el corte de caja. Intenta de nuevo."_s,
                         AppSnackKind::error);
    }
}

CloseTurnCountPage::CloseTurnCountPage(AppState &state, CashRegister cashRegister, QWidget *parent)
    : QWidget(parent), m_state(&state), m_register(std::move(cashRegister))
{
    setObjectName(u"CloseTurnCountPage"_s);
    FormPage::Inputs inputs;
    inputs.title = u"Corte de caja · "_s + m_register.name;
    inputs.saveLabel = u"Ver resultado"_s;
    inputs.cancelLabel = u"Seguir vendiendo"_s;
    // buildBody() runs while m_page is still null. Its lambdas capture `this` and use m_page only
    // when a signal arrives, by which time the form exists; calling m_page directly in buildBody()
    // would crash.
    inputs.sections = {{u"Paso 1 de 2 · Cuenta el efectivo"_s, QString(), {buildBody()}}};
    inputs.validate = [this] { return validate(); };
    inputs.onSave = [this]() -> QCoro::Task<void> { return verResultado(); };
    m_page = new FormPage(std::move(inputs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(m_page, &FormPage::changed, this, [this] { m_page->setDirty(true); });
    connect(m_page, &FormPage::closeAccepted, this, [this] {
        m_answer.give(std::nullopt);
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
    });
    // Needs the labels made by buildBody(). Without this call the total would stay blank until the
    // first keystroke instead of showing zero as money.
    refreshTotals();
}

QWidget *CloseTurnCountPage::buildBody()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_description =
        new KitLabel(kDenominationsHint, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    m_description->setWordWrap(true);
    column->addWidget(m_description);

    // Index 0 holds the denomination rows and index 1 the typed total; setTypedTotalMode() relies
    // on that order of addWidget calls.
    m_modes = new QStackedWidget;
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(6);
    for (const double value : cashDenominations()) {
        const QString label = denominationName(value);
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(12);
        auto *name = new KitLabel(label, &AppTextTheme::bodyLarge);
        auto *subtotal =
            new KitLabel(QString(), &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
        subtotal->setTabular(true);
        auto *edit = new QLineEdit;
        edit->setObjectName(u"Cantidad"_s);
        edit->setAlignment(Qt::AlignRight);
        edit->setPlaceholderText(u"0"_s);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setAccessibleName(u"Cuántas de "_s + label);
        edit->setFixedWidth(88);
        lineLayout->addWidget(name, 1);
        lineLayout->addWidget(subtotal);
        lineLayout->addWidget(edit);
        auto *error = new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::destructive);
        error->setAlignment(Qt::AlignRight);
        error->hide();
        rowColumn->addWidget(line);
        rowColumn->addWidget(error);
        // Any edit removes the row's error at once; it can come back only when validate() runs
        // again.
        connect(edit, &QLineEdit::textChanged, this, [this, error] {
            error->clear();
            error->hide();
            refreshTotals();
        });
        ignoresScannerEnter(edit);
        connect(edit, &QLineEdit::returnPressed, this, [this] { m_page->save(); });
        // The double key is found later by exact comparison, which holds because lookups use
        // values from the same cashDenominations() list, not computed ones.
        m_rows[value] = Row{edit, subtotal, error};
    }
    m_modes->addWidget(rows);

    m_totalEdit = new QLineEdit;
    m_totalEdit->setObjectName(u"TotalContado"_s);
    m_totalEdit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    moneyInputDecoration(m_totalEdit);
    m_totalField = new AppField(u"Total de efectivo que contaste"_s, m_totalEdit);
    connect(m_totalEdit, &QLineEdit::textChanged, this, [this] {
        m_totalField->setError(QString());
        refreshTotals();
    });
    ignoresScannerEnter(m_totalEdit);
    connect(m_totalEdit, &QLineEdit::returnPressed, this, [this] { m_page->save(); });
    auto *typed = new QWidget;
    auto *typedColumn = new QVBoxLayout(typed);
    typedColumn->setContentsMargins(0, 0, 0, 0);
    typedColumn->addWidget(m_totalField);
    typedColumn->addStretch(1);
    m_modes->addWidget(typed);
    column->addWidget(m_modes);

    auto *countedLine = new QWidget;
    auto *countedLayout = new QHBoxLayout(countedLine);
    countedLayout->setContentsMargins(0, 8, 0, 0);
    countedLayout->addWidget(new KitLabel(u"Contaste"_s, &AppTextTheme::titleMedium), 1);
    m_counted = new KitLabel(QString(), &AppTextTheme::titleLarge);
    m_counted->setTabular(true);
    countedLayout->addWidget(m_counted);
    column->addWidget(countedLine);

    m_modeButton = kitButton(u"Prefiero escribir el total"_s, KitButtonVariant::text);
    connect(m_modeButton, &QPushButton::clicked, this, [this] { setTypedTotalMode(!m_typedMode); });
    column->addWidget(m_modeButton, 0, Qt::AlignLeft);
    return body;
}

// Switches which input counts. counted(), breakdown() and validate() all branch on m_typedMode, so
// figures left in the hidden mode are kept but do not affect the result.
void CloseTurnCountPage::setTypedTotalMode(const bool typed)
{
    if (m_typedMode == typed)
        return;
    // What was typed in the other mode stays.
    m_typedMode = typed;
    m_modes->setCurrentIndex(typed ? 1 : 0);
    m_description->setText(typed ? kTypedHint : kDenominationsHint);
    m_modeButton->setText(typed ? u"Contar por billetes y monedas"_s
                                : u"Prefiero escribir el total"_s);
    if (typed)
        m_totalEdit->setFocus();
    refreshTotals();
}

// Sums value times count over the rows, so 3 typed in a row worth 50 adds 150. Empty or unreadable
// fields count as 0, which lets the total follow the typing before anything has been validated.
double CloseTurnCountPage::counted() const
{
    if (m_typedMode)
        return typedTotal(m_totalEdit->text()).value_or(0);
    double sum = 0;
    for (const auto &[value, row] : m_rows)
        sum += value * countOf(row.edit->text()).value_or(0);
    return sum;
}

// Lists the denominations with a count above zero, in the order of cashDenominations() rather than
// the map's ascending order. It is empty in typed mode, where no pieces were counted, so an empty
// list does not mean that the total is zero.
std::vector<CashCount> CloseTurnCountPage::breakdown() const
{
    std::vector<CashCount> out;
    if (m_typedMode)
        return out;
    for (const double value : cashDenominations()) {
        // at() throws on a missing key; buildBody() prevents that by making a row for each value
        // in this same list.
        const int count = countOf(m_rows.at(value).edit->text()).value_or(0);
        if (count > 0)
            out.emplace_back(value, count);
    }
    return out;
}

// Null when no row has exactly this denomination.
QLineEdit *CloseTurnCountPage::countEdit(const double denomination) const
{
    const auto row = m_rows.find(denomination);
    return row == m_rows.end() ? nullptr : row->second.edit;
}

QString CloseTurnCountPage::countError(const double denomination) const
{
    const auto row = m_rows.find(denomination);
    return row == m_rows.end() ? QString() : row->second.error->text();
}

QString CloseTurnCountPage::countedText() const
{
    return m_counted->text();
}

QString CloseTurnCountPage::descriptionText() const
{
    return m_description->text();
}

// Checks only the visible mode. A typed total is required and must not be negative, with 0
// allowed. A row may be left empty, which means none of that piece, but "-1" or "2.5" fails.
bool CloseTurnCountPage::validate()
{
    if (m_typedMode) {
        const std::optional<double> total = typedTotal(m_totalEdit->text());
        const bool ok = total && *total >= 0;
        m_totalField->setError(ok ? QString() : kTotalError);
        return ok;
    }
    // The loop goes on after a bad row, so all wrong rows show their error together and corrected
    // ones lose theirs.
    bool valid = true;
    for (auto &[value, row] : m_rows) {
        const QString text = row.edit->text().trimmed();
        const std::optional<int> count = countOf(text);
        const bool ok = text.isEmpty() || (count && *count >= 0);
        row.error->setText(ok ? QString() : kCountError);
        row.error->setVisible(!ok);
        valid = valid && ok;
    }
    return valid;
}

// Rewrites every subtotal and the overall total from the fields, in either mode. A row counting 4
// pieces of 20 shows 80 as money; a zero, negative or unreadable count hides the subtotal.
void CloseTurnCountPage::refreshTotals()
{
    for (auto &[value, row] : m_rows) {
        const int count = countOf(row.edit->text()).value_or(0);
        row.subtotal->setText(count > 0 ? AppFormat::money(value * count) : QString());
        row.subtotal->setVisible(count > 0);
    }
    m_counted->setText(AppFormat::money(counted()));
}

// Synchronises, asks the server for the turn's figures, then shows the result page and waits for
// its answer. Failures in the first two steps only leave `answer` empty, so the turn can be closed
// without a connection.
QCoro::Task<void> CloseTurnCountPage::verResultado()
{
    QPointer<CloseTurnCountPage> self(this);
    QPointer<AppState> state = m_state;
    if (!state)
        co_return;
    m_page->setSaving(true);
    // Stays empty without an open turn, and the request below is then skipped, as its path needs
    // the turn's id.
    const std::optional<QString> turn =
        CashProvider::hasOpenTurn(m_register) ? m_register.currentCutId : std::nullopt;
    std::optional<Json> answer;
    try {
        // The turn's sales and movements reach the server before it is asked.
        QCoro::Task<void> syncing = state->sync().sincronizarTodo();
        co_await std::move(syncing);
        if (self && state && turn && state->services().api) {
            QCoro::Task<Json> asking =
                state->services().api->get(u"/api/caja/turnos/"_s + apiPathSegment(*turn) + u"/"_s);
            answer = co_await std::move(asking);
        }
    } catch (...) {
        // Offline, a server error or an unknown turn: the result page works without it.
        answer.reset();
    }
    if (!self || !state)
        co_return;
    // Released before the result page covers this one, so the form is usable again if the user
    // comes back to recount.
    m_page->setSaving(false);
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *result =
        new CloseTurnResultPage(*state, m_register, counted(), breakdown(), std::move(answer));
    // Taken before the push for the same reason as in showCloseTurnPage(): `result` may be gone
    // when the answer comes.
    QCoro::Task<std::optional<CierreTurno>> reviewing = result->answer().wait();
    stack->push(result, PageStack::settingsOf(this));
    const std::optional<CierreTurno> cierre = co_await std::move(reviewing);
    // "Volver a contar": the count stays as it was.
    if (!self || !cierre)
        co_return;
    // The result page has already asked the stack to pop it. Passing the close on before this page
    // pops keeps the destructor's empty answer from getting there first.
    m_answer.give(cierre);
    if (PageStack *own = PageStack::of(this))
        own->pop();
}
