/*
 * Builds the content of the label-printing sheet and opens that sheet, either from a list of
 * products or from prepared inputs. The body shows a loader until its first show event starts
 * loading the saved settings; after that it builds its sections once. It owns the state (settings,
 * labels, preview index, printer flag), and the sections report changes through callbacks that
 * alter this state and end in refresh, which hands it back to them. The coroutines carry a
 * QPointer to the body, because the sheet can be closed while one is suspended.
 */
#include "app/screens/printing/print_labels_sheet.h"

#include <cmath>
#include <map>

#include <QCoroSignal>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/printing/label_sections.h"
#include "app/services/app_log.h"
#include "app/services/printing/labels/label_print_service.h"
#include "app/services/printing/printer_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_page_loader.h"

namespace {

// Copies filled from stock stop where the copies buttons stop.
constexpr int kMaxCopiesFromStock = 999;

} // namespace

// Only the loader exists after construction. The section pointers stay null until build runs, and
// refresh relies on that to know there is nothing to fill yet.
PrintLabelsBody::PrintLabelsBody(PrintLabelsInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(20);
    m_loader =
        new AppPageLoader(QStringLiteral("Cargando"),
                          QStringLiteral("Preparamos la información para ti..."), false, this);
    m_column->addWidget(m_loader);
}

void PrintLabelsBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loadStarted)
        return;
    // Set before the load starts, because a widget gets a show event each time it reappears, for
    // example when the overlay is hidden for the printer settings and shown again.
    m_loadStarted = true;
    // The guard is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda. The returned task is dropped and
    // the coroutine runs on by itself, so exceptions have to be caught and logged in here.
    [](QPointer<PrintLabelsBody> self) -> QCoro::Task<void> {
        try {
            if (!self)
                co_return;
            QCoro::Task<void> loading = self->_load();
            co_await loading;
        } catch (...) {
            AppLog::noAtrapadoActual();
        }
    }(this);
}

QCoro::Task<void> PrintLabelsBody::_load()
{
    QPointer<PrintLabelsBody> self(this);
    QCoro::Task<LabelSettings> reading = LabelSettings::load(*m_inputs.preferences);
    const LabelSettings settings = co_await reading;
    const bool configured =
        PrinterService::getSavedConnection(*m_inputs.preferences, PrinterProfile::label)
            .has_value();
    if (!self)
        co_return;
    m_settings = settings;
    m_printerConfigured = configured;
    // There are no earlier labels whose copies could be kept, hence false. The labels must exist
    // before refresh passes them to the copies and preview sections.
    rebuildLabels(settings.priceListIds, false);
    build();
    refresh();
}

void PrintLabelsBody::build()
{
    // m_kindSize doubles as the mark that the sections are built, so a second call adds nothing to
    // the column.
    if (m_kindSize)
        return;
    m_loader->hide();

    m_notice = new QWidget(this);
    auto *notice = new QVBoxLayout(m_notice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(8);
    auto *text = new KitLabel(QStringLiteral("Aún no hay impresora de etiquetas configurada."),
                              &AppTextTheme::bodySmall, &AppColors::mutedForeground, m_notice);
    text->setWordWrap(true);
    notice->addWidget(text);
    m_configure = kitButton(QStringLiteral("Configurar impresora de etiquetas"),
                            KitButtonVariant::outlined, m_notice);
    connect(m_configure, &QPushButton::clicked, this, [this] {
        [](QPointer<PrintLabelsBody> self) -> QCoro::Task<void> {
            try {
                if (!self)
                    co_return;
                QCoro::Task<void> configuring = self->_configurePrinter();
                co_await configuring;
            } catch (...) {
                AppLog::noAtrapadoActual();
            }
        }(this);
    });
    notice->addWidget(m_configure, 0, Qt::AlignLeft);
    m_column->addWidget(m_notice);

    // Both settings sections share this callback. Each hands back a whole LabelSettings, which
    // replaces the held one instead of being merged into it.
    const auto update = [this](const LabelSettings &settings) { _update(settings); };
    m_kindSize = new LabelKindSizeSection(update, this);
    m_column->addWidget(m_kindSize);

    // One matching product is enough to offer a switch for the whole sheet: with three products of
    // which one has trackExpiry set, anyLots is true and the lot switch is offered.
    bool anyVariant = false;
    bool anyLots = false;
    for (const Product &product : m_inputs.products) {
        anyVariant = anyVariant || !product.variante().empty();
        anyLots = anyLots || product.trackLots || product.trackExpiry;
    }
    m_content =
        new LabelContentSection(update, m_inputs.activePriceLists, anyVariant, anyLots, this);
    m_column->addWidget(m_content);

    m_copies = new LabelCopiesSection([this](int index, int copies) { _setCopies(index, copies); },
                                      [this] { _fillFromStock(); },
                                      [this](int index) { showPreview(index); }, this);
    m_column->addWidget(m_copies);

    m_preview = new LabelPreview([this](int index) { showPreview(index); }, this);
    m_column->addWidget(m_preview);
}

// Pushes the whole state into the sections. It does nothing until both the settings and the
// sections exist, so the mutators may call it at any moment.
void PrintLabelsBody::refresh()
{
    if (!m_settings || !m_kindSize)
        return;
    // With three labels an index of 5 becomes 2 and -1 becomes 0. With no labels the inner max
    // keeps the upper bound at 0, since std::clamp needs a lower bound no greater than the upper
    // one. The size is cast to int first, because 0 - 1 would wrap around as unsigned.
    m_previewIndex =
        std::clamp(m_previewIndex, 0, std::max(0, static_cast<int>(m_labels.size()) - 1));
    m_notice->setVisible(!m_printerConfigured);
    m_kindSize->setSettings(*m_settings);
    m_content->setSettings(*m_settings);
    m_copies->setLabels(m_labels, m_previewIndex);
    m_preview->setInputs(m_labels, m_previewIndex, *m_settings);
}

void PrintLabelsBody::rebuildLabels(const QStringList &priceListIds, const bool keepCopies)
{
    std::vector<LabelData> labels = buildLabelData(m_inputs.branch, m_inputs.pricing, priceListIds,
                                                   m_inputs.presentations, m_inputs.products);
    if (keepCopies) {
        // Copies are carried over by position, so this relies on buildLabelData giving the same
        // order for the same products. The double bound covers a different number of labels; extra
        // ones keep the copies they were built with.
        for (std::size_t i = 0; i < labels.size() && i < m_labels.size(); ++i)
            labels[i].copies = m_labels[i].copies;
    }
    m_labels = std::move(labels);
}

void PrintLabelsBody::_update(const LabelSettings &settings)
{
    // Compared before m_settings is overwritten. Of the settings only the price lists feed
    // buildLabelData, so a change of kind or size leaves the labels as they are.
    const bool listsChanged = !m_settings || m_settings->priceListIds != settings.priceListIds;
    m_settings = settings;
    if (listsChanged)
        rebuildLabels(settings.priceListIds, true);
    refresh();
    // Saved without waiting; a failed write is not reported.
    [](Preferences *preferences, LabelSettings copy) -> QCoro::Task<void> {
        try {
            // The coroutine has its own copy of the settings, so the write can finish after the
            // sheet is closed. The preferences are held by plain pointer and must outlive it.
            QCoro::Task<void> saving = copy.save(*preferences);
            co_await saving;
        } catch (...) {
            AppLog::noAtrapadoActual();
        }
    }(m_inputs.preferences, settings);
}

// An index outside the labels is ignored. The label is replaced by the one withCopies returns, and
// refresh then updates the row.
void PrintLabelsBody::_setCopies(const int index, const int copies)
{
    if (index < 0 || index >= static_cast<int>(m_labels.size()))
        return;
    m_labels[std::size_t(index)] = m_labels[std::size_t(index)].withCopies(copies);
    refresh();
}

void PrintLabelsBody::_fillFromStock()
{
    for (LabelData &label : m_labels) {
        // Replaces the copies chosen by hand. A stock of 3.7 gives 3 copies, 0.5 gives 0, -2 gives
        // 0 and 2500 gives 999. The limit is applied while the value is still a double, so a huge
        // stock cannot overflow the int.
        const double whole = std::floor(label.stock);
        label = label.withCopies(
            label.stock > 0 ? static_cast<int>(std::min<double>(whole, kMaxCopiesFromStock)) : 0);
    }
    refresh();
}

void PrintLabelsBody::showPreview(const int index)
{
    // Stored unchecked, since refresh brings it into range.
    m_previewIndex = index;
    refresh();
}

QCoro::Task<void> PrintLabelsBody::_configurePrinter()
{
    QPointer<PrintLabelsBody> self(this);
    if (m_inputs.configurePrinter) {
        // A copy held in the coroutine's frame, so the callable stays alive if the body and its
        // m_inputs are destroyed while the settings are open.
        const std::function<QCoro::Task<void>()> open = m_inputs.configurePrinter;
        QCoro::Task<void> settings = open();
        co_await settings;
    }
    if (!self)
        co_return;
    // Read again because the user may have saved or removed a printer meanwhile; refresh shows or
    // hides the notice accordingly.
    m_printerConfigured =
        PrinterService::getSavedConnection(*m_inputs.preferences, PrinterProfile::label)
            .has_value();
    refresh();
}

// Every refusal returns false, which keeps the sheet open for a correction. Before the settings
// are loaded it refuses without a message.
QCoro::Task<bool> PrintLabelsBody::print()
{
    if (!m_settings)
        co_return false;
    // Also false when there are no labels at all, so an empty sheet gets the same warning.
    const bool anyCopies = std::any_of(m_labels.begin(), m_labels.end(),
                                       [](const LabelData &label) { return label.copies > 0; });
    if (!anyCopies) {
        showAppSnack(this, QStringLiteral("Elige al menos una copia."), AppSnackKind::warning);
        co_return false;
    }
    if (const std::optional<QString> problem =
            LabelPrintService::jobProblem(m_labels, *m_settings)) {
        showAppSnack(this, *problem, AppSnackKind::warning);
        co_return false;
    }
    QPointer<PrintLabelsBody> self(this);
    QCoro::Task<bool> printing =
        LabelPrintService::printLabels(*m_inputs.preferences, m_labels, *m_settings);
    const bool sent = co_await printing;
    // Only the message needs the body; the result is returned even if the sheet has gone.
    if (self)
        showAppSnack(self,
                     sent ? QStringLiteral("Etiquetas enviadas")
                          : QStringLiteral("No se pudo imprimir. Revisa la impresora de "
                                           "etiquetas."),
                     sent ? AppSnackKind::success : AppSnackKind::error);
    co_return sent;
}

namespace {

// Opens the label printer's settings over the page of `page` with the sheet out of the way,
// and completes once they are closed.
QCoro::Task<void> openLabelPrinterSettings(QPointer<QWidget> page, QPointer<AppOverlay> overlay)
{
    AppNavigator *navigator = page ? AppNavigator::of(page) : nullptr;
    QPointer<PageStack> stack = page ? PageStack::of(page) : nullptr;
    if (!navigator || !stack)
        co_return;
    // The depth before the push tells when the settings are closed. From depth 2 the push gives 3,
    // and the wait ends once the depth is back to 2; a further page at depth 4 does not end it.
    const int depth = stack->depth();
    navigator->push(page, QStringLiteral("/label-printer-settings"));
    // If the push opened no page, the sheet stays visible and there is nothing to wait for.
    if (!stack || stack->depth() <= depth)
        co_return;
    if (overlay)
        overlay->hide();
    // currentChanged also fires for other page changes, so the depth is tested again after each
    // signal.
    while (stack && stack->depth() > depth)
        co_await qCoro(stack.data(), &PageStack::currentChanged);
    if (overlay) {
        overlay->show();
        overlay->raise();
    }
}

} // namespace

QCoro::Task<void> showPrintLabelsSheet(QWidget *context, PrintLabelsInputs inputs)
{
    // Held in this coroutine's frame, which stays suspended at the end while the sheet is open.
    // Both lambdas refer to it: the builder sets it, and the primary button returns false while it
    // is null.
    QPointer<PrintLabelsBody> body;
    EntitySheetOptions options;
    options.primaryLabel = QStringLiteral("Imprimir");
    options.onPrimary = [&body]() -> QCoro::Task<bool> {
        if (!body)
            co_return false;
        QCoro::Task<bool> printing = body->print();
        const bool sent = co_await printing;
        co_return sent;
    };
    QPointer<QWidget> page(context);
    QCoro::Task<QVariant> sheet = showEntitySheet(
        context, QStringLiteral("Imprimir etiquetas"),
        [&body, inputs = std::move(inputs), page](AppOverlay &overlay) mutable -> QWidget * {
            // Filled in only when the caller gave no opener, and done here because the overlay to
            // hide does not exist before the sheet is being built.
            if (!inputs.configurePrinter) {
                QPointer<AppOverlay> host(&overlay);
                inputs.configurePrinter = [page, host]() {
                    return openLabelPrinterSettings(page, host);
                };
            }
            // The inputs are moved out of the lambda, so the builder has them for one run only.
            body = new PrintLabelsBody(std::move(inputs));
            return body;
        },
        options);
    co_await sheet;
}

QCoro::Task<void> showPrintLabelsSheet(QWidget *context, std::vector<Product> products)
{
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    PrintLabelsInputs inputs;
    // The providers' state at the moment of opening.
    std::map<QString, std::vector<ProductPresentation>> presentations;
    // Products without presentations are left out of the map; the lookup below answers with an
    // empty vector for them and for unknown uids.
    for (const Product &product : products) {
        std::vector<ProductPresentation> held = state->products().presentationsOf(product.uid);
        if (!held.empty())
            presentations[product.uid] = std::move(held);
    }
    inputs.presentations = [presentations](const QString &uid) {
        const auto found = presentations.find(uid);
        return found == presentations.end() ? std::vector<ProductPresentation>{} : found->second;
    };
    inputs.products = std::move(products);
    const EnterpriseProvider &enterprise = state->enterprise();
    // Pricing gets all the price lists, while the list to choose from gets just the active ones.
    inputs.pricing = {enterprise.taxes(), enterprise.priceLists(), enterprise.pricesIncludeTax()};
    for (const PriceList &list : state->enterprise().priceLists()) {
        if (list.isActive)
            inputs.activePriceLists.push_back(list);
    }
    inputs.branch = state->branches().currentBranch();
    inputs.preferences = state->services().preferences;
    QCoro::Task<void> sheet = showPrintLabelsSheet(context, std::move(inputs));
    co_await sheet;
}
