/*
 * Builds the frame around the step pages and moves the user through it. The step pages' handlers
 * write the answers into member fields, and choices() copies them into one value for sending.
 * Every move goes through goToStep, which sets m_step and calls refresh to bring titles, page and
 * buttons in line with it. The main button runs _handleContinue, which checks the current step or,
 * on the last one, starts _submit. Both network coroutines can outlast the widget, so they hold a
 * QPointer to it and test that before touching members again.
 */
#include "app/screens/initial_setup/initial_setup_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/button_busy_ring.h"
#include "app/screens/initial_setup/setup_catalog.h"
#include "app/screens/initial_setup/setup_parts.h"
#include "app/screens/registration/account_glyphs.h"
#include "app/screens/registration/registration_parts.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_logo_tile.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"

namespace {

// Both texts are UTF-8 literals; refresh() decodes them with fromUtf8, which keeps accents such as
// the one in "Métodos".
struct SetupStepTitle
{
    const char *title;
    const char *subtitle;
};

// Indexed by m_step, so the order here must match the order in which the constructor adds pages to
// m_pages. A missing entry would still compile and leave null texts.
const SetupStepTitle kSetupSteps[InitialSetupScreen::kSteps] = {
    {"Base del negocio", "Sucursal y forma de captura"},
    {"Cobros", "Métodos de pago iniciales"},
    {"Giro y semilla", "Catálogo inicial"},
    {"Resumen", "Confirma antes de crear"},
};

// A uid of the answer as text (the server may write it as a number); none when absent, null
// or empty.
std::optional<QString> setupUid(const Json &answer, const char *key)
{
    // A reply that is a list or a bare value counts as having no uid, rather than as an error.
    if (!answer.is_object())
        return std::nullopt;
    const auto found = answer.find(key);
    // Strings and whole numbers pass; null, booleans, fractions and nested values end as nullopt.
    if (found == answer.end() || !(found->is_string() || found->is_number_integer()))
        return std::nullopt;
    const QString uid = json::textForm(*found);
    return uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
}

} // namespace

// Static and dependent on its argument alone, so the body can be checked without a widget. The
// branch name is trimmed here because choices() passes on the raw text: " Centro " is sent as
// "Centro".
Json InitialSetupScreen::asistenteBody(const Choices &choices)
{
    // Starts as an array so that a choice without methods still sends [] and not null.
    Json methods = Json::array();
    for (const EnterprisePaymentMethod &method : choices.paymentMethods) {
        methods.push_back({{"key", json::fromQString(method.key)},
                           {"name", json::fromQString(method.name)},
                           {"iconKey", json::fromQString(method.iconKey)}});
    }
    Json body = Json::object();
    body["sucursal"] = {{"nombre", json::fromQString(choices.branchName.trimmed())}};
    body["business_type"] = json::fromQString(choices.businessType);
    body["moneda"] = json::fromQString(choices.moneda);
    body["prices_include_tax"] = choices.pricesIncludeTax;
    body["easy_mode_enabled"] = choices.easyMode;
    body["transferencias_dos_pasos"] = choices.transferenciasDosPasos;
    body["compras_con_orden"] = choices.comprasConOrden;
    body["variantes_habilitadas"] = choices.variantes;
    body["payment_methods"] = std::move(methods);
    return body;
}

// The order matters: fields first, because the page builders read them; then the widgets; then the
// connections; and refresh() last, because it dereferences nearly all of those widgets.
InitialSetupScreen::InitialSetupScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("InitialSetupScreen"));
    // What the business settings already say.
    const EnterpriseProvider &enterprise = m_state.enterprise();
    m_easyMode = enterprise.easyModeEnabled();
    m_pricesIncludeTax = enterprise.pricesIncludeTax();
    m_moneda = enterprise.moneda();
    // "general" is treated as no answer, so no card starts chosen and step 2 asks for one. Another
    // stored type arrives preselected.
    if (enterprise.businessType() != QLatin1String("general"))
        m_businessType = enterprise.businessType();
    // Saved methods replace the four defaults only when a setup was completed and the list has
    // entries; otherwise the defaults from the member initialiser stand.
    if (enterprise.initialSetupCompleted() && !enterprise.paymentMethods().empty()) {
        m_selectedPaymentKeys.clear();
        // Trimmed because the keys are later compared exactly with the option keys.
        for (const EnterprisePaymentMethod &method : enterprise.paymentMethods())
            m_selectedPaymentKeys.insert(method.key.trimmed());
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width and fill its height, which the centring
    // stretches below depend on.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centred = new QVBoxLayout(content);
    centred->setContentsMargins(16, 24, 16, 24);
    centred->addStretch(1);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    auto *form = new QWidget(content);
    form->setMaximumWidth(kMaxWidth);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With 1000 against 1 and 1 the form takes nearly all the width until its maximum stops it. In
    // an 800 pixel viewport the margins leave 768, the form gets 400 and each side about 184.
    across->addWidget(form, 1000);
    across->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(1);
    scroll->setWidget(content);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *logoRow = new QHBoxLayout;
    logoRow->addStretch();
    logoRow->addWidget(new AppLogoTile(56, form));
    logoRow->addStretch();
    column->addLayout(logoRow);
    column->addSpacing(16);
    // Created without text, like the step title and subtitle below; refresh() fills them in.
    m_title = new KitLabel(QString(), &AppTextTheme::headlineSmall, nullptr, form);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(6);
    auto *lead = new KitLabel(QStringLiteral("Ahora la configuración inicial va por pasos. Puedes "
                                             "avanzar, regresar o saltar directo al paso que "
                                             "necesites revisar."),
                              &AppTextTheme::bodyMedium, &AppColors::mutedForeground, form);
    lead->setAlignment(Qt::AlignHCenter);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addSpacing(20);
    m_segments = new SetupSegments({QStringLiteral("Base"), QStringLiteral("Cobros"),
                                    QStringLiteral("Giro"), QStringLiteral("Resumen")},
                                   form);
    column->addWidget(m_segments);
    column->addSpacing(20);
    m_stepTitle = new KitLabel(QString(), &AppTextTheme::titleMedium, nullptr, form);
    column->addWidget(m_stepTitle);
    column->addSpacing(2);
    m_stepSubtitle = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, form);
    column->addWidget(m_stepSubtitle);
    column->addSpacing(16);

    m_pages = new FittingStack(form);
    // The position in the stack is the step number, so these four calls must stay in step order.
    // The builders also set members such as m_branchName and m_summary, which refresh() and the
    // checks use without a null test.
    m_pages->addWidget(buildBaseStep());
    m_pages->addWidget(buildPaymentsStep());
    m_pages->addWidget(buildBusinessStep());
    m_pages->addWidget(buildSummaryStep());
    column->addWidget(m_pages);
    column->addSpacing(24);

    m_main = kitButton(QString(), KitButtonVariant::filled, form);
    m_mainRing = new ButtonBusyRing(m_main, std::nullopt, &AppColors::primaryForeground);
    column->addWidget(m_main);
    column->addSpacing(8);
    auto *secondary = new QHBoxLayout;
    secondary->setSpacing(8);
    m_back = kitButton(QStringLiteral("Regresar"), KitButtonVariant::outlined, form);
    m_back->setIcon(AccountGlyphs::icon(QStringLiteral("arrow_back")));
    m_skip = kitButton(QStringLiteral("Saltar paso"), KitButtonVariant::text, form);
    m_skip->setIcon(AccountGlyphs::icon(QStringLiteral("skip_next")));
    secondary->addWidget(m_back, 1);
    secondary->addWidget(m_skip, 1);
    column->addLayout(secondary);
    column->addStretch(1);

    connect(m_segments, &SetupSegments::chosen, this, &InitialSetupScreen::goToStep);
    // A QCoro task runs on when its handle is dropped, so the click handler may return while the
    // submission is still waiting for the network.
    connect(m_main, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> pressed = _handleContinue();
        Q_UNUSED(pressed)
    });
    // Neither button validates: "Saltar paso" may leave a step unanswered, and _submit checks them
    // all again at the end.
    connect(m_back, &QPushButton::clicked, this, [this] { goToStep(m_step - 1); });
    connect(m_skip, &QPushButton::clicked, this, [this] { goToStep(m_step + 1); });
    // A settings change can alter whether the main button is enabled, so the controls are enough;
    // an account change can alter the company name in the title and needs the full refresh.
    connect(&m_state.enterprise(), &EnterpriseProvider::changed, this,
            &InitialSetupScreen::refreshControls);
    connect(&m_state.auth(), &AuthProvider::changed, this, &InitialSetupScreen::refresh);

    refresh();
    // Started after the first refresh, so the page is complete whenever the answer arrives, and
    // the wizard can be used meanwhile.
    QCoro::Task<void> samples = downloadSamples();
    Q_UNUSED(samples)
}

InitialSetupScreen::~InitialSetupScreen() = default;

QString InitialSetupScreen::titleText() const
{
    return m_title->text();
}

QString InitialSetupScreen::stepTitle() const
{
    return m_stepTitle->text();
}

// The one place that changes the step. Out-of-range values such as -1 or 4 are ignored, which also
// keeps m_step a valid index into kSetupSteps. It does not validate, so the segments can jump
// freely.
void InitialSetupScreen::goToStep(const int step)
{
    if (step < 0 || step >= kSteps)
        return;
    m_step = step;
    refresh();
}

// A copy of the answers at this moment. A business type not yet chosen becomes an empty string;
// _submit avoids that by validating step 2 first.
InitialSetupScreen::Choices InitialSetupScreen::choices() const
{
    Choices c;
    c.branchName = m_branchName->text();
    c.businessType = m_businessType.value_or(QString());
    c.moneda = m_moneda;
    c.pricesIncludeTax = m_pricesIncludeTax;
    c.easyMode = m_easyMode;
    c.transferenciasDosPasos = m_transferenciasDosPasos;
    c.comprasConOrden = m_comprasConOrden;
    c.variantes = m_variantes;
    // Walks the options and not the set, so the methods go out in catalogue order with their label
    // and icon, and a key without an option is left out.
    for (const _SetupPaymentMethodOption &option : _SetupPaymentMethodOption::all()) {
        if (m_selectedPaymentKeys.contains(option.key))
            c.paymentMethods.push_back({option.key, option.label, option.iconKey});
    }
    return c;
}

void InitialSetupScreen::refresh()
{
    const std::optional<User> &user = m_state.auth().currentUser();
    // Without a user, or with a name made of spaces, this is empty and the title reads "Dejemos
    // listo tu negocio".
    const QString company = user ? user->companyName.trimmed() : QString();
    m_title->setText(QStringLiteral("Dejemos listo ") +
                     (company.isEmpty() ? QStringLiteral("tu negocio") : company));
    m_segments->setCurrent(m_step);
    m_stepTitle->setText(QString::fromUtf8(kSetupSteps[m_step].title));
    m_stepSubtitle->setText(QString::fromUtf8(kSetupSteps[m_step].subtitle));
    m_pages->setCurrentIndex(m_step);
    // The summary holds copies of the answers, so it is rebuilt on each arrival at the last step.
    if (m_step == 3)
        refreshSummary();
    refreshControls();
}

void InitialSetupScreen::refreshControls()
{
    const bool last = m_step == kSteps - 1;
    m_mainRing->setBusy(m_submitting);
    if (m_submitting) {
        m_main->setText(QStringLiteral("Preparando tu negocio..."));
    } else {
        m_main->setText(last ? QStringLiteral("Terminar configuración")
                             : QStringLiteral("Continuar"));
        m_main->setIcon(AccountGlyphs::icon(last ? QStringLiteral("rocket_launch")
                                                 : QStringLiteral("arrow_forward"),
                                            &AppColors::primaryForeground));
    }
    // Also disabled while the enterprise settings load; their changed signal brings us back here
    // to enable it.
    m_main->setEnabled(!m_submitting && !m_state.enterprise().isLoading());
    // Back shows on steps 1 to 3 and skip on 0 to 2, so both appear on the two middle steps.
    m_back->setVisible(m_step >= 1);
    m_skip->setVisible(m_step <= 2);
}

// Shows at most one message and returns whether the step may be left. A step without a rule, such
// as 3, passes.
bool InitialSetupScreen::_validateStep(const int step)
{
    std::optional<QString> refusal;
    if (step == 0 && m_branchName->text().trimmed().isEmpty())
        refusal = QStringLiteral("Ingresa el nombre de la sucursal principal.");
    else if (step == 1 && m_selectedPaymentKeys.empty())
        refusal = QStringLiteral("Selecciona al menos un método de pago.");
    else if (step == 2 && !m_businessType)
        refusal = QStringLiteral("Selecciona el giro de tu negocio para generar la semilla.");
    if (refusal)
        showAppSnack(this, *refusal, AppSnackKind::error);
    return !refusal;
}

QCoro::Task<void> InitialSetupScreen::_handleContinue()
{
    // The button is disabled during a submission, but this method is public, so the flag also
    // stops a direct second call.
    if (m_submitting)
        co_return;
    if (m_step == kSteps - 1) {
        co_await _submit();
        co_return;
    }
    if (_validateStep(m_step))
        goToStep(m_step + 1);
}

// Fetches the sample catalogue that the product counts come from. A failure does not block the
// wizard.
QCoro::Task<void> InitialSetupScreen::downloadSamples()
{
    // The page may be destroyed during the download; the handlers below touch no member for the
    // same reason.
    QPointer<InitialSetupScreen> self(this);
    ApiService *api = m_state.services().api;
    if (!api)
        co_return;
    try {
        QCoro::Task<Json> download = GirosEjemplo::descargar(*api);
        Json answer = co_await std::move(download);
        if (!self)
            co_return;
        m_samples = std::move(answer);
        // The count appears in the alert and in the summary, and the summary is redrawn only if it
        // is the page in view.
        refreshSeedAlert();
        if (m_step == 3)
            refreshSummary();
    } catch (const ApiException &) {
        // No message: the counts stay 0.
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

// Validates, posts the choices, stores them locally, synchronises, selects the new branch and
// register, then navigates. The checks short-circuit, so with several steps unanswered the user
// sees one message, the business type first.
QCoro::Task<void> InitialSetupScreen::_submit()
{
    QPointer<InitialSetupScreen> self(this);
    // The order of the checks is the wizard's, not the steps'.
    if (!_validateStep(2) || !_validateStep(1) || !_validateStep(0))
        co_return;
    // Set after the checks, so a refusal leaves the button usable, and before the first
    // suspension, so a second press finds it set.
    m_submitting = true;
    refreshControls();

    // Taken once, so the server and the local settings get the same values even if the page
    // changes or disappears during the waits.
    const Choices chosen = choices();
    // The state objects outlive this page: the session gate leaves the setup as soon as the
    // settings say it is complete, and the rest of the steps still have to happen.
    AppState &state = m_state;
    // Each object is held weakly and tested again after the waits that come before its use.
    QPointer<EnterpriseProvider> enterprise(&state.enterprise());
    QPointer<SyncService> sync(&state.sync());
    QPointer<BranchProvider> branches(&state.branches());
    QPointer<CartProvider> cart(&state.cart());
    ApiService *api = state.services().api;
    std::optional<QString> failure;
    try {
        // Thrown rather than returned, so that a missing service takes the same path to the
        // message as a failed request.
        if (!api)
            throw ApiException(QStringLiteral("Sin conexión a internet"), TipoError::sinConexion);
        QCoro::Task<Json> posting = api->post(kAsistentePath, asistenteBody(chosen));
        const Json answer = co_await std::move(posting);
        if (!enterprise)
            co_return;
        // Runs after the post has succeeded: if the post throws, the local settings are not marked
        // complete and the user can try again.
        QCoro::Task<void> storing =
            enterprise->completeInitialSetup(chosen.businessType, chosen.easyMode, chosen.moneda,
                                             chosen.paymentMethods, chosen.pricesIncludeTax);
        co_await std::move(storing);
        // Comes before the branch search because the server has just created the branch, and the
        // local list may not hold it yet.
        if (sync) {
            QCoro::Task<void> syncing = sync->sincronizarTodo();
            co_await std::move(syncing);
        }
        const std::optional<QString> branchUid = setupUid(answer, "sucursal_uid");
        if (branches && branchUid) {
            for (const Branch &branch : branches->activeBranches()) {
                if (branch.uid == *branchUid) {
                    QCoro::Task<void> selecting = branches->selectBranch(branch);
                    co_await std::move(selecting);
                    // Leaves the loop straight after the wait, so the list is not walked further
                    // once selecting may have changed it.
                    break;
                }
            }
        }
        // An answer without a usable caja_uid passes nullopt, which leaves no uid from an earlier
        // choice in its place.
        if (cart)
            cart->setSelectedRegister(setupUid(answer, "caja_uid"));
        // self is tested first because settingsOf reads this widget. If the session has already
        // moved to another route, no second navigation is made.
        if (self && enterprise &&
            PageStack::settingsOf(this).name == QLatin1String("/initial-setup")) {
            const QString home = AppRoutes::homeRouteFor(state.auth(), *enterprise);
            if (AppNavigator *navigator = AppNavigator::of(this))
                navigator->replace(this, home, PageStack::settingsOf(this).history);
            // Returns with m_submitting still true, so the button cannot send again while the page
            // is being replaced.
            co_return;
        }
    } catch (const ApiException &e) {
        // The handlers write only to a local, because the page may be gone by now; the message is
        // shown after the test of self below.
        failure = e.mensaje();
    } catch (const std::exception &) {
        failure = kSinConfiguracion;
    } catch (...) {
        AppLog::noAtrapadoActual();
        failure = kSinConfiguracion;
    }
    if (!self)
        co_return;
    if (failure)
        showAppSnack(this, *failure, AppSnackKind::error);
    // Unlocks the button with all the answers kept, so the user can press again after a failure.
    m_submitting = false;
    refreshControls();
}
