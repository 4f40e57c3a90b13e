/*
 * Looks up a product by barcode, from the camera or the text field, and shows its price card or a
 * hint. Both inputs end in _lookupCode(), which records the outcome in the screen's fields;
 * rebuild() then derives the visible state from those fields. Changes in the product, enterprise,
 * branch and promotion providers lead to the same redraw through scheduleRebuild(). One lookup
 * runs at a time, and the busy flag must be cleared on each path that leaves the screen alive.
 */
#include "app/screens/price_checker/price_checker_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/barcode_detector/views/barcode_scanner_widget.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/screens/price_checker/price_checker_detail.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/empty_state_widget.h"

using namespace Qt::StringLiterals;

namespace {

const QString kEmptyMessage = u"Usa la cámara, un escáner USB o captura manual para consultar "
                              u"precio de venta, mayoreo y listas configuradas."_s;

// The aiming frame over the camera view, with its corners and caption.
class ScannerSurface final : public QWidget
{
public:
    explicit ScannerSurface(QWidget *parent = nullptr) : QWidget(parent)
    {
        setMinimumHeight(220);
        // This layer covers the same area as the camera view and is only drawn on, so clicks must
        // not stop at it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &k = AppThemeContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The frame is 260 wide and centred, with 28 free above and 68 below for the caption. At
        // the minimum height of 220 it is 124 high and ends at 152, so the caption takes 162 to
        // 182.
        const QRectF frame(width() / 2.0 - 130, 28, 260, height() - 96);
        painter.setPen(QPen(AppColors::withOpacity(k.foreground, 0.25), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 12, 12);
        // A mark at each corner.
        QPen corner(k.foreground, 3);
        corner.setCapStyle(Qt::RoundCap);
        painter.setPen(corner);
        const double m = 22;
        const QPointF c[] = {frame.topLeft(), frame.topRight(), frame.bottomLeft(),
                             frame.bottomRight()};
        // The order of `c` drives the signs: even indices are left corners and the first two are
        // top ones, so both strokes run along the frame's sides. For index 1, top right, they go
        // 22 to the left and 22 down.
        for (int i = 0; i < 4; ++i) {
            const double dx = (i % 2 == 0) ? m : -m;
            const double dy = (i < 2) ? m : -m;
            painter.drawLine(c[i], c[i] + QPointF(dx, 0));
            painter.drawLine(c[i], c[i] + QPointF(0, dy));
        }
        const AppTextTheme &text = AppThemeContext::text(this);
        painter.setFont(text.bodySmall.font());
        painter.setPen(k.mutedForeground);
        painter.drawText(QRectF(0, frame.bottom() + 10, width(), 20), Qt::AlignCenter,
                         u"Enfoca el código del producto"_s);
    }
};

} // namespace

PriceCheckerScreen::PriceCheckerScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *body = new QWidget;
    m_pages = new QStackedLayout(body);
    m_loader = new AppPageLoader();
    m_pages->addWidget(m_loader);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Resizes of the viewport reach eventFilter() this way, which keeps the empty panel in
    // proportion.
    m_scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int gutter = AppScaffold::gutter(this);
    column->setContentsMargins(gutter, 16, gutter, 24);
    column->setSpacing(16);
    // This creates the labels, the alert and the busy layer that rebuild() touches, so it must
    // come before the first rebuild().
    column->addWidget(buildScannerSection());
    auto *result = new QWidget;
    m_resultLayout = new QVBoxLayout(result);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(result);
    column->addStretch();
    m_scroll->setWidget(content);
    m_pages->addWidget(m_scroll);

    AppScaffold::Inputs inputs;
    inputs.title = u"Verificador de precios"_s;
    inputs.subtitle = u"Lee el código con cámara o escáner y muestra precios configurados."_s;
    inputs.body = body;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    connect(&state.products(), &ProductProvider::changed, this,
            &PriceCheckerScreen::scheduleRebuild);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this,
            &PriceCheckerScreen::scheduleRebuild);
    connect(&state.branches(), &BranchProvider::changed, this,
            &PriceCheckerScreen::scheduleRebuild);
    connect(&state.promotions(), &PromotionProvider::changed, this,
            &PriceCheckerScreen::scheduleRebuild);
    // Called directly, so that the right page and the empty panel are in place without waiting for
    // a provider to change.
    rebuild();
    // After the first frame, the field takes the keyboard (a USB scanner types into it).
    QTimer::singleShot(0, this, [this] { focusCode(); });
}

QWidget *PriceCheckerScreen::buildScannerSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *panel = new QWidget;
    auto *stack = new QStackedLayout(panel);
    // In this mode the layers are visible together, whereas the default mode would show one at a
    // time. The busy layer therefore has to be hidden by hand and is switched by rebuild().
    stack->setStackingMode(QStackedLayout::StackAll);
    // The camera view below, the frame above it; a detection looks the code up.
    m_scanner = new BarcodeScannerWidget(
        [this](const BarcodeResult &read) {
            _lookupCode(read.text, PriceCheckerScanOrigin::camera);
        },
        ScannerConfig::standard());
    m_scanner->setMinimumHeight(220);
    stack->addWidget(m_scanner);
    stack->addWidget(new ScannerSurface);
    m_busyLayer = new KitSurface(
        KitSurface::Look{&AppColors::background, nullptr, 1.0, 14, false, false}, nullptr);
    auto *busyColumn = new QVBoxLayout(m_busyLayer);
    busyColumn->addWidget(
        new AppPageLoader(u"Consultando"_s, u"Buscamos el producto escaneado..."_s));
    m_busyLayer->hide();
    stack->addWidget(m_busyLayer);
    column->addWidget(panel);

    m_lastCodeLabel = new KitLabel(QString(), &AppTextTheme::bodySmall);
    column->addWidget(m_lastCodeLabel);
    m_alert = new AppAlert(QString(), QString(), AppBadgeVariant::destructive);
    column->addWidget(m_alert);

    m_code = new QLineEdit;
    m_code->setPlaceholderText(u"Escáner USB o captura manual..."_s);
    auto *codeBox = new QWidget;
    auto *codeRow = new QHBoxLayout(codeBox);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(6);
    codeRow->addWidget(m_code, 1);
    m_search = kitIconButton(AppIconName::search, 20, u"Buscar"_s);
    codeRow->addWidget(m_search);
    column->addWidget(new AppField(u"Código de barras"_s, codeBox));
    // Enter and the search button take the same path. Their manual origin exempts them from the
    // repeat guard, so the same code can be asked again at once.
    connect(m_code, &QLineEdit::returnPressed, this,
            [this] { _lookupCode(m_code->text(), PriceCheckerScanOrigin::manual); });
    connect(m_search, &QToolButton::clicked, this,
            [this] { _lookupCode(m_code->text(), PriceCheckerScanOrigin::manual); });

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_manual = new CatalogChip(u"USB/Manual"_s, CatalogChip::Kind::action, AppIconName::keyboard);
    connect(m_manual, &CatalogChip::clicked, this, [this] { focusCode(); });
    chips->addWidget(m_manual);
    chips->addStretch();
    column->addLayout(chips);
    return section;
}

bool PriceCheckerScreen::showsLoader() const
{
    return m_pages->currentWidget() == m_loader;
}

QString PriceCheckerScreen::emptyMessage() const
{
    return m_error.value_or(kEmptyMessage);
}

// Qt reports a label as visible only when its ancestors are shown too, so this is also empty while
// the screen or its scroll page is hidden, even if a code was looked up.
QString PriceCheckerScreen::lastCodeText() const
{
    return m_lastCodeLabel->isVisible() ? m_lastCodeLabel->text() : QString();
}

void PriceCheckerScreen::focusCode()
{
    if (m_code)
        m_code->setFocus();
}

void PriceCheckerScreen::scheduleRebuild()
{
    m_rebuildQueue.schedule();
}

// Reached from the card's chip. The rebuild replaces that card, and the new chip takes its checked
// state from the flag.
void PriceCheckerScreen::setShowCost(const bool show)
{
    m_showCost = show;
    rebuild();
}

// Redraws from the fields alone, so it can be called after any change to them. The result card or
// empty panel is replaced rather than updated.
void PriceCheckerScreen::rebuild()
{
    // No scanner, so no lookup, before the catalogue is in memory.
    m_pages->setCurrentWidget(m_state.products().isLoading() ? m_loader : m_scroll);
    m_busyLayer->setVisible(m_busy);
    m_lastCodeLabel->setVisible(m_lastCode.has_value());
    m_lastCodeLabel->setText(u"Último código consultado: "_s + m_lastCode.value_or(QString()));
    m_alert->setVisible(m_error.has_value());
    if (m_error)
        m_alert->titleLabel()->setText(*m_error);

    // The call may come from a click on the card's own chip, so the card must outlive that signal:
    // it is hidden now and deleted once control is back in the event loop.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    // Both are needed for a card. The failure path of _lookupCode() clears only the product, which
    // is enough to bring back the empty panel.
    if (m_product && m_presentation) {
        QPointer<PriceCheckerScreen> self(this);
        m_card = PriceCheckerDetail::build(m_state, *m_product, *m_presentation, m_showCost,
                                           [self](const bool show) {
                                               if (self)
                                                   self->setShowCost(show);
                                           });
        m_resultLayout->addWidget(m_card);
    } else {
        m_empty =
            new EmptyStateWidget(AppIconName::barcode, u"Escanea un producto"_s, emptyMessage());
        sizeEmptyPanel();
        m_resultLayout->addWidget(m_empty);
    }
}

void PriceCheckerScreen::sizeEmptyPanel()
{
    // 42 % of the body's height, followed as the window changes: measured when the page is built,
    // before its first layout, the body is not yet its size.
    if (!m_empty)
        return;
    // A viewport 800 high gives a panel of at least 336. With no height yet, 320 stands in until a
    // resize arrives.
    const int available = m_scroll->viewport()->height();
    m_empty->setMinimumHeight(available > 0 ? int(available * 0.42) : 320);
}

bool PriceCheckerScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        sizeEmptyPanel();
    // The resize is only observed; passing it on lets the scroll area handle it as usual.
    return QWidget::eventFilter(watched, event);
}

// A code held before the camera is detected again and again. The repeat is dropped while it equals
// the last one found and the guard time has not run out. Dropped repeats do not renew the time,
// and a different code passes at once. Codes that found nothing are never recorded, so they are
// looked up again.
bool PriceCheckerScreen::_shouldIgnoreCameraCode(const QString &code) const
{
    return m_lastCameraCode && *m_lastCameraCode == code && m_lastCameraAt &&
           DateTime::now().differenceInMicroseconds(*m_lastCameraAt) < kRepeatGuardMicros;
}

QCoro::Task<void> PriceCheckerScreen::_resumeScanner()
{
    // The camera view never pauses: nothing to resume.
    co_return;
}

// Takes the code by value, so the coroutine has its own copy while it is suspended. Blank input
// ends here without touching the previous result.
QCoro::Task<void> PriceCheckerScreen::_lookupCode(QString code, const PriceCheckerScanOrigin origin)
{
    code = code.trimmed();
    // A code that arrives during a lookup is dropped, not queued. The flag is set before the first
    // suspension, so two lookups cannot overlap.
    if (m_busy || code.isEmpty())
        co_return;
    if (origin == PriceCheckerScanOrigin::camera && _shouldIgnoreCameraCode(code))
        co_return;
    QPointer<PriceCheckerScreen> self(this);
    m_code->setText(code);
    m_code->setCursorPosition(int(code.size()));
    m_busy = true;
    m_error.reset();
    m_lastCode = code;
    // Shows the busy layer and the code before waiting. The previous card stays below, because the
    // product is not cleared yet.
    rebuild();
    try {
        ProductProvider &products = m_state.products();
        QCoro::Task<std::optional<ProductPresentation>> finding =
            products.getPresentationByBarcode(code);
        const std::optional<ProductPresentation> presentation = co_await std::move(finding);
        // The screen may have been closed during the wait; no member may be touched before this
        // check.
        if (!self)
            co_return;
        // Fetched after the wait, so the pointer comes from the catalogue as it is now. An unknown
        // barcode and a presentation whose product is not in the catalogue both end as "not
        // found".
        const Product *product =
            presentation ? m_state.products().productByUid(presentation->productUid) : nullptr;
        if (!product) {
            m_product.reset();
            m_presentation.reset();
            m_busy = false;
            m_error = u"No se encontró ningún producto con el código "_s + code;
            rebuild();
            co_await _resumeScanner();
            // Checked again because of the wait just above. The field keeps the code that was not
            // found, so it can be corrected.
            if (self && origin == PriceCheckerScanOrigin::manual)
                focusCode();
            co_return;
        }
        // Copies are kept, so the card can be rebuilt after the catalogue has reloaded. They stay
        // as they were at the lookup, while currency, branch and promotions are read afresh on
        // each rebuild.
        m_product = *product;
        m_presentation = *presentation;
        m_busy = false;
        m_error.reset();
        if (origin == PriceCheckerScanOrigin::camera) {
            m_lastCameraCode = code;
            // The guard time runs from the answer, not from the detection, so a slow lookup does
            // not use it up.
            m_lastCameraAt = DateTime::now();
        } else {
            // A USB scanner types into this field, so it is emptied and focused for the next code.
            // After a camera read the code stays visible.
            m_code->clear();
            focusCode();
        }
        rebuild();
    } catch (...) {
        if (!self)
            co_return;
        m_product.reset();
        m_busy = false;
        m_error = u"Ocurrió un error al consultar el producto."_s;
        rebuild();
        if (origin == PriceCheckerScanOrigin::manual)
            focusCode();
    }
    // C++ does not allow co_await inside a catch handler, so this step stands after it and serves
    // both success and failure.
    if (self)
        co_await _resumeScanner();
}
