/*
 * Shows a full-screen sheet that takes codes from the camera, a USB scanner or the keyboard and
 * puts the matching product in the cart. All of them meet in _handleScan(), which drops repeats,
 * looks the code up, asks for a quantity when the presentation is sold in bulk and prices the
 * product. Outcomes are stored in members, and refresh() turns these into visible rows and lays
 * the sheet out again. m_processing lets one scan through at a time, and a guarded pointer tells a
 * resumed coroutine whether the sheet still exists.
 */
#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>

#include "app/barcode_detector/views/barcode_scanner_widget.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/barcode_scanner/barcode_scanner_surface.h"
#include "app/widgets/pos/barcode_scanner/scan_code_lookup.h"
#include "platform/core/clock.h"

namespace {

const QColor kScanBar(0, 0, 0, 153);
const QColor kScanSuccess(0x81, 0xC7, 0x84);
const QColor kScanError(0xEF, 0x9A, 0x9A);

QLabel *scanSheetLabel(const QString &text, const QColor &color, const int pixelSize,
                       const int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // HexArgb keeps the colour's alpha, which the default form of name() leaves out.
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// A glyph at a fixed size, in a fixed colour.
class ScanSheetGlyph final : public QWidget
{
public:
    ScanSheetGlyph(const AppIconName glyph, const int size, QColor color, QWidget *parent)
        : QWidget(parent), m_glyph(glyph), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        AppIcons::paint(painter, m_glyph, QRectF(rect()), m_color);
    }

private:
    AppIconName m_glyph;
    QColor m_color;
};

// A bar of the sheet: black at 60 % over the camera.
class ScanSheetBar final : public QWidget
{
public:
    explicit ScanSheetBar(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kScanBar); }
};

} // namespace

// The options are taken by value and moved into the modal, so the caller's object need not outlive
// the call. Without an application state the coroutine ends at once and no sheet opens.
QCoro::Task<void> showBarcodeScannerModal(QWidget *context, BarcodeScannerModalOptions options)
{
    AppState *state = AppScope::of(context);
    if (!state) {
        qDebug().noquote() << QStringLiteral("[POS] Escáner: sin estado de la aplicación");
        co_return;
    }
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::fullScreen, 200);
    overlay->setBarrierDismissible(false);
    overlay->setBarrierLabel(QStringLiteral("Cerrar escáner"));
    overlay->setPanel(new BarcodeScannerModal(*overlay, *state, std::move(options)));
    QCoro::Task<QVariant> opened = overlay->open();
    // Resumes when the sheet has finished, so a caller can wait for the whole scanning session.
    co_await std::move(opened);
}

BarcodeScannerModal::BarcodeScannerModal(AppOverlay &overlay, AppState &state,
                                         BarcodeScannerModalOptions options)
    : m_overlay(overlay), m_state(state), m_options(std::move(options))
{
    setObjectName(QStringLiteral("BarcodeScannerModal"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The cast holds because _buildScannerSurface() creates a BarcodeScannerWidget; a change of
    // type there must be followed here.
    m_scanner = static_cast<BarcodeScannerWidget *>(_buildScannerSurface());
    // Whether the aiming frame shows depends on the camera view's state, which layoutLayers()
    // reads.
    connect(m_scanner, &BarcodeScannerWidget::displayChanged, this, [this] { layoutLayers(); });
    m_frame = new ScanAimingFrame(this);
    m_topBar = _buildTopBar();
    m_bottomPanel = _buildBottomPanel();
    m_processingLayer = new ScanProcessingLayer(this);
    m_processingLayer->hide();

    // Must come after all the layers are built, because refresh() and layoutLayers() use them
    // without null tests.
    refresh();
    // After the first frame, when still shown.
    QTimer::singleShot(0, this, [this] { focusCodeField(); });
}

BarcodeScannerModal::~BarcodeScannerModal() = default;

QWidget *BarcodeScannerModal::_buildScannerSurface()
{
    // A read delivered after the sheet is gone finds a null pointer and is dropped.
    QPointer<BarcodeScannerModal> self(this);
    return new BarcodeScannerWidget(
        [self](const BarcodeResult &read) {
            if (!self)
                return;
            // Nobody awaits the scan. Reads that arrive while it is still running are turned away
            // by the m_processing test in _handleScan().
            QCoro::Task<void> scan = self->_handleScan(read.text, ScanOrigin::camera);
            Q_UNUSED(scan)
        },
        ScannerConfig::standard(), m_options.devices, this);
}

QWidget *BarcodeScannerModal::_buildTopBar()
{
    auto *bar = new ScanSheetBar(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    m_close = new QToolButton(bar);
    m_close->setIcon(AppIcons::icon(AppIconName::close, QColor(Qt::white)));
    m_close->setIconSize(QSize(24, 24));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    m_close->setFocusPolicy(Qt::TabFocus);
    m_close->setFixedSize(40, 40);
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                                          "QToolButton:hover { background: #33ffffff; }"));
    connect(m_close, &QToolButton::clicked, this, [this] { m_overlay.finish(); });
    row->addWidget(m_close);
    row->addWidget(
        scanSheetLabel(QStringLiteral("Escáner de barras"), Qt::white, 17, QFont::DemiBold, bar), 1,
        Qt::AlignCenter);
    // Balances the close button so the title stays centred.
    row->addSpacing(40);
    return bar;
}

QToolButton *BarcodeScannerModal::_buildControlBtn(const AppIconName glyph, const QString &label,
                                                   std::function<void()> onTap, const bool isActive)
{
    // The button's parent is m_bottomPanel, so that member has to be set before this is called.
    auto *button = new ScanControlButton(glyph, label, isActive, m_bottomPanel);
    connect(button, &QToolButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QWidget *BarcodeScannerModal::_buildBottomPanel()
{
    // Stored in the member straight away, not just through the return value, because
    // _buildControlBtn() uses it as a parent before this method returns.
    m_bottomPanel = new ScanSheetBar(this);
    auto *column = new QVBoxLayout(m_bottomPanel);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);

    // This row and the error row are built once and stay in the layout; refresh() shows or hides
    // them.
    m_lastAddedRow = new QWidget(m_bottomPanel);
    auto *added = new QHBoxLayout(m_lastAddedRow);
    added->setContentsMargins(0, 0, 0, 0);
    added->setSpacing(8);
    added->addWidget(
        new ScanSheetGlyph(AppIconName::checkCircleFilled, 20, kScanSuccess, m_lastAddedRow));
    m_lastAddedLabel = scanSheetLabel(QString(), Qt::white, 14, QFont::Medium, m_lastAddedRow);
    // A QLabel guesses the format by default, so a product name that looks like markup would be
    // rendered as rich text. The error label does the same because its message can contain the
    // scanned code.
    m_lastAddedLabel->setTextFormat(Qt::PlainText);
    added->addWidget(m_lastAddedLabel, 1);
    column->addWidget(m_lastAddedRow);

    m_errorRow = new QWidget(m_bottomPanel);
    auto *error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(8);
    error->addWidget(new ScanSheetGlyph(AppIconName::errorFilled, 20, kScanError, m_errorRow));
    m_errorLabel = scanSheetLabel(QString(), kScanError, 14, QFont::Medium, m_errorRow);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    error->addWidget(m_errorLabel, 1);
    column->addWidget(m_errorRow);

    m_codeField = new QLineEdit(m_bottomPanel);
    m_codeField->setObjectName(QStringLiteral("scanCodeField"));
    m_codeField->setPlaceholderText(QStringLiteral("Escáner USB o captura manual…"));
    m_codeField->setAccessibleName(QStringLiteral("Código de barras"));
    m_codeField->setFixedHeight(44);
    m_codeField->setStyleSheet(
        QStringLiteral("QLineEdit { background: #1fffffff; color: white; border: 1px solid "
                       "#40ffffff; border-radius: 10px; padding: 0 6px; font-size: 16px; "
                       "min-height: 42px; max-height: 42px; "
                       "selection-background-color: #66ffffff; }"
                       "QLineEdit:focus { border: 1px solid #b3ffffff; }"));
    QPalette fieldPalette = m_codeField->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
    m_codeField->setPalette(fieldPalette);
    m_codeField->addAction(AppIcons::icon(AppIconName::keyboard, QColor(255, 255, 255, 180)),
                           QLineEdit::LeadingPosition);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    fieldRow->addWidget(m_codeField, 1);
    m_send = new QToolButton(m_bottomPanel);
    m_send->setIcon(AppIcons::icon(AppIconName::send, QColor(Qt::white)));
    m_send->setIconSize(QSize(22, 22));
    m_send->setToolTip(QStringLiteral("Agregar código"));
    m_send->setAccessibleName(QStringLiteral("Agregar código"));
    m_send->setFixedSize(44, 44);
    // Reachable with Tab, but a click leaves the keyboard focus in the code field, ready for the
    // next code.
    m_send->setFocusPolicy(Qt::TabFocus);
    m_send->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; "
                                         "background: #33ffffff; }"
                                         "QToolButton:hover { background: #4dffffff; }"));
    fieldRow->addWidget(m_send);
    column->addLayout(fieldRow);
    // Enter in the field and the send button share this path. A USB scanner that types its code
    // and ends with Enter arrives here too, so its reads count as manual.
    const auto submit = [this] {
        QCoro::Task<void> scan = _handleScan(m_codeField->text(), ScanOrigin::manual);
        Q_UNUSED(scan)
    };
    connect(m_codeField, &QLineEdit::returnPressed, this, submit);
    connect(m_send, &QToolButton::clicked, this, submit);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(16);
    controls->addStretch(1);
    m_usbButton = _buildControlBtn(AppIconName::keyboard, QStringLiteral("USB/manual"),
                                   [this] { focusCodeField(); });
    controls->addWidget(m_usbButton);
    m_recentButton = _buildControlBtn(AppIconName::history, QStringLiteral("Recientes"), [this] {
        QCoro::Task<void> recent = _showRecentScans();
        Q_UNUSED(recent)
    });
    controls->addWidget(m_recentButton);
    // The glyph and text given here are those of continuous mode; refresh() sets them to match
    // m_continuous, at construction and after each tap.
    m_modeButton = _buildControlBtn(
        AppIconName::allInclusive, QStringLiteral("Continuo"),
        [this] {
            m_continuous = !m_continuous;
            refresh();
        },
        m_continuous);
    controls->addWidget(m_modeButton);
    controls->addStretch(1);
    column->addLayout(controls);
    return m_bottomPanel;
}

QString BarcodeScannerModal::lastAddedText() const
{
    if (!m_lastAddedName)
        return {};
    return QStringLiteral("Último agregado: %1 x%2").arg(*m_lastAddedName).arg(m_lastAddedCount);
}

// Brings the widgets in line with the members, so callers change the members first and then call
// this. It may run at any time after construction, since it changes none of that state.
void BarcodeScannerModal::refresh()
{
    m_lastAddedRow->setVisible(m_lastAddedName.has_value());
    m_lastAddedLabel->setText(lastAddedText());
    m_errorRow->setVisible(m_errorText.has_value());
    m_errorLabel->setText(m_errorText.value_or(QString()));
    // Valid because _buildControlBtn() creates a ScanControlButton for this member.
    auto *mode = static_cast<ScanControlButton *>(m_modeButton);
    mode->setActive(m_continuous);
    mode->setGlyph(m_continuous ? AppIconName::allInclusive : AppIconName::looksOne);
    mode->setText(m_continuous ? QStringLiteral("Continuo") : QStringLiteral("Uno a uno"));
    mode->setAccessibleName(mode->text());
    m_processingLayer->setVisible(m_processing);
    if (m_processing)
        m_processingLayer->raise();
    layoutLayers();
}

// Places the layers by hand instead of through a layout, because they overlap: the camera view
// fills the sheet and the bars lie over it. It runs on each resize, refresh and change of the
// camera's display.
void BarcodeScannerModal::layoutLayers()
{
    const QRect area = rect();
    m_scanner->setGeometry(area);
    const int topHeight = m_topBar->sizeHint().height();
    m_topBar->setGeometry(0, 0, area.width(), topHeight);
    // Rows may just have been shown or hidden; activating the layout first makes the height asked
    // for next match them.
    m_bottomPanel->layout()->activate();
    // The error text wraps, so the panel's height can depend on the width it gets.
    const int bottomHeight = m_bottomPanel->hasHeightForWidth()
                                 ? m_bottomPanel->heightForWidth(area.width())
                                 : m_bottomPanel->sizeHint().height();
    m_bottomPanel->setGeometry(0, area.height() - bottomHeight, area.width(), bottomHeight);
    // Centred in the camera area left between the bars, kept off them when the window is short.
    const QSize frame = m_frame->sizeHint();
    const int freeTop = topHeight;
    const int freeBottom = area.height() - bottomHeight;
    // With a top bar of 56, the panel starting at 600 and a frame 240 high, y = 56 + (600 - 56 -
    // 240) / 2 = 208. If the panel started at 200 the offset would be -48, and the maximum keeps
    // the frame at 56, just under the top bar.
    const int y = std::max(freeTop, freeTop + (freeBottom - freeTop - frame.height()) / 2);
    m_frame->setGeometry((area.width() - frame.width()) / 2, y, frame.width(), frame.height());
    // Aiming means nothing while the camera view shows its start-up or an error.
    m_frame->setVisible(m_scanner->showsPreview() &&
                        freeBottom - freeTop >= ScanAimingFrame::kSide / 2);
    // The view runs on beneath the bars, so it is told how much of its top and bottom they cover.
    m_scanner->setContentInsets(QMargins(0, topHeight, 0, bottomHeight));
    m_processingLayer->setGeometry(area);
    // Each raise() puts its widget on top of the ones before, so the order sets the stack: camera,
    // aiming frame, bars, then the processing layer while a scan runs.
    m_frame->raise();
    m_topBar->raise();
    m_bottomPanel->raise();
    if (m_processing)
        m_processingLayer->raise();
}

void BarcodeScannerModal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void BarcodeScannerModal::paintEvent(QPaintEvent *)
{
    // WA_OpaquePaintEvent promises Qt that this event covers the whole widget, so the fill has to
    // reach every pixel.
    QPainter(this).fillRect(rect(), Qt::black);
}

void BarcodeScannerModal::keyPressEvent(QKeyEvent *event)
{
    // A USB scanner types wherever the keyboard is: digits or Enter that reach the sheet go to
    // the code field.
    const QString text = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Takes any printable first character, not digits alone; keys such as Escape go on to QWidget.
    // The hasFocus() test keeps a key that the focused field ignored from being sent back to it.
    if (!m_codeField->hasFocus() && (enter || (!text.isEmpty() && text.at(0).isPrint()))) {
        focusCodeField();
        // Moving the focus affects later keys only, so the current one is copied and sent on;
        // without this the first character of a code would be lost.
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), text,
                            event->isAutoRepeat(), ushort(event->count()));
        QCoreApplication::sendEvent(m_codeField, &forwarded);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BarcodeScannerModal::focusCodeField()
{
    // Also reached from the start-up timer and from resumed coroutines, when the sheet may already
    // have finished.
    if (m_overlay.isFinished())
        return;
    m_codeField->setFocus(Qt::OtherFocusReason);
}

void BarcodeScannerModal::setProcessing(const bool processing)
{
    m_processing = processing;
    refresh();
}

// The camera may read the same code again while it stays in view, so a repeat within
// kRepeatGuardMicros of the last accepted one is dropped. Dropped reads do not renew the time, so
// a code held in view is accepted again once the interval has passed. Manual entries skip the
// guard because entering a code twice means two items.
bool BarcodeScannerModal::_shouldIgnoreCode(const QString &code, const ScanOrigin origin) const
{
    if (origin == ScanOrigin::manual)
        return false;
    return m_lastCode == code && m_lastCodeAt &&
           Clock::nowMicros() - *m_lastCodeAt < kRepeatGuardMicros;
}

void BarcodeScannerModal::_rememberCode(const QString &code)
{
    m_lastCode = code;
    m_lastCodeAt = Clock::nowMicros();
    // Removing the code before prepending it moves a repeat to the front without duplicating it:
    // with A, B, C stored, scanning C gives C, A, B.
    m_recentCodes.removeAll(code);
    m_recentCodes.prepend(code);
    while (m_recentCodes.size() > kRecentLimit)
        m_recentCodes.removeLast();
}

// Takes one code from any origin to its outcome: added, refused or cancelled. The text is a
// by-value parameter because the camera's result may be gone by the time the coroutine resumes.
QCoro::Task<void> BarcodeScannerModal::_handleScan(QString rawCode, const ScanOrigin origin)
{
    const QString code = rawCode.trimmed();
    // A code that arrives while another is being handled is dropped, not queued. The repeat test
    // has to run before _rememberCode(), which would make every camera code look like a repeat.
    if (m_processing || code.isEmpty() || _shouldIgnoreCode(code, origin))
        co_return;
    m_codeField->setText(code);
    m_codeField->setCursorPosition(int(code.size()));
    // Remembered before the lookup, so a code that fails is also listed among the recent ones, and
    // the camera does not raise the same error again within the guard interval.
    _rememberCode(code);
    if (m_overlay.isFinished())
        co_return;
    // The sheet can be destroyed during a wait below, so this is tested after each one before any
    // member is used.
    QPointer<BarcodeScannerModal> self(this);
    m_errorText.reset();
    // From here on, each path that leaves the sheet open has to lower the flag again, or no
    // further scan would be accepted.
    setProcessing(true);

    std::optional<QString> failure;
    try {
        ProductProvider &products = m_state.products();
        // Fetches the database and the catalogue anew on each call, so the second lookup sees what
        // wholeCatalogue() has loaded.
        const auto find = [&] {
            store::Database *db = m_state.services().localStore->store();
            return db ? ScanCodeLookup::find(*db, ProductCatalogue::of(products), code)
                      : ScanCodeLookup{};
        };
        ScanCodeLookup lookup = find();
        // The code's product may be beyond the first page read: asked again once all is read.
        if (lookup.outcome != ScanCodeLookup::Outcome::found && products.holdsFirstPageOnly()) {
            co_await products.wholeCatalogue();
            if (!self || m_overlay.isFinished())
                co_return;
            lookup = find();
        }
        if (lookup.outcome != ScanCodeLookup::Outcome::found) {
            failure =
                (lookup.outcome == ScanCodeLookup::Outcome::inactive ? kInactive : kNotRegistered) +
                code;
        } else if (const std::optional<QString> refused = m_state.cart().addRefusal()) {
            // A contract's or an exit's ticket is charged as it came.
            failure = *refused;
        } else {
            // Copies: the catalogue may reload while the quantity dialog is open.
            const Product product = *lookup.product;
            const ProductPresentation presentation = *lookup.presentation;
            double quantity = 1;
            if (presentation.isBulk) {
                // Stays empty when the user cancels and also when no dialog was supplied; nothing
                // is added in either case.
                std::optional<double> asked;
                if (m_options.bulkQuantity) {
                    QCoro::Task<std::optional<double>> dialog =
                        m_options.bulkQuantity(this, presentation, product.name);
                    asked = co_await std::move(dialog);
                } else {
                    qDebug().noquote()
                        << QStringLiteral("[POS] Escáner: sin diálogo de cantidad a granel");
                }
                if (!self)
                    co_return;
                // Cancelling is not an error: no message appears, the code stays in the field and
                // the sheet stays open.
                if (!asked) {
                    setProcessing(false);
                    co_return;
                }
                quantity = *asked;
            }
            // Built after the quantity dialog has closed, so the settings and promotions are those
            // in force when the product is added.
            const PosPricing pricing(
                PricingSettings::from(m_state.enterprise(), m_state.branches()),
                m_state.promotions(), ProductCatalogue::of(products));
            pricing.addScannedProduct(m_state.cart(), product, presentation, quantity);
            // Compares with the previously added code, so it must run before m_lastAddedCode is
            // updated. Adding A, A, B, A gives 1, 2, 1, 1. A failed scan in between does not break
            // the run, as it leaves these members alone.
            m_lastAddedCount = m_lastAddedCode == code ? m_lastAddedCount + 1 : 1;
            m_lastAddedName = product.name;
            m_lastAddedCode = code;
        }
    } catch (...) {
        // The camera and manual callers drop the task, so the exception is logged here. It then
        // takes the failure path below, which lowers m_processing and shows a message.
        AppLog::noAtrapadoActual();
        failure = kNotRegistered + code;
    }
    // Needed after the catch as well, because an exception may come out of a wait during which the
    // sheet was closed.
    if (!self || m_overlay.isFinished())
        co_return;
    if (failure) {
        // Set directly instead of through setProcessing(), so that a single refresh() shows the
        // error and hides the processing layer together. The code stays in the field, where it can
        // be corrected and sent again.
        m_processing = false;
        m_errorText = failure;
        refresh();
        focusCodeField();
        co_return;
    }
    // A manual entry keeps the sheet open in both modes. A camera read does so only in continuous
    // mode; in one-by-one mode it falls through and closes the sheet.
    if (origin == ScanOrigin::manual || m_continuous) {
        m_processing = false;
        m_errorText.reset();
        m_codeField->clear();
        refresh();
        focusCodeField();
        co_return;
    }
    m_overlay.finish();
}

// Lists the recent codes in a second sheet and handles the chosen one as a new scan. The chosen
// code travels as the value given to finish(), and an invalid value means the list was closed
// without a choice.
QCoro::Task<void> BarcodeScannerModal::_showRecentScans()
{
    QPointer<BarcodeScannerModal> self(this);
    // A copy, so the builder does not depend on the modal or on changes to its list.
    const QStringList codes = m_recentCodes;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, QStringLiteral("Códigos recientes"), [codes](AppOverlay &recent) -> QWidget * {
            auto *list = new QWidget;
            auto *column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            if (codes.isEmpty()) {
                auto *empty = new KitLabel(
                    QStringLiteral("Todavía no has escaneado ningún código en esta sesión."),
                    &AppTextTheme::bodyMedium, &AppColors::mutedForeground, list);
                empty->setWordWrap(true);
                empty->setAlignment(Qt::AlignCenter);
                empty->setMinimumHeight(96);
                column->addWidget(empty);
                return list;
            }
            for (const QString &code : codes) {
                auto *row = new RecentCodeRow(code, list);
                // The overlay is the connection's context, so the lambda cannot run after the
                // overlay it refers to is gone.
                QObject::connect(row, &RecentCodeRow::clicked, &recent,
                                 [&recent, code] { recent.finish(code); });
                column->addWidget(row);
            }
            return list;
        });
    QVariant chosen;
    // Started from a tap and awaited by no one: nothing may escape it.
    try {
        chosen = co_await std::move(sheet);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    // Runs whether or not a code was chosen, so a USB scanner can go on typing into the field.
    focusCodeField();
    if (!chosen.isValid())
        co_return;
    // Passed as manual, so that a code scanned a moment ago is not dropped by the repeat guard
    // when the user picks it on purpose.
    QCoro::Task<void> scan = _handleScan(chosen.toString(), ScanOrigin::manual);
    co_await std::move(scan);
}
