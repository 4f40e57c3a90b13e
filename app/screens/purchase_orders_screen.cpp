/*
 * Shows purchase orders read from the server and runs what can be done with each. _cargar fetches
 * them into m_ordenes, or sets m_error on failure, and then rebuild() redraws header, columns,
 * rows and empty state from those fields. Tapping a row opens a sheet whose buttons lead to the
 * wizard, to _accion or, through a reason dialog, to _cancelar. Orders are not edited locally: a
 * successful action and the wizard's end both lead back to _cargar. The coroutines can outlive the
 * screen, so they hold a QPointer and test it after waiting before touching members.
 */
#include "app/screens/purchase_orders_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/auth_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/services/api_exception.h"
#include "app/services/purchase_orders_api.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"

using namespace Qt::StringLiterals;
using purchaseorders::num;
using purchaseorders::text;

namespace {

// Pull-to-refresh; the list may be given new rows (and a new refresh) while it runs.
QCoro::Task<void> reloadOrders(QPointer<PurchaseOrdersScreen> screen)
{
    // The refresh callback holds only a weak pointer, so a pull that arrives after the screen is
    // gone ends here without a load.
    if (!screen)
        co_return;
    QCoro::Task<void> loading = screen->_cargar();
    co_await std::move(loading);
}

// One ordered product: its name over what was received of what was ordered and what it cost,
// in the units it was ordered in and in the product's own.
class OrderLineRow final : public QWidget
{
public:
    OrderLineRow(const QString &name, const purchaseorders::LineFigures &figures)
    {
        setObjectName(u"OrderLineRow"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(2);
        auto *title = new KitLabel(name, &AppTextTheme::bodyLarge);
        title->setWordWrap(true);
        column->addWidget(title);
        auto *quantities = new KitLabel(figures.quantities, &AppTextTheme::bodyMedium);
        quantities->setObjectName(u"OrderLineQuantities"_s);
        quantities->setTabular(true);
        quantities->setWordWrap(true);
        column->addWidget(quantities);
        auto *cost =
            new KitLabel(figures.cost, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        cost->setObjectName(u"OrderLineCost"_s);
        cost->setTabular(true);
        cost->setWordWrap(true);
        column->addWidget(cost);
    }
};

} // namespace

// Gathers what the rules need to word one line: the unit it was ordered in and the product's own
// unit. A line with factor_conversion 12 and no presentacion_nombre takes the name of the
// product's active presentation whose factor is 12. A product absent from the catalogue gives an
// empty unit symbol.
purchaseorders::LineFigures PurchaseOrdersScreen::lineFiguresOf(const Json &line) const
{
    const QString productUid = text(line, "producto_uid");
    const Product *product = m_state.products().productByUid(productUid);
    // A line without a factor counts as ordered in the product's own unit, hence 1.
    const Json *factorValue =
        line.is_object() ? json::firstPresent(line, {"factor_conversion"}) : nullptr;
    const double factor = factorValue ? num(factorValue) : 1;
    // The order names its unit when it can; else the catalogue's presentation of that size.
    QString presentation = text(line, "presentacion_nombre");
    // At factor 1 there is no presentation to look for, so the name stays empty.
    if (presentation.isEmpty() && factor != 1) {
        for (const ProductPresentation &p : m_state.products().cachedPresentationsFor(productUid)) {
            // The factors are compared exactly, with no tolerance: 12 matches 12 but not 12.5.
            // When two active presentations share a factor, the first in the cached list gives the
            // name.
            if (p.isActive && p.factorConversion == factor) {
                presentation = p.nombre;
                break;
            }
        }
    }
    return purchaseorders::lineFigures(line, presentation,
                                       product ? product->kind->unitSymbol : QString());
}

PurchaseOrdersScreen::PurchaseOrdersScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // The empty state comes first because the list is constructed with it. Its message is still
    // blank, so the first rebuild() finds a difference and replaces it.
    m_empty = new EmptyStateWidget(AppIconName::checklist, u"Sin órdenes de compra"_s, QString());
    m_list = new DataListView(m_empty);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);

    AppScaffold::Inputs inputs;
    inputs.title = u"Órdenes de compra"_s;
    inputs.subtitle = u"Primero la orden; al llegar la mercancía se recibe como compra."_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // A change of session can change what mayAct() answers, and with it the "Nueva orden" button.
    // This redraws from the fields already held, without asking the server again.
    connect(&state.auth(), &AuthProvider::changed, this, [this] { m_rebuildQueue.schedule(); });
    // A synchronisation may have taken a purchase that received an order: when a run ends the
    // orders are read again, so a received order no longer reads "Enviada".
    SyncService &sync = state.sync();
    // Seeded with the present state, so a run already under way when the screen opens also has its
    // end noticed.
    m_syncRunning = sync.sincronizando();
    connect(&sync, &SyncService::changed, this, [this, &sync] {
        // The signal is not taken as an end by itself: only the step from running to stopped
        // reloads. Running then stopped gives one load; stopped then stopped gives none.
        const bool ended = m_syncRunning && !sync.sincronizando();
        m_syncRunning = sync.sincronizando();
        if (ended)
            _cargar();
    });
    // Needs m_scaffold, m_list and m_empty, so it comes after all three exist. With m_loaded still
    // false it draws the list as loading until the first answer.
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { _cargar(); });
}

bool PurchaseOrdersScreen::mayAct() const
{
    return m_state.auth().can(PermissionAction::createPurchase);
}

// Draws everything from m_ordenes, m_error, m_loaded, the load counter and the user's permission.
// Code that changes one of these has to call it, or the screen keeps showing the old state.
void PurchaseOrdersScreen::rebuild()
{
    // This run already draws the latest state, so a queued rebuild would only repeat it.
    m_rebuildQueue.cancel();
    const bool act = mayAct();
    std::optional<AppAction> primary;
    if (act)
        primary = AppAction{u"Nueva orden"_s, AppIcons::icon(AppIconName::add),
                            [this] { _abrirAsistente(); }};
    m_scaffold->setHeader(u"Órdenes de compra"_s,
                          u"Primero la orden; al llegar la mercancía se recibe como compra."_s,
                          primary);

    QList<DataColumnDef<Json>> columns;
    DataColumnDef<Json> order;
    order.label = u"Orden"_s;
    order.flex = 3;
    order.cell = [](const Json &o) {
        return purchaseorders::joined(text(o, "folio"), text(o, "proveedor_nombre"));
    };
    columns.append(order);
    DataColumnDef<Json> date;
    date.label = u"Fecha"_s;
    date.flex = 1;
    date.cell = [](const Json &o) { return purchaseorders::dateText(o); };
    columns.append(date);
    DataColumnDef<Json> state;
    state.label = u"Estado"_s;
    state.flex = 1;
    state.cell = [](const Json &o) { return purchaseorders::badgeFor(text(o, "estado")).text; };
    state.look = [](const Json &o) {
        DataCellLook look;
        look.badge = purchaseorders::badgeFor(text(o, "estado")).variant;
        return look;
    };
    columns.append(state);
    DataColumnDef<Json> total;
    total.label = u"Total"_s;
    total.flex = 1;
    total.numeric = true;
    total.cell = [](const Json &o) { return AppFormat::money(num(o, "total_estimado")); };
    columns.append(total);

    // Rows already held stay visible during a reload; the loading state needs an empty list. A
    // retry after a failure shows it again, because _cargar clears m_error before its first
    // rebuild.
    DataListOptions<Json> options;
    // The first load shows the list's spinner, until it has failed or answered.
    options.loading = (loading() || !m_loaded) && m_ordenes.empty() && !m_error;
    // The permission is asked at the moment of the tap, not when the list was drawn.
    options.onTap = [this](const Json &o) { _detalle(o, mayAct()); };
    QPointer<PurchaseOrdersScreen> self(this);
    options.onRefresh = [self] { return reloadOrders(self); };

    // A failed load is told by the empty list; pulling down retries.
    const QString title = m_error ? *m_error : u"Sin órdenes de compra"_s;
    const QString message = m_error ? u"Jala hacia abajo para reintentar."_s
                                    : u"Crea una orden y recíbela cuando llegue la mercancía."_s;
    const bool offersNew = !m_error && act;
    // The widget is replaced only when its title, message or button would differ, so repeated
    // rebuilds with the same outcome keep the existing one.
    if (m_empty->title() != title || m_empty->message() != message ||
        bool(m_empty->actionButton()) != offersNew) {
        m_empty = new EmptyStateWidget(
            AppIconName::checklist, title, message, offersNew ? u"Nueva orden"_s : QString(),
            offersNew ? std::function<void()>([this] { _abrirAsistente(); })
                      : std::function<void()>());
        m_list->setEmptyState(m_empty);
    }
    m_list->setItems(QList<Json>(m_ordenes.cbegin(), m_ordenes.cend()), columns, options);
}

// Loads may overlap, for instance when a synchronisation ends during a pull to refresh. Each
// answer replaces the whole list, so the last one to arrive is what stays.
QCoro::Task<void> PurchaseOrdersScreen::_cargar()
{
    QPointer<PurchaseOrdersScreen> self(this);
    ApiService *api = m_state.services().api;
    // A counter rather than a flag: with two loads running, the first to finish leaves 1 and
    // loading() remains true.
    ++m_loadsRunning;
    m_error.reset();
    rebuild();
    try {
        // Having no API service takes the same path as a lost connection, so the user reads the
        // same offline text.
        if (!api)
            throw ApiException(u"Sin conexión a internet"_s, TipoError::sinConexion);
        QCoro::Task<std::vector<Json>> request = PurchaseOrdersApi(*api).list();
        // Held in a local first, so a request that throws leaves the previous orders in place.
        std::vector<Json> orders = co_await std::move(request);
        if (self)
            m_ordenes = std::move(orders);
    } catch (const ApiException &e) {
        if (self) {
            // These three kinds share the offline text; any other kind shows the exception's own
            // message.
            const bool offline = e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
                                 e.tipo() == TipoError::servidor;
            m_error = offline ? kOffline : e.mensaje();
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << u"[Compras] Órdenes ilegibles: "_s + QString::fromUtf8(e.what());
        if (self)
            m_error = u"No se pudieron leer las órdenes de compra."_s;
    }
    if (!self)
        co_return;
    // Both fields are set before rebuild(), which reads them; otherwise an empty answer would
    // still be drawn as loading. m_loaded becomes true after a failure too.
    --m_loadsRunning;
    m_loaded = true;
    rebuild();
}

// The order is taken by value because the sheet stays open across a suspension, during which a
// reload may replace m_ordenes and the row it came from.
QCoro::Task<void> PurchaseOrdersScreen::_detalle(const Json order, const bool mayAct)
{
    QPointer<PurchaseOrdersScreen> self(this);
    // Settled once on opening: the buttons do not follow later changes of the order or of the
    // permission.
    const purchaseorders::Actions allowed = purchaseorders::actionsFor(order, mayAct);
    EntitySheetOptions options;
    options.description =
        purchaseorders::joined(text(order, "proveedor_nombre"), text(order, "almacen_nombre"));
    // Without an allowed action, options.actions stays unset and no button bar is built.
    if (allowed.any()) {
        options.actions = [self, order, allowed](AppOverlay &overlay) -> QWidget * {
            auto *bar = new QWidget;
            // One button per line: side by side, "Recibir mercancía" and "Marcar como enviada"
            // were cut on a narrow sheet.
            auto *row = new QVBoxLayout(bar);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            QPointer<AppOverlay> sheet(&overlay);
            // Captures by reference are only for building the bar; the click handler keeps its own
            // copies of the sheet pointer and the action, as it runs long after this function has
            // returned.
            const auto add = [&](QPushButton *button, std::function<void()> then) {
                QObject::connect(button, &QPushButton::clicked, button, [sheet, then] {
                    // The sheet closes first.
                    if (sheet)
                        sheet->finish();
                    then();
                });
                row->addWidget(button);
            };
            if (allowed.receive) {
                QPushButton *receive = kitButton(u"Recibir mercancía"_s, KitButtonVariant::filled);
                receive->setIcon(
                    AppIcons::icon(AppIconName::inventory, &AppColors::primaryForeground));
                // Passing the order is what makes the wizard receive it instead of creating a new
                // one.
                add(receive, [self, order] {
                    if (self)
                        self->_abrirAsistente(order);
                });
            }
            if (allowed.send) {
                QPushButton *send = kitButton(u"Marcar como enviada"_s, KitButtonVariant::outlined);
                send->setIcon(AppIcons::icon(AppIconName::send));
                add(send, [self, order] {
                    if (self)
                        self->_accion(order, u"enviar"_s, u"Orden marcada como enviada"_s);
                });
            }
            if (allowed.cancel) {
                QPushButton *cancel = kitButton(u"Cancelar orden"_s, KitButtonVariant::destructive);
                add(cancel, [self, order] {
                    if (self)
                        self->_cancelar(order);
                });
            }
            return bar;
        };
    }
    // Each line in the units it was ordered in and in the product's own, as receiving counts.
    std::vector<std::pair<QString, purchaseorders::LineFigures>> lines;
    // Figures are worked out before the sheet opens, so its builder holds plain values and does
    // not need the screen. An order without a "detalles" array gives a sheet with no product rows.
    const Json *details = order.is_object() ? json::firstPresent(order, {"detalles"}) : nullptr;
    if (details && details->is_array()) {
        for (const Json &line : *details)
            lines.emplace_back(text(line, "nombre_producto"), lineFiguresOf(line));
    }
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Orden "_s + text(order, "folio"),
        [order, lines](AppOverlay &) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            const purchaseorders::Badge badge = purchaseorders::badgeFor(text(order, "estado"));
            column->addWidget(new AppBadge(badge.text, badge.variant), 0, Qt::AlignLeft);
            column->addSpacing(8);
            column->addWidget(new DetailRow(u"Fecha"_s, purchaseorders::dateText(order)));
            column->addWidget(new DetailRow(
                u"Total estimado"_s, AppFormat::money(num(order, "total_estimado")), true, true));
            const QString reason = text(order, "motivo_cancelacion");
            if (!reason.isEmpty())
                column->addWidget(new DetailRow(u"Motivo de cancelación"_s, reason));
            column->addSpacing(16);
            column->addWidget(
                new KitLabel(u"Productos (recibido / pedido)"_s, &AppTextTheme::titleSmall));
            column->addSpacing(4);
            for (const auto &[name, figures] : lines)
                column->addWidget(new OrderLineRow(name, figures));
            return box;
        },
        options);
    // The sheet's result is ignored, since each button has already started its own action.
    co_await std::move(sheet);
}

QCoro::Task<void> PurchaseOrdersScreen::_cancelar(const Json order)
{
    QPointer<PurchaseOrdersScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::compra, u"Cancelar orden de compra"_s,
        u"Se cancelará la orden "_s + text(order, "folio") + u". Ya no podrá recibirse."_s,
        u"Cancelar orden"_s, u"Volver"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means the dialog was dismissed, so nothing is sent and the order stays as it was.
    if (!reason || !self)
        co_return;
    Json body = Json::object();
    body["motivo"] = json::fromQString(*reason);
    QCoro::Task<void> acting = _accion(order, u"cancelar"_s, u"Orden cancelada"_s, body);
    co_await std::move(acting);
}

// Posts one action for the order, tells the outcome in a snack and reloads on success. Parameters
// are by value because callers such as the "enviar" button drop the task at once, and the
// coroutine still needs them after its arguments are gone.
QCoro::Task<void> PurchaseOrdersScreen::_accion(const Json order, const QString action,
                                                const QString successText, const Json body)
{
    QPointer<PurchaseOrdersScreen> self(this);
    ApiService *api = m_state.services().api;
    if (!api)
        co_return;
    try {
        // The uid travels as one percent-encoded segment of the path.
        QCoro::Task<Json> request =
            PurchaseOrdersApi(*api).action(text(order, "uid"), action, body);
        co_await std::move(request);
    } catch (const ApiException &e) {
        if (self)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
        // A failed action changes nothing here: the list is neither altered nor reloaded.
        co_return;
    } catch (const std::exception &e) {
        qDebug().noquote() << u"[Compras] Acción de orden fallida: "_s +
                                  QString::fromUtf8(e.what());
        if (self)
            showAppSnack(this, u"No se pudo completar la acción. Intenta de nuevo."_s,
                         AppSnackKind::error);
        co_return;
    }
    if (!self)
        co_return;
    showAppSnack(this, successText, AppSnackKind::success);
    // The new status is read from the server rather than written into m_ordenes, so the badge and
    // the allowed actions follow what it recorded.
    _cargar();
}

PurchaseScannerWizard *PurchaseOrdersScreen::_abrirAsistente(std::optional<Json> orden)
{
    PurchaseWizardConfig config;
    config.manual = true;
    // Without an order the wizard creates one (modoOrden true); with an order it receives that
    // order's goods (modoOrden false).
    config.modoOrden = !orden.has_value();
    config.orden = std::move(orden);
    PurchaseScannerWizard *wizard = PurchaseScannerWizard::open(this, m_state, config);
    if (!wizard)
        return nullptr;
    // Whatever the wizard ended with, the list is read again.
    QPointer<PurchaseOrdersScreen> self(this);
    // Tied to the wizard's destruction, so finishing and abandoning it both trigger the reload.
    connect(wizard, &QObject::destroyed, this, [self] {
        if (self)
            self->_cargar();
    });
    return wizard;
}
