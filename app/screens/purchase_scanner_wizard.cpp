/*
 * Builds the wizard page and keeps its widgets in line with its state. m_step and the other
 * members are the single source: setStep() and provider changes lead to refresh(), which redraws
 * the steps, the order notice and the bottom bar from them. The primary button goes through
 * _onPrimaryStep(), which starts the work belonging to the current step. Widgets are created once
 * in the constructor, and all of them must exist before the first refresh().
 */
#include "app/screens/purchase_scanner_wizard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/branch.h"
#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/enter_action.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/unsaved_changes.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/quantity_input.h"

using namespace Qt::StringLiterals;

namespace {

// The thin bar under the title: how far along the four steps the wizard is.
class StepProgress final : public QProgressBar
{
public:
    StepProgress()
    {
        setRange(0, 4);
        setTextVisible(false);
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppColors &k = AppThemeContext::colors(this);
        painter.fillRect(rect(), k.muted);
        // Multiplies before dividing to keep integer precision: at width 400 and value 3 of 4 the
        // fill is 400 * 3 / 4 = 300 pixels, where 3 / 4 first would give 0.
        const int filled = maximum() > 0 ? width() * value() / maximum() : 0;
        painter.fillRect(QRect(0, 0, filled, height()), k.primary);
    }
};

} // namespace

PurchaseScannerWizard::PurchaseScannerWizard(AppState &state, PurchaseWizardConfig config,
                                             QWidget *parent)
    : QWidget(parent), m_state(state), m_config(std::move(config))
{
    setObjectName(u"PurchaseScannerWizard"_s);
    // A manual wizard begins at the rows, so its progress bar opens at 3 of 4.
    m_step = m_config.manual ? stepItems : stepCapture;

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new StepProgress;
    column->addWidget(m_progress);
    // Said before the work starts: a purchase of this business is saved against its order.
    m_orderNotice = new QWidget;
    auto *notice = new QVBoxLayout(m_orderNotice);
    const int noticeGutter = AppScaffold::gutter(this);
    notice->setContentsMargins(noticeGutter, 12, noticeGutter, 0);
    m_orderNoticeButton = kitButton(u"Cargar orden"_s, KitButtonVariant::outlined);
    connect(m_orderNoticeButton, &QPushButton::clicked, this, [this] { _cargarOrden(); });
    notice->addWidget(new AppAlert(
        u"Esta compra se recibe con su orden de compra"_s,
        u"Carga la orden que llegó; lo que leas del ticket y lo que escribas se combina con sus "
        "artículos."_s,
        AppBadgeVariant::warning, m_orderNoticeButton));
    m_orderNotice->hide();
    column->addWidget(m_orderNotice);
    m_steps = new QStackedWidget;
    column->addWidget(m_steps, 1);

    IaCaptureInputs capture;
    capture.title = u"Paso 1: captura del ticket"_s;
    capture.help = u"Toma una foto del ticket o sube la factura como venga (PDF, XML, Excel…)."_s;
    capture.icon = AppIconName::receipt;
    capture.onCamera = [this] { _pickImage(true); };
    capture.onGallery = [this] { _pickImage(false); };
    capture.onFile = [this] { _pickFile(); };
    capture.onManual = [this] { _captureManually(); };
    m_capture = new IaCaptureStep(capture);
    // The four pages must be added in the order of the Step enum, since refresh() and stepView()
    // use the step number as the stack index.
    m_steps->addWidget(m_capture);
    m_steps->addWidget(buildAnalysisStep());
    m_steps->addWidget(buildItemsStep());
    m_steps->addWidget(buildSummaryStep());

    // The bottom bar: "Atrás" a third of the width, the primary button two thirds.
    m_bottomBar = new QWidget;
    m_bottomBar->setObjectName(u"PurchaseWizardBottomBar"_s);
    auto *bar = new QHBoxLayout(m_bottomBar);
    const int gutter = 16;
    bar->setContentsMargins(gutter, 12, gutter, 16);
    bar->setSpacing(12);
    m_back = kitButton(u"Atrás"_s, KitButtonVariant::outlined);
    m_primary = kitButton(u"Continuar"_s, KitButtonVariant::filled);
    bar->addWidget(m_back, 1);
    bar->addWidget(m_primary, 2);
    connect(m_back, &QPushButton::clicked, this, &PurchaseScannerWizard::_goBack);
    connect(m_primary, &QPushButton::clicked, this, &PurchaseScannerWizard::_onPrimaryStep);
    // The button is looked up at each call, so Enter gets it on the summary only; on the other
    // steps it gets null.
    new EnterAction(this, [this] { return m_step == stepSummary ? m_primary : nullptr; });

    AppScaffold::Inputs inputs;
    inputs.title = titleFor(m_config);
    inputs.body = body;
    inputs.footer = m_bottomBar;
    // Read or typed rows are the person's work: the page's back asks before dropping them.
    inputs.onBack = [this] { return !m_items.empty() && leavePageAfterAsking(this); };
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The three providers supply suppliers, warehouses, branches and products shown here, so a
    // change in one of them queues a redraw of the whole wizard.
    connect(&state.enterprise(), &EnterpriseProvider::changed, this,
            &PurchaseScannerWizard::scheduleRefresh);
    connect(&state.branches(), &BranchProvider::changed, this,
            &PurchaseScannerWizard::scheduleRefresh);
    connect(&state.products(), &ProductProvider::changed, this,
            &PurchaseScannerWizard::scheduleRefresh);

    refresh();
    if (m_config.orden) {
        // After the first frame, and only while the wizard is still shown.
        QTimer::singleShot(0, this, [this] {
            if (shown() && m_config.orden)
                _aplicarOrden(*m_config.orden);
        });
    }
}

PurchaseScannerWizard::~PurchaseScannerWizard() = default;

PurchaseScannerWizard *PurchaseScannerWizard::open(QWidget *context, AppState &state,
                                                   PurchaseWizardConfig config)
{
    // Without a page stack around the context nothing is created and the caller gets null.
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *wizard = new PurchaseScannerWizard(state, std::move(config));
    stack->push(wizard, PageStack::settingsOf(context));
    return wizard;
}

QString PurchaseScannerWizard::titleFor(const PurchaseWizardConfig &config)
{
    // Order mode is tested first, so a config with both modoOrden and manual set is titled as a
    // new order.
    if (config.modoOrden)
        return u"Nueva orden de compra"_s;
    if (config.manual)
        return u"Nueva compra"_s;
    return u"Escáner de compras"_s;
}

bool PurchaseScannerWizard::needsOrder() const
{
    // Drafting an order never needs one; for a purchase this turns false as soon as m_orderUid
    // holds a value.
    return !m_config.modoOrden && m_state.enterprise().comprasConOrden() && !m_orderUid;
}

QWidget *PurchaseScannerWizard::stepView(const int step) const
{
    return m_steps->widget(step);
}

ProductLookup PurchaseScannerWizard::lookup() const
{
    // The returned function may be kept longer than the provider lives; the guarded pointer then
    // makes it answer null for any uid.
    QPointer<ProductProvider> products(&m_state.products());
    return [products](const QString &uid) -> const Product * {
        return products ? products->productByUid(uid) : nullptr;
    };
}

WholeLookup PurchaseScannerWizard::wholeLookup() const
{
    // Guarded like lookup(): once the provider is gone the answer is false.
    QPointer<ProductProvider> products(&m_state.products());
    return
        [products](const QString &uid) { return products && takesWholeQuantities(*products, uid); };
}

std::optional<QString> PurchaseScannerWizard::selectedBranchUid() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    return branch ? std::optional<QString>(branch->uid) : std::nullopt;
}

std::vector<std::pair<QString, QString>> PurchaseScannerWizard::branchWarehouses() const
{
    // With no branch selected the comparison is against an empty id, which matches just the
    // warehouses whose branchId is empty.
    const QString branch = selectedBranchUid().value_or(QString());
    std::vector<std::pair<QString, QString>> out;
    for (const Warehouse &warehouse : m_state.enterprise().warehouses()) {
        if (warehouse.branchId == branch)
            out.emplace_back(warehouse.uid, warehouse.name);
    }
    return out;
}

void PurchaseScannerWizard::ensureDefaultWarehouse()
{
    // Runs on every refresh, because the warehouses may arrive after the wizard opens; a warehouse
    // already set is left alone.
    if (m_warehouseUid)
        return;
    const auto warehouses = branchWarehouses();
    if (warehouses.empty())
        return;
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    // The branch's own default wins; a missing or empty default falls back to the first warehouse
    // of the branch.
    if (branch && branch->defaultWarehouseId && !branch->defaultWarehouseId->isEmpty())
        m_warehouseUid = *branch->defaultWarehouseId;
    else
        m_warehouseUid = warehouses.front().first;
}

void PurchaseScannerWizard::scheduleRefresh()
{
    m_refreshQueue.schedule();
}

void PurchaseScannerWizard::refresh()
{
    // This run already shows the latest state, so a queued one is dropped. The default warehouse
    // is settled next, before the steps are redrawn from it.
    m_refreshQueue.cancel();
    ensureDefaultWarehouse();
    // Steps count from 0 and the bar from 1 to 4: capture shows 1 of 4, the summary a full bar.
    m_progress->setValue(m_step + 1);
    m_orderNotice->setVisible(needsOrder() && (m_step == stepCapture || m_step == stepItems));
    // On the rows step the notice stays visible but without its button.
    m_orderNoticeButton->setVisible(m_step == stepCapture);
    m_steps->setCurrentIndex(m_step);
    refreshCapture();
    refreshAnalysis();
    rebuildItems();
    rebuildSummary();
    refreshBottomBar();
}

void PurchaseScannerWizard::refreshBottomBar()
{
    m_bottomBar->setVisible(m_step != stepAnalysis);
    // Hidden on the first step of each kind of wizard, which also keeps _goBack() from being
    // clicked where there is no earlier step.
    m_back->setVisible(m_config.manual ? m_step > stepItems : m_step > stepCapture);
    const bool onSummary = m_step == stepSummary;
    m_primary->setText(onSummary ? (m_config.modoOrden ? u"Guardar orden"_s : u"Guardar compra"_s)
                                 : u"Continuar"_s);
    // The rows step keeps this value: its button stays enabled and _continueFromVerification()
    // handles the press.
    bool enabled = true;
    // Continuing from the capture takes a chosen file and no reading in progress.
    if (m_step == stepCapture)
        enabled = m_file.has_value() && !m_reading;
    else if (m_step == stepAnalysis)
        enabled = false;
    else if (onSummary)
        enabled = !m_saving;
    m_primary->setEnabled(enabled);
}

void PurchaseScannerWizard::setStep(const int step)
{
    // Staying on the same step does no redraw and leaves the focus where it is.
    if (step == m_step)
        return;
    m_step = step;
    refresh();
    // The last step takes Enter here, wherever the step before left the focus.
    if (m_step == stepSummary)
        setFocus(Qt::OtherFocusReason);
}

void PurchaseScannerWizard::_goBack()
{
    // From the rows an AI wizard goes straight back to the capture; the rows, the file and the
    // choices stay.
    setStep(m_step == stepItems ? stepCapture : m_step - 1);
}

void PurchaseScannerWizard::_onPrimaryStep()
{
    // The guards repeat the conditions that disable the button, because this method is public and
    // can be called without it. The analysis step falls to the default and does nothing.
    switch (m_step) {
    case stepCapture:
        if (m_file && !m_reading)
            _processImage();
        break;
    case stepItems:
        _continueFromVerification();
        break;
    case stepSummary:
        if (!m_saving)
            _submitPurchaseOnce();
        break;
    default:
        break;
    }
}

void PurchaseScannerWizard::closeWizard()
{
    if (m_closing)
        return;
    // Set before the pop so that a second call returns early and shown() is already false for work
    // still waiting. The pop happens only when this wizard is the top page, otherwise another page
    // would be removed.
    m_closing = true;
    if (PageStack *stack = PageStack::of(this); stack && stack->currentPage() == this)
        stack->pop();
}
