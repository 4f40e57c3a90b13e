#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/models/quote.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/queued_call.h"

class AppOverlay;
struct CartItem;
class AppState;
class CartImageCache;
class CartItemTile;
class CartTicketFooter;
class KitLabel;
class PosPricing;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// What the ticket sheet opens that lives elsewhere. Checkout left empty keeps "Cobrar"
// disabled.
struct CartModalHooks
{
    // Checkout over `context` on the sheet's own state tree; `onSaleCompleted` closes the ticket
    // sheet.
    std::function<QCoro::Task<void>(QWidget *context, AppState &state,
                                    std::function<void()> onSaleCompleted)>
        openCheckout;
    // Shares a saved quote as a PDF; the quote PDF of the printing module unless given.
    std::function<QCoro::Task<void>(QWidget *context, Quote quote)> shareQuotePdf;
};

// "Venta actual": the open ticket over the sale screen, with its lines, customer, loyalty
// reward, prescription card and totals, and the actions that hold, lay away, quote, empty or
// charge it. Everything it shows comes from the ticket and the business settings, redrawn after
// each of their changes.
class CartModal final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartModal)

public:
    static constexpr double kOpenExtent = 0.9;
    static constexpr double kMinExtent = 0.5;
    static constexpr double kMaxExtent = 0.95;

    CartModal(AppOverlay &overlay, AppState &state, QWidget *host, CartModalHooks hooks);
    ~CartModal() override;

    AppState &state() const { return m_state; }
    const CartModalHooks &hooks() const { return m_hooks; }
    // The sale screen under the sheet; it outlives the sheet (null once it is gone).
    QWidget *host() const { return m_host; }
    // Still on screen: not closed and not closing.
    bool isShown() const;
    void close();
    // Line pricing with the settings of this moment.
    PosPricing pricing() const;
    CartImageCache &images() const { return *m_images; }

    // Share of the window's height.
    double extent() const { return m_extent; }
    void setExtent(double extent);

    // The parts, for the sale screen's tests and the pictures.
    QToolButton *layawayButton() const { return m_layaway; }
    QToolButton *holdButton() const { return m_hold; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *backButton() const { return m_back; }
    CartTicketFooter *footer() const { return m_footer; }
    QWidget *body() const { return m_body; }
    std::vector<CartItemTile *> tiles() const;
    QString productsHeading() const;
    // Redraws at once what a change scheduled.
    void rebuildNow();

    // The actions of the header and footer.
    QCoro::Task<void> _abrirCobro();
    QCoro::Task<void> openLayaway();
    QCoro::Task<void> holdTicket();
    QCoro::Task<void> quoteTicket();
    QCoro::Task<void> emptyTicket();
    QCoro::Task<void> openDiscount();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void refreshHeader();
    void run(QCoro::Task<void> task, const QString &where);
    void step(const CartItem &line, double newQuantity);

    AppOverlay &m_overlay;
    AppState &m_state;
    QPointer<QWidget> m_host;
    CartModalHooks m_hooks;
    CartImageCache *m_images;
    double m_extent = kOpenExtent;
    std::optional<int> m_dragStartY;
    double m_dragStartExtent = kOpenExtent;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    bool m_holding = false;

    QWidget *m_header = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_layaway = nullptr;
    QToolButton *m_hold = nullptr;
    QToolButton *m_clear = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    KitLabel *m_productsHeading = nullptr;
    CartTicketFooter *m_footer = nullptr;
};

// Opens the ticket sheet over `context` (the sale screen) and completes when it has closed.
QCoro::Task<void> showCartModal(QWidget *context, CartModalHooks hooks = {});
