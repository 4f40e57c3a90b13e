/*
 * Shows the sale in progress as a bottom sheet and turns its buttons into actions on the ticket.
 * The constructor builds header, scroll area and footer once; rebuild() empties and refills only
 * the scrolled body from the providers. Data goes round in a circle: a tap runs a guarded
 * coroutine or a quantity step that works on the cart, and the cart's change signal queues the
 * next rebuild. The height is a share of the parent's, which dragging the header alters. The sheet
 * can close while a coroutine waits, so those that touch it afterwards hold a QPointer and test it
 * first.
 */
#include "app/widgets/pos/cart/cart_modal.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/printed_tax.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/share_documents.h"
#include "app/widgets/pos/cart/cart_confirmations.h"
#include "app/widgets/pos/cart/cart_customer.h"
#include "app/widgets/pos/cart/cart_discount_dialog.h"
#include "app/widgets/pos/cart/cart_item_tile.h"
#include "app/widgets/pos/cart/cart_loyalty.h"
#include "app/widgets/pos/cart/cart_prescription.h"
#include "app/widgets/pos/cart/cart_suspend_quote.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/pos/layaway_sheet.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/pos/prescription_form.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/sheet_handle.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> showCartModal(QWidget *context, CartModalHooks hooks)
{
    // The context must sit under an AppScope; without one there is no state to show and the call
    // ends without a sheet.
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::bottomSheet, 250);
    overlay->setBarrierLabel(u"Cerrar"_s);
    // The same constant caps setExtent(), so the overlay and the drag agree on the tallest sheet.
    overlay->setSheetMaxFraction(CartModal::kMaxExtent);
    overlay->setPanel(new CartModal(*overlay, *state, context, std::move(hooks)));
    QCoro::Task<QVariant> opened = overlay->open();
    co_await std::move(opened);
}

// The image cache is a child of the modal, not of the body, so it outlives the tiles that a
// rebuild deletes.
CartModal::CartModal(AppOverlay &overlay, AppState &state, QWidget *host, CartModalHooks hooks)
    : KitSurface(Look{&AppColors::background, nullptr, 1.0, 14, true, false}, nullptr),
      m_overlay(overlay), m_state(state), m_host(host), m_hooks(std::move(hooks)),
      m_images(new CartImageCache(this))
{
    setObjectName(u"CartModal"_s);
    // A caller's own way of sharing wins; this is the default. openCheckout gets no default: when
    // it is empty, the footer is told that charging is not available.
    if (!m_hooks.shareQuotePdf) {
        m_hooks.shareQuotePdf = [](QWidget *context, Quote quote) {
            return shareQuotePdf(context, std::move(quote));
        };
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    headerColumn->addWidget(new SheetHandle(m_header));
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(8, 0, 8, 4);
    headerRow->setSpacing(4);
    m_back =
        kitIconButton(AppIconName::arrowBack, 22, u"Atrás"_s, &AppColors::foreground, m_header);
    headerRow->addWidget(m_back);
    headerRow->addWidget(
        new KitLabel(u"Venta actual"_s, &AppTextTheme::titleLarge, nullptr, m_header));
    headerRow->addStretch(1);
    m_layaway =
        kitIconButton(AppIconName::bookmark, 22, u"Apartar"_s, &AppColors::foreground, m_header);
    m_hold = kitIconButton(AppIconName::pause, 22, u"Suspender venta"_s, &AppColors::foreground,
                           m_header);
    m_clear = kitIconButton(AppIconName::trash, 22, u"Vaciar venta"_s,
                            &AppColors::destructive, m_header);
    headerRow->addWidget(m_layaway);
    headerRow->addWidget(m_hold);
    headerRow->addWidget(m_clear);
    headerColumn->addLayout(headerRow);
    column->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the body paints a background, so the surface of the sheet shows
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_body->setObjectName(u"CartModalBody"_s);
    m_body->setAutoFillBackground(false);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 8, 16, 16);
    m_bodyLayout->setSpacing(12);
    m_scroll->setWidget(m_body);
    // The only stretch in the column: header and footer keep their own height and the ticket's
    // lines scroll in what is left.
    column->addWidget(m_scroll, 1);

    column->addWidget(cartDivider(this));
    CartProvider &cart = state.cart();
    m_footer = new CartTicketFooter(
        cart, [this] { run(openDiscount(), u"Descuento"_s); },
        [this] { run(quoteTicket(), u"Cotizar"_s); }, [this] { run(_abrirCobro(), u"Cobrar"_s); },
        this);
    m_footer->setChargeAvailable(bool(m_hooks.openCheckout));
    // One tax for the ticket: what its receipt prints, included in the prices or added to them.
    m_footer->setTaxLine([state = &state] {
        const CartProvider &ticket = state->cart();
        const EnterpriseProvider &enterprise = state->enterprise();
        return std::pair<QString, double>(
            enterprise.pricesIncludeTax() ? u"Impuestos incluidos"_s : u"Impuestos"_s,
            PrintedTax::of(ticket.items(), ticket.tax(), state->products(), enterprise,
                           ticket.chargedShare()));
    });
    column->addWidget(m_footer);

    connect(m_back, &QToolButton::clicked, this, [this] { close(); });
    connect(m_layaway, &QToolButton::clicked, this, [this] { run(openLayaway(), u"Apartar"_s); });
    connect(m_hold, &QToolButton::clicked, this, [this] { run(holdTicket(), u"Suspender"_s); });
    connect(m_clear, &QToolButton::clicked, this, [this] { run(emptyTicket(), u"Vaciar"_s); });

    // These providers feed what the body, the header or the footer shows. They go through the
    // queue, so no signal rebuilds the body in the middle of the call that sent it.
    connect(&cart, &CartProvider::changed, this, [this] { scheduleRebuild(); });
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, [this] { scheduleRebuild(); });
    connect(&state.loyalty(), &LoyaltyProvider::changed, this, [this] { scheduleRebuild(); });
    connect(&state.products(), &ProductProvider::changed, this, [this] { scheduleRebuild(); });
    connect(&state.auth(), &AuthProvider::changed, this, [this] { scheduleRebuild(); });
    // Last on purpose: it fills m_bodyLayout, sets the header buttons and refreshes the footer, so
    // these must exist by now.
    rebuild();
}

CartModal::~CartModal() = default;

bool CartModal::isShown() const
{
    // The overlay alone knows whether the sheet is finished; the modal keeps no flag of its own
    // that could disagree.
    return !m_overlay.isFinished();
}

void CartModal::close()
{
    m_overlay.finish();
}

// Made anew on each call, so a quantity step works with the settings, promotions and products of
// that moment.
PosPricing CartModal::pricing() const
{
    return PosPricing(PricingSettings::from(m_state.enterprise(), m_state.branches()),
                      m_state.promotions(), ProductCatalogue::of(m_state.products()));
}

// The common way from a tap to a coroutine: the task goes to the guard together with the name of
// the action.
void CartModal::run(QCoro::Task<void> task, const QString &where)
{
    posguard::guard(this, std::move(task), where);
}

// The width plays no part: the height is the extent's share of the parent, cut to whole pixels. A
// parent of 800 and an extent of 0.75 give 600. The fixed height stands in until there is a
// parent.
int CartModal::heightForWidth(int) const
{
    const QWidget *area = parentWidget();
    const int available = area ? area->height() : 720;
    return int(available * m_extent);
}

void CartModal::setExtent(const double extent)
{
    const double bounded = std::clamp(extent, kMinExtent, kMaxExtent);
    // A drag beyond either bound keeps giving the same value, and then no new layout is asked for.
    if (bounded == m_extent)
        return;
    m_extent = bounded;
    updateGeometry();
    // The overlay places its panel again from the new height.
    if (parentWidget())
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
}

void CartModal::mousePressEvent(QMouseEvent *event)
{
    // Presses inside the sheet stay here: only the header drags it.
    event->accept();
    // A press on the header, down to its last row of pixels, arms the drag; one further down
    // leaves m_dragStartY empty, and the move and release handlers then do nothing.
    if (event->position().y() <= m_header->geometry().bottom()) {
        // Global, because the sheet changes its height under the pointer and a position within it
        // would shift during the drag.
        m_dragStartY = int(event->globalPosition().y());
        m_dragStartExtent = m_extent;
    }
}

void CartModal::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Also keeps the division below away from a height of 0.
    if (!m_dragStartY || !parentWidget() || parentWidget()->height() <= 0)
        return;
    // Downwards is positive and makes the sheet smaller: 100 pixels down in a parent of 800 is
    // 0.125, so 0.75 becomes 0.625. Counting from the start of the drag, not from the last move,
    // keeps the sheet with the pointer after it has gone past a bound and come back.
    const double moved = (event->globalPosition().y() - *m_dragStartY) / parentWidget()->height();
    setExtent(m_dragStartExtent - moved);
}

void CartModal::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragStartY)
        return;
    // The drag ends before a possible close, so later moves find nothing to continue.
    m_dragStartY.reset();
    // No snapping: it stays where it was let go, and leaves when pulled down to its minimum.
    if (m_extent <= kMinExtent)
        close();
}

void CartModal::scheduleRebuild()
{
    // Queued: a change made from a tap on the ticket must not delete the button under it.
    m_rebuildQueue.schedule();
}

void CartModal::rebuildNow()
{
    m_rebuildQueue.flush();
}

void CartModal::refreshHeader()
{
    const CartProvider &cart = m_state.cart();
    const bool hasItems = cart.itemCount() != 0;
    // Apartar is hidden, not just disabled, without the permission or when the ticket charges an
    // online order. The other buttons stay in sight and are only disabled on an empty ticket.
    m_layaway->setVisible(m_state.auth().can(PermissionAction::layaway) && !cart.onlineOrderLink());
    m_layaway->setEnabled(hasItems);
    m_hold->setEnabled(hasItems);
    m_clear->setEnabled(hasItems);
}

void CartModal::rebuild()
{
    // Done now: a queued rebuild has nothing left to do.
    m_rebuildQueue.cancel();
    // Read before the body is emptied, since the scroll range shrinks with it; put back at the
    // end.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widget is hidden at once because deleteLater() leaves it alive until the event loop runs,
    // and it would show among the new ones. The closing stretch is an item without a widget.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    CartProvider &cart = m_state.cart();
    const EnterpriseProvider &enterprise = m_state.enterprise();

    if (const std::optional<OnlineOrderLink> &order = cart.onlineOrderLink()) {
        m_bodyLayout->addWidget(new AppAlert(u"Cobro del pedido en línea #"_s +
                                                 QString::number(order->folio) + u" · "_s +
                                                 order->customerName,
                                             u"Precios y envío del pedido. Al cobrar, el pedido "
                                             u"queda pagado."_s,
                                             AppBadgeVariant::outline, nullptr, m_body));
    }
    // Lines with fixed prices come from a contract or from an exit; rentaUid() tells which, and
    // the text explains where to change them.
    if (cart.chargesFixedLines()) {
        auto *fixed = new AppAlert(
            u"Cobro de "_s + cart.fixedChargeName(),
            cart.rentaUid() ? u"Cantidades y precios del contrato: para cambiarlos, corrige el "
                              u"contrato y vuelve a cobrarlo."_s
                            : u"La tarifa de la salida: para cambiarla, vacía el ticket y vuelve "
                              u"a preparar la salida."_s,
            AppBadgeVariant::outline, nullptr, m_body);
        fixed->setObjectName(u"fixedChargeAlert"_s);
        m_bodyLayout->addWidget(fixed);
    }
    m_bodyLayout->addWidget(buildCustomerSelector(*this, m_body));
    // buildLoyaltySection() would show a default customer's points if there were none, so the
    // customer is tested here. A contract's charge gets no loyalty block.
    if (cart.selectedCustomer() && !cart.rentaUid())
        m_bodyLayout->addWidget(buildLoyaltySection(*this, m_body));
    if (enterprise.businessType() == u"farmacia"_s && cart.hasPrescriptionItems())
        m_bodyLayout->addWidget(buildPrescriptionCard(*this, m_body));

    // The old heading is on its way to deletion, so the pointer has to be renewed in every
    // rebuild; productsHeading() reads through it.
    m_productsHeading = new KitLabel(u"Productos ("_s + formatQuantity(cart.itemCount()) + u")"_s,
                                     &AppTextTheme::titleSmall, nullptr, m_body);
    m_productsHeading->setObjectName(u"productsHeading"_s);
    m_bodyLayout->addWidget(m_productsHeading);
    if (cart.items().empty()) {
        auto *empty = new KitLabel(u"El carrito está vacío"_s, &AppTextTheme::bodyMedium,
                                   &AppColors::mutedForeground, m_body);
        empty->setObjectName(u"emptyCart"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(96);
        m_bodyLayout->addWidget(empty);
    }
    bool first = true;
    for (const CartItem &line : cart.items()) {
        if (!first)
            m_bodyLayout->addWidget(cartDivider(m_body));
        first = false;
        // A contract's or an exit's lines are charged as they came: no stepper.
        std::function<void(double)> onStep;
        // The line is captured by copy: the cart may change its list before the stepper is tapped,
        // and a reference into it could then dangle.
        if (!cart.chargesFixedLines())
            onStep = [this, line](const double q) { step(line, q); };
        m_bodyLayout->addWidget(new CartItemTile(line, *m_images, std::move(onStep), m_body));
    }
    // Takes up the spare height, so a short ticket stays at the top instead of spreading out.
    m_bodyLayout->addStretch(1);

    refreshHeader();
    m_footer->refresh();
    // Waits for the event loop, because the new widgets are not laid out yet and the bar would cut
    // the value to an outdated range. If the ticket became shorter, the bar limits it: 400 with a
    // new maximum of 250 ends at 250. With m_scroll as context, nothing runs once the sheet is
    // deleted.
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrolled] {
        scroll->verticalScrollBar()->setValue(scrolled);
    });
}

// Read from the layout, so the order is the ticket's and tiles of an earlier rebuild, already
// taken out, do not appear. Alerts, dividers and the stretch fail the cast and are passed over.
std::vector<CartItemTile *> CartModal::tiles() const
{
    std::vector<CartItemTile *> result;
    for (int i = 0; i < m_bodyLayout->count(); ++i) {
        if (auto *tile = qobject_cast<CartItemTile *>(m_bodyLayout->itemAt(i)->widget()))
            result.push_back(tile);
    }
    return result;
}

QString CartModal::productsHeading() const
{
    return m_productsHeading ? m_productsHeading->text() : QString();
}

// Takes the new quantity, not the difference: plus on a line of 2 arrives as 3. The tile is not
// touched here; it is replaced when the cart reports its change.
void CartModal::step(const CartItem &line, const double newQuantity)
{
    pricing().updateQuantityWithAutoPrice(m_state.cart(), line, newQuantity);
}

QCoro::Task<void> CartModal::_abrirCobro()
{
    CartProvider &cart = m_state.cart();
    // In a pharmacy an incomplete prescription comes before the checkout. After its sheet the
    // method ends even if the prescription is now complete, so charging takes another tap.
    if (m_state.enterprise().businessType() == u"farmacia"_s && cart.hasPrescriptionItems() &&
        !cart.isPrescriptionComplete(m_state.products().products())) {
        co_await showPrescriptionSheet(this);
        co_return;
    }
    if (!m_hooks.openCheckout)
        co_return;
    QPointer<CartModal> self(this);
    // A copy, so that the function and whatever it captured stay alive in this coroutine even if
    // the modal and its hooks are destroyed during the checkout.
    const auto openCheckout = m_hooks.openCheckout;
    // Named first: no temporary in the co_await expression (the compiler destroys those twice).
    std::function<void()> closeSheet = [self] {
        if (self)
            self->close();
    };
    QCoro::Task<void> checkout = openCheckout(this, m_state, std::move(closeSheet));
    co_await std::move(checkout);
}

QCoro::Task<void> CartModal::openLayaway()
{
    QPointer<CartModal> self(this);
    const bool created = co_await showLayawaySheet(this);
    // Only a layaway that was created closes the sheet; after a cancelled one the ticket stays
    // open as it was.
    if (created && self)
        self->close();
}

QCoro::Task<void> CartModal::holdTicket()
{
    // One hold at a time: a second tap while the first is stored would hold the ticket twice.
    if (m_holding)
        co_return;
    QPointer<CartModal> self(this);
    m_holding = true;
    // The flag has to fall on both ways out, or a failed hold would block every later one until
    // the sheet is opened again. It is written only if the modal still exists, and the exception
    // goes on to the guard that run() put around the task.
    try {
        co_await _suspendCurrentSale(*this);
    } catch (...) {
        if (self)
            m_holding = false;
        throw;
    }
    if (self)
        m_holding = false;
}

QCoro::Task<void> CartModal::quoteTicket()
{
    co_await _quoteCurrentSale(*this);
}

QCoro::Task<void> CartModal::openDiscount()
{
    co_await _openDiscountDialog(this, m_state.cart());
}

QCoro::Task<void> CartModal::emptyTicket()
{
    QPointer<CartModal> self(this);
    // Nothing to empty, so no question either.
    if (m_state.cart().itemCount() == 0)
        co_return;
    // Everything on the ticket goes at once: ask first.
    const bool confirmed = co_await confirmEmptyTicket(this);
    // The modal may have gone while the question was open, and m_state is reached through it.
    if (!confirmed || !self)
        co_return;
    // The sheet stays open and shows the empty ticket after the next rebuild.
    m_state.cart().clear();
}
