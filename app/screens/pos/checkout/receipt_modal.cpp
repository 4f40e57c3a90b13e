/*
 * Shows a sale's receipt in a bottom sheet and sends the same sale to the ticket printer or to a
 * PDF. The constructor builds a fixed header and footer around a scroll area, and buildPaper()
 * fills that area with a ReceiptPaper, again after each change of the branches. Printing and
 * sharing both turn the receipt and the branch's settings into ReceiptValues through
 * printValues(). Logo, printer and PDF work runs in coroutines that can outlast the sheet, so each
 * holds a QPointer to it and tests that after a wait before touching the widget again.
 */
#include "app/screens/pos/checkout/receipt_modal.h"

#include <exception>

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/screens/pos/checkout/receipt_paper.h"
#include "app/services/printing/pdf/pdf_generator.h"
#include "app/services/printing/pdf/shared_pdf.h"
#include "app/services/printing/printer_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/enter_action.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/common/share_documents.h"
#include "app/widgets/ui/sheet_handle.h"

using namespace Qt::StringLiterals;

namespace {

void receiptLog(const QString &line)
{
    qDebug().noquote() << line;
}

// A setting stored as an empty text counts as missing here and gives the fallback too.
QString receiptText(const TicketSettings &settings, const char *key, const QString &fallback)
{
    const QString value = settings.value(QLatin1String(key));
    return value.isEmpty() ? fallback : value;
}

QWidget *receiptDivider(QWidget *parent)
{
    auto *line = new KitSurface(KitSurface::Look{&AppColors::border, nullptr, 1.0, 0, false, false},
                                parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The receipt and options are taken by value because a coroutine's reference parameters could
// dangle once it is suspended. Without an application state above `context` it logs and ends, and
// no sheet is opened.
QCoro::Task<void> showReceiptModal(QWidget *context, SaleReceipt receipt,
                                   ReceiptModalOptions options)
{
    AppState *state = AppScope::of(context);
    if (!state) {
        receiptLog(u"[POS] Recibo: sin estado de la aplicación"_s);
        co_return;
    }
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::bottomSheet, 250);
    overlay->setBarrierLabel(u"Cerrar"_s);
    // The panel keeps a reference to the overlay and closes through its finish(), so the overlay
    // has to outlive the panel.
    overlay->setPanel(new ReceiptModal(*overlay, *state, std::move(receipt),
                                       AppThemeContext::isCompact(context), std::move(options)));
    QCoro::Task<QVariant> opened = overlay->open();
    co_await std::move(opened);
}

ReceiptModal::ReceiptModal(AppOverlay &overlay, AppState &state, SaleReceipt receipt,
                           const bool compact, ReceiptModalOptions options)
    : m_overlay(overlay), m_state(&state), m_receipt(std::move(receipt)), m_compact(compact),
      m_options(std::move(options))
{
    setObjectName(u"ReceiptModal"_s);
    // The panel spans the window; the sheet sits centred at the bottom, at most 500 wide.
    m_sheet = new KitSurface(KitSurface::Look{&AppColors::background, &AppColors::border, 1.0, 16,
                                              true, true},
                             this);
    auto *column = new QVBoxLayout(m_sheet);
    // One pixel in, so that no part covers the sheet's border.
    column->setContentsMargins(1, 1, 1, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(m_sheet));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 12, 8);
    header->addWidget(
        new KitLabel(u"Recibo de venta"_s, &AppTextTheme::titleLarge, nullptr, m_sheet), 1);
    // A compact sheet gets no close button, so closeButton() returns null there; "Completado" and
    // a press beside the sheet still close it.
    if (!m_compact) {
        m_close = kitIconButton(AppIconName::close, 20, u"Cerrar"_s, &AppColors::mutedForeground,
                                m_sheet);
        connect(m_close, &QToolButton::clicked, this, [this] { m_overlay.finish(); });
        header->addWidget(m_close);
    }
    column->addLayout(header);
    column->addWidget(receiptDivider(m_sheet));

    m_scroll = new QScrollArea(m_sheet);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_paperHolder = new QWidget;
    m_paperHolder->setAutoFillBackground(false);
    auto *holder = new QVBoxLayout(m_paperHolder);
    holder->setContentsMargins(16, 16, 16, 16);
    m_scroll->setWidget(m_paperHolder);
    // QScrollArea::setWidget() switches the widget's background filling on, so it has to be
    // switched off again after that call.
    m_paperHolder->setAutoFillBackground(false);
    // The scroll area alone stretches, so a long receipt scrolls while the header and the buttons
    // keep their place.
    column->addWidget(m_scroll, 1);

    column->addWidget(receiptDivider(m_sheet));
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(16, 12, 16, 16);
    footer->setSpacing(8);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_share = kitButton(u"Compartir"_s, KitButtonVariant::outlined, m_sheet);
    m_share->setIcon(MaterialIcons::icon(u"share"_s, &AppColors::foreground));
    m_print = kitButton(u"Imprimir"_s, KitButtonVariant::outlined, m_sheet);
    m_print->setIcon(AppIcons::icon(AppIconName::printer));
    actions->addWidget(m_share, 1);
    actions->addWidget(m_print, 1);
    footer->addLayout(actions);
    m_done = kitButton(u"Completado"_s, KitButtonVariant::filled, m_sheet);
    m_done->setIcon(AppIcons::icon(AppIconName::check, &AppColors::primaryForeground));
    m_done->setMinimumHeight(48);
    footer->addWidget(m_done);
    column->addLayout(footer);

    // The coroutine starts at the call and runs on after its task handle is dropped here, so
    // nobody awaits its result; it catches standard exceptions and reports them itself.
    connect(m_share, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> sharing = _shareReceipt();
        Q_UNUSED(sharing)
    });
    connect(m_print, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> printing = _printReceipt();
        Q_UNUSED(printing)
    });
    connect(m_done, &QPushButton::clicked, this, [this] { m_overlay.finish(); });
    // Enter presses "Completado" when a person pressed it; a scanner's burst (the next
    // customer's first product) does not. The sheet holds the keyboard so Enter reaches it.
    m_sheet->setFocusPolicy(Qt::StrongFocus);
    m_sheet->setFocus(Qt::OtherFocusReason);
    new EnterAction(this, [this] { return m_done; });
    // A change of the branches can mean another current branch or other receipt settings, and both
    // alter the paper. With `this` as context the connection ends with the sheet.
    connect(&state.branches(), &BranchProvider::changed, this, [this] { buildPaper(); });
    buildPaper();
}

QWidget *ReceiptModal::sheet() const
{
    return m_sheet;
}

// ReceiptPaper works out its lines and width in its constructor, so new settings need a new paper
// rather than an update. Without a current branch the settings are empty and the paper falls back
// to its defaults.
void ReceiptModal::buildPaper()
{
    if (!m_state)
        return;
    const BranchProvider &branches = m_state->branches();
    const TicketSettings settings = branches.currentBranch()
                                        ? branches.getTicketSettingsForBranch(
                                              branches.currentBranch()->uid)
                                        : TicketSettings();
    delete m_paper;
    m_paper = new ReceiptPaper(m_receipt, settings, m_paperHolder);
    m_paperHolder->layout()->addWidget(m_paper);
    m_paper->show();
    static_cast<QVBoxLayout *>(m_paperHolder->layout())->setAlignment(m_paper, Qt::AlignHCenter);
    // The paper is shown at once without its logo, which loadLogo() adds when the bytes arrive.
    if (const QString logo = settings.value(u"logoPath"_s); !logo.isEmpty()) {
        QCoro::Task<void> loading = loadLogo(logo);
        Q_UNUSED(loading)
    }
    updateGeometry();
}

// The path is a copy, since the caller's string is gone by the time a suspended load resumes.
QCoro::Task<void> ReceiptModal::loadLogo(QString path)
{
    const QPointer<ReceiptModal> self(this);
    try {
        QCoro::Task<std::optional<QByteArray>> loading = PDFGenerator::_loadLogoBytes(path);
        const std::optional<QByteArray> bytes = co_await loading;
        // `self` must be tested first: m_paper is a member and may not be read once the sheet is
        // destroyed. Without bytes the paper simply stays without a logo.
        if (!self || !bytes || !m_paper)
            co_return;
        // Bytes that are not a readable image give a null QImage, which is left out in the same
        // way.
        const QImage image = QImage::fromData(*bytes);
        if (!image.isNull())
            m_paper->setLogo(image);
        updateGeometry();
    } catch (const std::exception &e) {
        // Logs only and touches no member, so this needs no check that the sheet still exists.
        receiptLog(u"[POS] Logo del recibo: "_s + QString::fromUtf8(e.what()));
    }
}

// Asks for the height of the fixed parts plus the whole paper, capped at 88% of the parent's
// height; beyond that the paper scrolls. With a parent 800 high the cap is 704, so 150 of fixed
// parts and 600 of paper give 704, not 750. A sheet that is itself a window counts with 800.
QSize ReceiptModal::sizeHint() const
{
    const QWidget *window = this->window() == this ? nullptr : parentWidget();
    const int windowHeight = window ? window->height() : 800;
    // The scroll area's own hint is taken out because it does not follow the paper's real height,
    // which is added below.
    const int chrome = m_sheet->layout()->totalSizeHint().height() -
                       m_scroll->sizeHint().height();
    // The 32 are the holder's margins, 16 above and 16 below the paper.
    const int paper = (m_paper ? m_paper->sizeHint().height() : 0) + 32;
    return QSize(kMaxWidth, std::min(chrome + paper, int(windowHeight * 0.88)));
}

void ReceiptModal::resizeEvent(QResizeEvent *)
{
    // A panel 1200 wide puts a sheet of 500 at x = 350; one 400 wide is filled from edge to edge.
    const int width = std::min(kMaxWidth, this->width());
    m_sheet->setGeometry((this->width() - width) / 2, 0, width, height());
}

void ReceiptModal::mousePressEvent(QMouseEvent *event)
{
    // Beside the sheet is the barrier.
    if (!m_sheet->geometry().contains(event->position().toPoint())) {
        m_overlay.finish();
        return;
    }
    // A press on the sheet itself does not close it and is left for the parent to handle.
    event->ignore();
}

// Static and without any widget, so the printer and the PDF get the same values from the same
// input. With no branch, a missing name or address stays empty.
ReceiptValues ReceiptModal::printValues(const SaleReceipt &receipt, const TicketSettings &settings,
                                        const std::optional<Branch> &branch)
{
    ReceiptValues values;
    values.address = receiptText(settings, "address", branch ? branch->address : QString());
    values.businessName = receiptText(settings, "businessName", branch ? branch->name : QString());
    values.phone = settings.value(u"phone"_s);
    values.rfc = settings.value(u"rfc"_s);
    values.slogan = settings.value(u"slogan"_s);
    values.farewell = receiptText(settings, "farewell", BranchProvider::kDefaultFarewell);
    values.amountReceived = receipt.amountReceived;
    values.change = receipt.change;
    values.discount = receipt.discount;
    values.subtotal = receipt.subtotal;
    values.tax = receipt.tax;
    values.total = receipt.total;
    values.items = receipt.items;
    values.logoPath = settings.value(u"logoPath"_s);
    // Just two widths come out: a setting of 72 becomes 80 and one of 48 becomes 58. ReceiptPaper
    // splits at the same 58 for its width on screen.
    values.paperWidth = receiptPaperWidth(settings) > 58 ? 80 : 58;
    values.paymentMethod = receipt.paymentLabel;
    values.date = receipt.date;
    values.folio = receipt.folio;
    values.showAddress = _isTicketOptionEnabled(settings, u"showAddress"_s);
    values.showPaymentDetails = _isTicketOptionEnabled(settings, u"showPaymentDetails"_s);
    values.showPhone = _isTicketOptionEnabled(settings, u"showPhone"_s);
    values.showRfc = _isTicketOptionEnabled(settings, u"showRfc"_s);
    values.showTax = _isTicketOptionEnabled(settings, u"showTax"_s);
    // A receipt that carries no tax breakdown gets one worked out from its items.
    values.taxBreakdown = receipt.taxBreakdown.empty()
                              ? PrinterService::_resolveTaxBreakdown(receipt.items)
                              : receipt.taxBreakdown;
    values.customerName = receipt.customerName.value_or(QString()).trimmed();
    return values;
}

// Asks for a branch first, then waits for the connection check, and builds the values only after
// it, so they follow the branch and settings current at that moment. Each failure ends in a snack
// as long as the sheet is there to show it.
QCoro::Task<void> ReceiptModal::_printReceipt()
{
    const QPointer<ReceiptModal> self(this);
    const QPointer<AppState> state = m_state;
    try {
        if (!state || !state->branches().currentBranch()) {
            showAppSnack(this, u"No se pudo obtener información de la sucursal"_s,
                         AppSnackKind::error);
            co_return;
        }
        const Preferences &preferences = *state->services().preferences;
        QCoro::Task<bool> checking = PrinterService::isConnected(preferences);
        const bool connected = co_await checking;
        if (!connected) {
            if (self)
                showAppSnack(this, u"No hay impresora conectada"_s, AppSnackKind::error);
            co_return;
        }
        // The sheet, the state or the current branch may have gone during the wait, so what was
        // tested above is tested again.
        if (!self || !state || !state->branches().currentBranch())
            co_return;
        const Branch branch = *state->branches().currentBranch();
        const ReceiptValues values = printValues(
            m_receipt, state->branches().getTicketSettingsForBranch(branch.uid), branch);
        QCoro::Task<bool> printing = PrinterService::printReceipt(preferences, values);
        const bool printed = co_await printing;
        // Closing the sheet does not recall the print job; only its message is dropped.
        if (!self)
            co_return;
        if (printed)
            showAppSnack(this, u"Recibo enviado a impresión"_s, AppSnackKind::success);
        else
            showAppSnack(this, u"Error al imprimir recibo"_s, AppSnackKind::error);
    } catch (const std::exception &e) {
        if (self)
            showAppSnack(this, u"Error al imprimir: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
    }
}

QCoro::Task<void> ReceiptModal::_shareReceipt()
{
    const QPointer<ReceiptModal> self(this);
    try {
        if (!m_state || !m_state->branches().currentBranch()) {
            showAppSnack(this, u"No se pudo obtener información de la sucursal"_s,
                         AppSnackKind::error);
            co_return;
        }
        const Branch branch = *m_state->branches().currentBranch();
        const ReceiptValues values = printValues(
            m_receipt, m_state->branches().getTicketSettingsForBranch(branch.uid), branch);
        // Folio and options are copied before the wait because the members go with the sheet,
        // while the file is still written after it.
        const QString folio = m_receipt.folio;
        const ReceiptModalOptions options = m_options;
        QCoro::Task<QByteArray> building = PDFGenerator::generateReceipt(values);
        const QByteArray bytes = co_await building;
        const QString path = SharedPdf::write(u"recibo_"_s, folio, bytes, options.shareFolder);
        // If the sheet was closed meanwhile, the PDF stays on disk but is not opened.
        if (!self)
            co_return;
        // When the opener reports failure, the message is built from the path of the file already
        // written.
        if (!options.opener(SharedPdf::receiptDocument(path, folio)))
            showAppSnack(this, sharedDocumentNotOpenedText(path), AppSnackKind::warning);
    } catch (const std::exception &e) {
        if (self)
            showAppSnack(this, u"Error al compartir: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
    }
}
