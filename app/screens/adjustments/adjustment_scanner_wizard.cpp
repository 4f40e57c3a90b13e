/*
 * Walks the user through three pages: pick a sheet, wait for the server's reading, check the
 * lines. m_paso holds the current page, so code changes the state first and then calls refresh()
 * to bring the widgets into line. A picked path goes from pick() to _leer(), which fills
 * m_renglones and builds one card per line; the cards write edits back by line index.
 * _pasarAlAjuste() copies the lines into a new form that takes this page's place. The coroutines
 * recheck a QPointer and m_leaving before touching members after a wait, since the page may have
 * gone meanwhile.
 */
#include "app/screens/adjustments/adjustment_scanner_wizard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/services/ai_product_service.h"
#include "app/services/api_exception.h"
#include "app/services/app_log.h"
#include "app/theme/app_theme.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/ia/ia_pickers.h"
#include "app/widgets/products/quick_product_sheet.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/quantity_input.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

namespace {

// The thin bar under the title: how far along the three steps the reader is.
class StepProgress final : public QProgressBar
{
public:
    StepProgress()
    {
        // The wizard sets m_paso + 1, so the bar is one third full on the first page and full on
        // verification.
        setRange(0, 3);
        setTextVisible(false);
        setFixedHeight(4);
    }

protected:
    // The base class is not called, so nothing of the style's own bar is drawn. Colours are looked
    // up at each paint and follow the theme in force then.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppColors &k = AppThemeContext::colors(this);
        painter.fillRect(rect(), k.muted);
        // Multiplies before dividing because this is integer arithmetic: at width 300 and value 1
        // of 3 it gives 100, while 1 / 3 first would give 0. The test on maximum() keeps a zero
        // range from dividing by zero.
        const int filled = maximum() > 0 ? width() * value() / maximum() : 0;
        painter.fillRect(QRect(0, 0, filled, height()), k.primary);
    }
};

// The sentence a failed reading leaves on the capture step.
QString readingFailureText(const std::exception &failure)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&failure))
        return api->mensaje();
    if (dynamic_cast<const JsonTypeError *>(&failure))
        return u"La respuesta del servidor no se pudo leer. Intenta de nuevo."_s;
    // The technical text goes to the log only; the user gets the general sentence below. An
    // ApiException, in contrast, has its own message shown as it is.
    qDebug().noquote() << u"[Ajustes] Lectura fallida: "_s + QString::fromUtf8(failure.what());
    return u"No se pudo leer el archivo. Intenta con otro."_s;
}

} // namespace

// The pages are built once, here. Later readings replace only the content inside the verification
// page.
AdjustmentScannerWizard::AdjustmentScannerWizard(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"AdjustmentScannerWizard"_s);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new StepProgress;
    column->addWidget(m_progress);
    // Pages must be added in the order of the Step enum, because refresh() uses m_paso directly as
    // the index in this stack.
    m_steps = new QStackedWidget;
    column->addWidget(m_steps, 1);

    IaCaptureInputs capture;
    capture.title = u"Paso 1: sube la hoja"_s;
    capture.help = u"Hoja de conteo, reporte de mermas o lo que tengas: foto, PDF, Excel, Word, "
                   u"CSV o texto."_s;
    capture.icon = AppIconName::checklist;
    // The returned task is dropped in these callbacks. A QCoro task starts at once and runs on
    // without its handle, so nothing here waits for it or stops it.
    capture.onCamera = [this] { _elegirFoto(true); };
    capture.onGallery = [this] { _elegirFoto(false); };
    capture.onFile = [this] { _elegirArchivo(); };
    m_capture = new IaCaptureStep(capture);
    m_steps->addWidget(m_capture);

    auto *reading = new QWidget;
    auto *readingColumn = new QVBoxLayout(reading);
    readingColumn->addStretch(1);
    readingColumn->addWidget(new AppSpinner(44, 4), 0, Qt::AlignHCenter);
    readingColumn->addSpacing(16);
    readingColumn->addWidget(new KitLabel(u"Leyendo con IA…"_s, &AppTextTheme::titleMedium), 0,
                             Qt::AlignHCenter);
    readingColumn->addStretch(1);
    m_steps->addWidget(reading);

    // Stays an empty container until a reading succeeds; rebuildVerification() then puts either
    // the lines or an empty state in its column.
    m_verification = new QWidget;
    m_verificationColumn = new QVBoxLayout(m_verification);
    m_verificationColumn->setContentsMargins(0, 0, 0, 0);
    m_steps->addWidget(m_verification);

    // The scaffold shows its footer whenever it lays out: the bar inside it is what hides.
    auto *footer = new QWidget;
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    m_bottomBar = new QWidget;
    m_bottomBar->setObjectName(u"AdjustmentReaderBottomBar"_s);
    footerColumn->addWidget(m_bottomBar);
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(16, 12, 16, 16);
    bar->setSpacing(12);
    m_back = kitButton(u"Atrás"_s, KitButtonVariant::outlined);
    m_pass = kitButton(u"Pasar al ajuste"_s, KitButtonVariant::filled);
    bar->addWidget(m_back, 1);
    bar->addWidget(m_pass, 2);
    connect(m_back, &QPushButton::clicked, this, &AdjustmentScannerWizard::_atras);
    connect(m_pass, &QPushButton::clicked, this, [this] { _pasarAlAjuste(); });

    AppScaffold::Inputs inputs;
    inputs.title = u"Importar ajuste con IA"_s;
    inputs.body = body;
    inputs.footer = footer;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // Needs every widget above to exist. With no lines yet, it hides the bottom bar and leaves the
    // pass button disabled.
    refresh();
}

AdjustmentScannerWizard::~AdjustmentScannerWizard() = default;

// Returns null when context is not inside a page stack, and checks this before creating the wizard
// so that none is left without an owner. The wizard is pushed with the opener's route settings,
// which _pasarAlAjuste() later hands on to the form.
AdjustmentScannerWizard *AdjustmentScannerWizard::open(QWidget *context, AppState &state)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *wizard = new AdjustmentScannerWizard(state);
    stack->push(wizard, PageStack::settingsOf(context));
    return wizard;
}

// Copies the whole state to the widgets and changes none of it, so it can be called after any
// change. It does not rebuild the cards: that is rebuildVerification()'s work and has to come
// first.
void AdjustmentScannerWizard::refresh()
{
    m_progress->setValue(m_paso + 1);
    m_steps->setCurrentIndex(m_paso);
    // The file and the error go together: m_archivo is kept when a reading fails, so the capture
    // page is given both the file and the sentence about it.
    m_capture->setState(m_archivo, m_error);
    m_bottomBar->setVisible(m_paso == stepVerification);
    refreshCounts();
}

// The light part of refresh(), also called alone after an edit so that the card being typed in is
// left untouched. One usable line is enough to enable the button; the header tells how many are
// not usable.
void AdjustmentScannerWizard::refreshCounts()
{
    bool any = false;
    for (const RenglonAjusteImportado &line : m_renglones)
        any = any || line.usable();
    m_pass->setEnabled(any);
    // The header is null before the first reading and after one that found no lines.
    if (m_header)
        m_header->setText(verificationHeader(m_motivo, unusableCount(m_renglones)));
}

QCoro::Task<void> AdjustmentScannerWizard::_elegirFoto(const bool camera)
{
    QCoro::Task<void> picking =
        pick(camera ? IaSource::camera : IaSource::gallery, u"Error al capturar imagen: "_s);
    co_await std::move(picking);
}

QCoro::Task<void> AdjustmentScannerWizard::_elegirArchivo()
{
    QCoro::Task<void> picking = pick(IaSource::file, u"No se pudo abrir el archivo: "_s);
    co_await std::move(picking);
}

// The prefix is taken by value because a coroutine's reference parameter could dangle once the
// caller has gone on. Both the photo and the file buttons end up here.
QCoro::Task<void> AdjustmentScannerWizard::pick(const IaSource source, const QString failurePrefix)
{
    QPointer<AdjustmentScannerWizard> self(this);
    QCoro::Task<IaPicked> picking = iaPick(this, source);
    const IaPicked picked = co_await std::move(picking);
    // The pointer is tested first, since the other two conditions read members. A picker that
    // returns while another file is being read is ignored, so two readings never overlap through
    // this path.
    if (!self || m_leaving || m_paso == stepReading)
        co_return;
    if (picked.failure) {
        m_error = failurePrefix + *picked.failure;
        refresh();
        co_return;
    }
    // No path and no failure means nothing was chosen: the page and any earlier error stay as they
    // are.
    if (!picked.path || picked.path->isEmpty())
        co_return;
    m_photo.keep(picked);
    QCoro::Task<void> reading = _leer(*picked.path);
    co_await std::move(reading);
}

// Shows the reading page, sends the file and ends in one of two places: verification with new
// lines, or capture with an error. The lines of an earlier reading are replaced only on success.
QCoro::Task<void> AdjustmentScannerWizard::_leer(const QString file)
{
    QPointer<AdjustmentScannerWizard> self(this);
    m_archivo = file;
    m_error.reset();
    m_paso = stepReading;
    refresh();
    // Every failure, not only the server's, brings the capture back with a sentence.
    std::optional<QString> failure;
    // The handlers touch only locals, because the exception may arrive after the wizard was
    // destroyed. The text is carried out in failure and applied below, behind the pointer check.
    try {
        // A missing service is thrown as an ApiException so that it takes the same way back to the
        // capture page as a failure from the server.
        ApiService *api = m_state.services().api;
        if (!api)
            throw ApiException(u"Sin conexión a internet"_s, TipoError::sinConexion);
        QCoro::Task<Json> request = AiProductService::leerAjuste(*api, file);
        const Json ajuste = co_await std::move(request);
        if (!self || m_leaving)
            co_return;
        AdjustmentPrefill read = readAdjustmentAnswer(ajuste);
        m_motivo = std::move(read.motivo);
        m_renglones = std::move(read.renglones);
        m_paso = stepVerification;
        // Comes after m_renglones is set, as the cards are built from it, and before refresh(),
        // which writes the text of the header created here.
        rebuildVerification();
        refresh();
        co_return;
    } catch (const std::exception &e) {
        failure = readingFailureText(e);
    } catch (...) {
        // What lands here is not a std::exception and has no what() to show, so the sentence is
        // fixed.
        AppLog::noAtrapadoActual();
        failure = u"No se pudo leer el archivo. Intenta con otro."_s;
    }
    if (!self || m_leaving)
        co_return;
    m_error = failure;
    m_paso = stepCapture;
    refresh();
}

// Only the page changes. The file and the lines stay in memory until another reading replaces
// them.
void AdjustmentScannerWizard::_atras()
{
    m_paso = stepCapture;
    refresh();
}

// Null for an index out of range and also for a card already deleted, since m_cards holds
// QPointers.
QWidget *AdjustmentScannerWizard::lineCard(const int index) const
{
    return index >= 0 && index < int(m_cards.size()) ? m_cards[std::size_t(index)].data() : nullptr;
}

// Throws away the former content and builds it again from m_renglones. Edits survive such a
// rebuild because the cards write them into the lines and keep no state of their own that matters.
void AdjustmentScannerWizard::rebuildVerification()
{
    if (m_verificationBody) {
        // deleteLater() waits for the event loop, so the old body is hidden now; otherwise it
        // would share the column with the new one until then.
        m_verificationBody->hide();
        m_verificationBody->deleteLater();
    }
    // These point into the body just discarded. They are cleared before the early return for no
    // lines, so that refreshCounts() and replaceLineCard() find nothing to act on in that case.
    m_cards.clear();
    m_header = nullptr;
    m_linesColumn = nullptr;
    if (m_renglones.empty()) {
        m_verificationBody =
            new EmptyStateWidget(AppIconName::checklist, u"No encontramos renglones"_s,
                                 u"Intenta con otro archivo o captura el ajuste a mano."_s);
        m_verificationColumn->addWidget(m_verificationBody);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    auto *centre = new QHBoxLayout(inner);
    const int gutter = AppScaffold::gutter(this);
    centre->setContentsMargins(gutter, 16, gutter, 16);
    auto *content = new QWidget;
    content->setMaximumWidth(720);
    m_linesColumn = new QVBoxLayout(content);
    m_linesColumn->setContentsMargins(0, 0, 0, 0);
    m_linesColumn->setSpacing(12);
    m_linesColumn->addWidget(new KitLabel(u"Paso 2: verificación"_s, &AppTextTheme::titleLarge));
    m_header = new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    m_header->setWordWrap(true);
    m_linesColumn->addWidget(m_header);
    // Cards are added in line order, so m_cards[i] belongs to m_renglones[i]; the setters and
    // lineCard() depend on this pairing.
    for (std::size_t i = 0; i < m_renglones.size(); ++i) {
        QWidget *card = buildLineCard(int(i));
        m_cards.emplace_back(card);
        m_linesColumn->addWidget(card);
    }
    m_linesColumn->addStretch(1);
    centre->addStretch(1);
    // The large stretch gives the content nearly all the width until its limit of 720; beyond that
    // the side stretches share the rest. In 968 pixels, about 124 remain on each side.
    centre->addWidget(content, 1000, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(inner);
    m_verificationBody = scroll;
    m_verificationColumn->addWidget(scroll);
}

// Builds a card from the line's present values; index must be valid. The callbacks capture the
// index and not the reference, which would dangle when a new reading replaces the vector.
QWidget *AdjustmentScannerWizard::buildLineCard(const int index)
{
    const RenglonAjusteImportado &line = m_renglones[std::size_t(index)];
    const bool mapped = line.productoUid.has_value();
    KitSurface::Look look;
    if (!mapped)
        look.border = &AppColors::destructive;
    auto *card = new KitSurface(look, nullptr);
    card->setObjectName(u"AdjustmentReaderLine"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *from = new KitLabel(u"Del archivo: "_s + line.texto, &AppTextTheme::bodySmall,
                              &AppColors::mutedForeground);
    from->setWordWrap(true);
    top->addWidget(from, 1);
    if (!mapped) {
        QPushButton *add = kitButton(u"Agregar como nuevo"_s, KitButtonVariant::text);
        add->setIcon(AppIcons::icon(AppIconName::add));
        connect(add, &QPushButton::clicked, this, [this, index] { _agregarComoNuevo(index); });
        top->addWidget(add);
    }
    column->addLayout(top);

    // The article, chosen by searching among the products that are not services.
    AdjustmentProductChooser::Options options;
    options.label = mapped ? u"Artículo"_s : u"Artículo (sin coincidencia)"_s;
    options.placeholder = u"Elegir artículo"_s;
    options.offers = [](const Product &product) {
        return product.kind->productType != u"servicio"_s;
    };
    // When the chooser reports no uid, setLineProduct() unmaps the line and the card is rebuilt
    // with its warning border and add button.
    options.clearable = true;
    auto *article = new AdjustmentProductChooser(
        m_state, std::move(options), line.productoUid,
        [this, index](const std::optional<QString> &uid) { setLineProduct(index, uid); });
    column->addWidget(article);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // The option values are the bool itself, true for an exit, so the choice goes straight into
    // esSalida.
    auto *kind = new AppSelect(
        u"Tipo"_s, line.esSalida, {{false, u"Entrada (+)"_s}, {true, u"Salida (-)"_s}},
        [this, index](const QVariant &value) { setLineExit(index, value.toBool()); });
    row->addWidget(kind, 1);
    auto *quantity = new QLineEdit(formatQuantity(line.cantidad));
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *quantityField = new AppField(u"Cantidad"_s, quantity);
    // textEdited fires for the user's typing and not for setText(). The quantity is stored even
    // when the field shows an error: a typed 2.5 of a product counted in pieces stays 2.5 in the
    // line, with the message under it.
    connect(quantity, &QLineEdit::textEdited, this,
            [this, index, quantityField](const QString &text) {
                setLineQuantity(index, text);
                // A fraction of a product counted in pieces is told at once.
                const std::optional<QString> &uid = m_renglones[std::size_t(index)].productoUid;
                // Text that does not parse clears the message, while setLineQuantity() has stored
                // 0 for it.
                const std::optional<double> typed = parseQuantity(text, false);
                const bool whole = uid && takesWholeQuantities(m_state.products(), *uid);
                quantityField->setError(typed && !fitsUnit(*typed, whole) ? wholeQuantityMessage()
                                                                          : QString());
            });
    row->addWidget(quantityField, 1);
    column->addLayout(row);
    return card;
}

// Swaps one card in place, so the other cards and the scroll area are left alone. Does nothing
// when the line has no card.
void AdjustmentScannerWizard::replaceLineCard(const int index)
{
    QWidget *old = lineCard(index);
    if (!old || !m_linesColumn)
        return;
    QWidget *card = buildLineCard(index);
    m_linesColumn->replaceWidget(old, card);
    // The call may come from a signal of a widget inside the old card, so the card must outlive
    // it: it is hidden now and deleted later.
    old->hide();
    old->deleteLater();
    m_cards[std::size_t(index)] = card;
}

void AdjustmentScannerWizard::setLineProduct(const int index, const std::optional<QString> &uid)
{
    if (index < 0 || index >= int(m_renglones.size()))
        return;
    // Read before the assignment, to tell whether the line gains or loses its product. Changing
    // one product for another keeps the same card.
    const bool wasMapped = m_renglones[std::size_t(index)].productoUid.has_value();
    m_renglones[std::size_t(index)].productoUid = uid;
    // The card's border, label and add button follow whether the line is mapped.
    if (wasMapped != uid.has_value())
        replaceLineCard(index);
    refreshCounts();
}

// Stores the direction only; unlike the other two setters it leaves the counts and the button as
// they are.
void AdjustmentScannerWizard::setLineExit(const int index, const bool exit)
{
    if (index < 0 || index >= int(m_renglones.size()))
        return;
    m_renglones[std::size_t(index)].esSalida = exit;
}

void AdjustmentScannerWizard::setLineQuantity(const int index, const QString &text)
{
    if (index < 0 || index >= int(m_renglones.size()))
        return;
    // Unreadable text becomes 0 and does not leave the last good number in place, so the line
    // never holds a quantity the field no longer shows.
    m_renglones[std::size_t(index)].cantidad = parseQuantity(text, false).value_or(0);
    refreshCounts();
}

QCoro::Task<void> AdjustmentScannerWizard::_agregarComoNuevo(const int index)
{
    if (index < 0 || index >= int(m_renglones.size()))
        co_return;
    QPointer<AdjustmentScannerWizard> self(this);
    QCoro::Task<std::optional<QString>> sheet =
        showQuickProductSheet(this, m_renglones[std::size_t(index)].texto, 0);
    const std::optional<QString> uid = co_await std::move(sheet);
    // The index is checked again because another reading, with fewer lines, may have replaced the
    // list while the sheet was open. No uid means no product was created, and the line stays as it
    // was.
    if (!self || m_leaving || !uid || index >= int(m_renglones.size()))
        co_return;
    // This rebuilds the card only when the line had no product. The replacement below also covers
    // a line that was given one while the sheet was open.
    setLineProduct(index, uid);
    // The card shows the new product's name.
    replaceLineCard(index);
}

// Returns the new form, or null when no line is usable, there is no page stack or the wizard is
// already leaving. The lines are tested here again, so the result does not depend on the button's
// state.
AdjustmentFormPage *AdjustmentScannerWizard::_pasarAlAjuste()
{
    bool any = false;
    for (const RenglonAjusteImportado &line : m_renglones)
        any = any || line.usable();
    PageStack *stack = PageStack::of(this);
    if (!any || !stack || m_leaving)
        return nullptr;
    // Stops a second click from making a second form, and tells coroutines still waiting to end
    // without touching the page.
    m_leaving = true;
    // Read while the wizard is still on the stack, since the pop below takes it off.
    const RouteSettings settings = PageStack::settingsOf(this);
    // All the lines are copied, the unusable ones too; the form receives the list as the user left
    // it.
    AdjustmentPrefill prefill{m_motivo, m_renglones};
    auto *form = new AdjustmentFormPage(m_state, std::move(prefill));
    // The reader goes: leaving the form returns to the list.
    if (stack->currentPage() == this)
        stack->pop();
    // After the pop only locals are used, as the wizard may no longer be there.
    stack->push(form, settings);
    return form;
}
