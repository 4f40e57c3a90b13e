// Purchase orders in the wizard: saving the rows as a new order, choosing an open order and
// turning its pending lines into rows.

#include "app/screens/purchase_scanner_wizard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/services/api_exception.h"
#include "app/services/purchase_orders_api.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"

using namespace Qt::StringLiterals;

namespace {

// One order of the sheet; a tap closes the sheet answering its place in the list.
class OrderLine final : public QWidget
{
public:
    // A plain widget takes no keyboard focus by default, so StrongFocus is what lets
    // keyPressEvent() be reached by tabbing or clicking. The accessible name stands in for the
    // button text a screen reader would otherwise read.
    OrderLine(const QString &title, const QString &subtitle, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 10, 4, 10);
        row->setSpacing(12);
        auto *icon = new QLabel;
        icon->setPixmap(
            MaterialIcons::icon(u"assignment"_s, &AppColors::mutedForeground).pixmap(22, 22));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new KitLabel(title, &AppTextTheme::bodyLarge));
        texts->addWidget(new KitLabel(subtitle, &AppTextTheme::bodySmall));
        row->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acting on the release, and only inside the widget, lets the user cancel a tap by
        // dragging off the line before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Key_Return is the main key and Key_Enter the one on the keypad, so both are needed.
        // Other keys go to the base class, which lets them reach the parent widgets.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Answers true only after the order was created and the wizard closed. Each refusal or API failure
// answers false and leaves the rows untouched.
QCoro::Task<bool> PurchaseScannerWizard::_guardarOrden()
{
    const std::vector<Json> lines = purchaseorders::orderLines(m_items);
    if (!m_supplierUid || !m_warehouseUid) {
        showAppSnack(this, u"Selecciona proveedor y almacén"_s, AppSnackKind::warning);
        co_return false;
    }
    // Tested on the converted lines and not on m_items, because a list with rows can still yield
    // no line for the order.
    if (lines.empty()) {
        showAppSnack(this, u"No hay productos mapeados para la orden"_s, AppSnackKind::warning);
        co_return false;
    }
    ApiService *api = m_state.services().api;
    if (!api)
        co_return false;
    QPointer<PurchaseScannerWizard> self(this);
    // Declared outside the try because the folio is read from it after the handlers.
    Json answer;
    try {
        QCoro::Task<Json> request = PurchaseOrdersApi(*api).create(
            purchaseorders::newOrder(*m_supplierUid, *m_warehouseUid, lines));
        answer = co_await std::move(request);
    } catch (const ApiException &e) {
        if (self && shown())
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
        co_return false;
    }
    // The server has already answered by now, so false here does not mean that the creation
    // failed, only that no wizard is on screen to report it.
    if (!self || !shown())
        co_return false;
    showAppSnack(this,
                 u"Orden "_s + purchaseorders::text(answer, "folio") + u" guardada como borrador"_s,
                 AppSnackKind::success);
    closeWizard();
    co_return true;
}

// Runs in stages, each of which can end it without changing the wizard: fetching the open orders,
// choosing one, and confirming that the previous order's rows may go. Only _aplicarOrden() at the
// end writes to the members.
QCoro::Task<void> PurchaseScannerWizard::_cargarOrden()
{
    QPointer<PurchaseScannerWizard> self(this);
    ApiService *api = m_state.services().api;
    if (!api)
        co_return;
    std::vector<Json> orders;
    try {
        QCoro::Task<std::vector<Json>> request =
            PurchaseOrdersApi(*api).list(PurchaseOrdersApi::kOpenStates);
        orders = co_await std::move(request);
    } catch (const ApiException &e) {
        if (self && shown())
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
        co_return;
    } catch (const std::exception &e) {
        // Failures other than an ApiException, such as an answer of the wrong shape, put their
        // detail in the debug log, while the user gets a general sentence.
        qDebug().noquote() << u"[Compras] Órdenes ilegibles: "_s + QString::fromUtf8(e.what());
        if (self && shown())
            showAppSnack(this, u"No se pudieron leer las órdenes de compra."_s,
                         AppSnackKind::error);
        co_return;
    }
    if (!self || !shown())
        co_return;
    if (orders.empty()) {
        showAppSnack(this, u"No hay órdenes de compra pendientes de recibir."_s);
        co_return;
    }
    EntitySheetOptions options;
    options.description = u"Sus productos pendientes se cargan solos; puedes agregar más."_s;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Orden de compra"_s,
        [orders](AppOverlay &overlay) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            QPointer<AppOverlay> held(&overlay);
            for (std::size_t i = 0; i < orders.size(); ++i) {
                const Json &order = orders[i];
                const int index = int(i);
                column->addWidget(new OrderLine(
                    purchaseorders::joined(purchaseorders::text(order, "folio"),
                                           purchaseorders::text(order, "proveedor_nombre")),
                    purchaseorders::joined(purchaseorders::text(order, "almacen_nombre"),
                                           purchaseorders::text(order, "estado")),
                    [held, index] {
                        if (held)
                            held->finish(index);
                    }));
            }
            return box;
        },
        options);
    const QVariant picked = co_await std::move(sheet);
    if (!self || !shown() || !picked.isValid())
        co_return;
    const int index = picked.toInt();
    // The index is checked before the cast to size_t below, where a negative value would turn into
    // a huge one.
    if (index < 0 || index >= int(orders.size()))
        co_return;
    // The reference stays valid across the confirmation's co_await because `orders` lives in this
    // coroutine's frame.
    const Json &order = orders[std::size_t(index)];
    // Choosing the order already loaded stops here, before the question about dropping its rows
    // and before they are merged a second time.
    if (m_orderUid && *m_orderUid == purchaseorders::text(order, "uid")) {
        showAppSnack(this,
                     u"La orden "_s + m_orderFolio.value_or(QString()) + u" ya está cargada."_s);
        co_return;
    }
    // Another order's lines give way to this one's: never without asking.
    if (const int dropped = purchaseorders::previousOrderRows(m_items); dropped > 0) {
        AppConfirmOptions confirm;
        confirm.cancelLabel = u"Volver"_s;
        QCoro::Task<bool> asking = showAppConfirmDialog(
            this, u"Cambiar de orden"_s,
            u"Se quitan "_s + AppFormat::count(dropped, u"artículo"_s, u"artículos"_s) +
                u" que vinieron de la orden "_s + m_orderFolio.value_or(QString()) +
                u" y se cargan los de "_s + purchaseorders::text(order, "folio") +
                u". Lo leído del ticket y lo agregado a mano se queda."_s,
            u"Cambiar de orden"_s, confirm);
        const bool confirmed = co_await std::move(asking);
        // The dialog is another wait during which the wizard may have gone, so `self` and shown()
        // are tested again before the answer is used.
        if (!self || !shown() || !confirmed)
            co_return;
    }
    _aplicarOrden(order);
}

void PurchaseScannerWizard::_aplicarOrden(const Json &order)
{
    const purchaseorders::AppliedOrder applied =
        purchaseorders::applyOrder(order, lookup(), m_state.enterprise().suppliers(),
                                   m_state.enterprise().warehouses(), selectedBranchUid());
    // applyOrder() works out its result without touching the members, so a refusal here leaves the
    // rows, the supplier and the previous order as they were.
    if (!applied.refusal.isEmpty()) {
        showAppSnack(this, applied.refusal, AppSnackKind::error);
        return;
    }
    // Once this is set, _processImage() merges a later ticket reading into the rows where it would
    // otherwise replace them.
    m_orderUid = applied.uid;
    m_orderFolio = applied.folio;
    // What was read from the ticket and typed stays: the order's lines join it.
    const purchaseorders::OrderMerge merge = purchaseorders::mergeOrder(m_items, applied.rows);
    m_items = merge.rows;
    // The rows were replaced by the merged list, so the position starts over at the first one.
    m_currentIndex = 0;
    m_showAll = false;
    // The supplier and warehouse are replaced only when the order supplied them; otherwise the
    // current selections stay.
    if (applied.supplierUid)
        m_supplierUid = applied.supplierUid;
    if (applied.warehouseUid)
        m_warehouseUid = applied.warehouseUid;
    refresh();
    // At most one notice appears: a warning takes precedence over the count of kept rows, and an
    // order that brings neither loads without a message.
    if (!applied.warning.isEmpty())
        showAppSnack(this, applied.warning, AppSnackKind::warning);
    else if (merge.kept > 0)
        showAppSnack(this,
                     u"Orden "_s + applied.folio +
                         u" cargada. Lo que leíste y escribiste se quedó en "_s +
                         AppFormat::count(merge.kept, u"artículo"_s, u"artículos"_s) + u"."_s,
                     AppSnackKind::success);
}
