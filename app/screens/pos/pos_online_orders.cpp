/*
 * Fetches the online orders waiting for payment, lists them in a sheet and turns the chosen one
 * into the till's ticket. The orders are held in m_pedidosPorCobrar, which a current answer
 * replaces; the sheet works on a copy taken when it opens. Its charge button runs
 * _cobrarPedidoEnLinea(), which asks the server for the order's ticket and loads it into the cart,
 * and success closes the sheet. The cart's online order link then decides whether the cart opens
 * or the search gets the focus. The coroutines keep guarded pointers and test them after waiting,
 * since the screen may be gone by then.
 */
#include "app/screens/pos/pos_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/customer.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/services/api_exception.h"
#include "app/services/connectivity_service.h"
#include "app/services/online_orders_api.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/pos/pos_empty_state.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/pos/pos_icons.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/ui/app_spinner.h"

namespace {

QString onlineOrderPaymentLabel(const QString &key)
{
    if (key == QStringLiteral("al_recoger"))
        return QStringLiteral("Paga al recoger");
    if (key == QStringLiteral("contra_entrega"))
        return QStringLiteral("Contra entrega");
    if (key == QStringLiteral("transferencia"))
        return QStringLiteral("Transferencia");
    // A key without a label is shown as it came, so the row keeps its payment part even for a kind
    // not listed above.
    return key;
}

// The rows of the online orders sheet; one order at a time may be charged.
class OnlineOrdersList final : public QWidget
{
public:
    // With no orders the list holds just the empty state and m_buttons stays empty, so
    // setCharging() has nothing to go through. The charge function is copied into the handler of
    // each row's button.
    OnlineOrdersList(const std::vector<PedidoPorCobrar> &pedidos,
                     std::function<void(const QString &)> charge)
    {
        setObjectName(QStringLiteral("OnlineOrdersList"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        if (pedidos.empty()) {
            column->addWidget(new PosEmptyState(
                QStringLiteral("public"), QStringLiteral("Sin pedidos por cobrar"),
                QStringLiteral("Los pedidos aceptados de la tienda en línea aparecen aquí.")));
        }
        for (const PedidoPorCobrar &pedido : pedidos)
            column->addWidget(row(pedido, charge));
        column->addStretch(1);
    }

    // An empty uid means that no charge is under way: the buttons are enabled and read "Cobrar"
    // again. With rows a and b, setCharging("a") disables both, swaps the text of a for its
    // spinner and leaves the text of b.
    void setCharging(const QString &uid)
    {
        for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
            const bool thisOne = it.key() == uid;
            it.value()->setEnabled(uid.isEmpty());
            it.value()->setText(thisOne ? QString() : QStringLiteral("Cobrar"));
            // row() fills both hashes under the same uid, so this lookup finds a spinner for the
            // button at hand; a missing key would give a null pointer.
            m_spinners.value(it.key())->setVisible(thisOne);
        }
    }

private:
    QWidget *row(const PedidoPorCobrar &pedido, const std::function<void(const QString &)> &charge)
    {
        auto *card = new KitSurface(
            KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, 12, false, false}, this);
        card->setObjectName(QStringLiteral("OnlineOrderRow"));
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(14, 12, 14, 12);
        line->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *first = new PosText(&AppTextTheme::titleSmall, &AppColors::foreground);
        first->setWeight(600);
        first->setText(QStringLiteral("#") + QString::number(pedido.folio) + QStringLiteral(" · ") +
                       pedido.clienteNombre);
        texts->addWidget(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(6);
        // Any value other than "envio" is shown as a pick-up, and further down any state other
        // than "listo" as accepted.
        const bool envio = pedido.entrega == QStringLiteral("envio");
        second->addWidget(
            new PosIconView(envio ? QStringLiteral("local_shipping") : QStringLiteral("store"), 16,
                            &AppColors::mutedForeground, card));
        auto *detail = new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
        // Gives a line such as "Recoge · Paga al recoger · Listo", followed by the day and time of
        // creation in the till's own time zone.
        detail->setText(QStringList{
            envio ? QStringLiteral("Envío") : QStringLiteral("Recoge"),
            onlineOrderPaymentLabel(pedido.pago),
            pedido.estado == QStringLiteral("listo") ? QStringLiteral("Listo")
                                                     : QStringLiteral("Aceptado"),
            pedido.creadoEn.toLocal().toQDateTime().toString(QStringLiteral("dd/MM HH:mm"))}
                            .join(QStringLiteral(" · ")));
        second->addWidget(detail, 1);
        texts->addLayout(second);
        auto *total = new PosText(&AppTextTheme::labelLarge, &AppColors::foreground);
        total->setTabular(true);
        total->setWeight(600);
        total->setText(AppFormat::money(pedido.total));
        texts->addWidget(total);
        line->addLayout(texts, 1);
        auto *button = kitButton(QStringLiteral("Cobrar"), KitButtonVariant::filled, card);
        button->setObjectName(QStringLiteral("ChargeOrder"));
        // Keeps the button from shrinking when its text is emptied to make room for the spinner.
        button->setMinimumWidth(96);
        auto *inside = new QHBoxLayout(button);
        inside->setContentsMargins(0, 0, 0, 0);
        auto *spinner = new AppSpinner(18, 2, button, &AppColors::primaryForeground);
        spinner->hide();
        inside->addWidget(spinner, 0, Qt::AlignCenter);
        // The handler keeps its own copy of the uid, because the reference to the order is only
        // good while the rows are being built.
        const QString uid = pedido.uid;
        QObject::connect(button, &QPushButton::clicked, this, [charge, uid] { charge(uid); });
        m_buttons.insert(uid, button);
        m_spinners.insert(uid, spinner);
        line->addWidget(button, 0, Qt::AlignVCenter);
        return card;
    }

    // Both hashes are keyed by order uid and only point at the widgets; the cards own them as
    // their children.
    QHash<QString, QPushButton *> m_buttons;
    QHash<QString, QWidget *> m_spinners;
};

} // namespace

// Offline, or after an API failure, the present list stays as it is. The failure is only logged,
// as the timer also runs this without anyone having asked.
QCoro::Task<void> PosScreen::_cargarPedidosEnLinea()
{
    QPointer<PosScreen> self(this);
    try {
        if (!m_state.connectivity().isOnline())
            co_return;
        const std::optional<Branch> &branch = m_state.branches().currentBranch();
        // Copied before the wait: the current branch may be another one by the time the answer
        // comes, and the two are compared then.
        const std::optional<QString> asked =
            branch ? std::optional<QString>(branch->uid) : std::nullopt;
        // Numbers the requests so that a late answer can be told apart. If requests 4 and 5 are
        // both out, the answer to 4 finds the counter at 5 and is dropped, whichever comes first.
        const int question = ++m_pedidosPregunta;
        OnlineOrdersApi api(*m_state.services().api);
        QCoro::Task<std::vector<PedidoPorCobrar>> asking = api.porCobrar(asked);
        std::vector<PedidoPorCobrar> pedidos = co_await std::move(asking);
        if (!self)
            co_return;
        // The orders of a branch left meanwhile, or an answer overtaken by a later question,
        // are not the list of the branch the till sells on now.
        const std::optional<Branch> &now = m_state.branches().currentBranch();
        if (question != m_pedidosPregunta ||
            (now ? std::optional<QString>(now->uid) : std::nullopt) != asked)
            co_return;
        m_pedidosPorCobrar = std::move(pedidos);
        // Brings the count on the quick actions button up to date, since rebuild() adds the size
        // of this list to it.
        rebuild();
    } catch (const ApiException &e) {
        qDebug().noquote() << QStringLiteral("[POS] Pedidos en línea: ") + e.mensaje();
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Pedidos en línea"));
    }
}

QCoro::Task<void> PosScreen::_showPedidosEnLineaSheet()
{
    QPointer<PosScreen> self(this);
    try {
        QCoro::Task<void> loading = _cargarPedidosEnLinea();
        // The sheet waits for a fresh list, but a failed or skipped load does not stop it: it then
        // opens with the orders held from before.
        co_await std::move(loading);
        if (!self)
            co_return;
        // The charge function is made before the sheet and its rows exist, so it shares these
        // cells with the builder below, which fills them. The guarded pointers turn null when the
        // widgets go; the string holds the uid being charged, empty for none.
        auto list = std::make_shared<QPointer<OnlineOrdersList>>();
        auto host = std::make_shared<QPointer<AppOverlay>>();
        auto charging = std::make_shared<QString>();
        const auto charge = [this, self, list, host, charging](const QString &uid) {
            if (!charging->isEmpty())
                return;
            *charging = uid;
            if (*list)
                (*list)->setCharging(uid);
            // This lambda captures nothing: what the coroutine needs comes as parameters, which
            // are copied into its frame. Captures would belong to the temporary lambda and be gone
            // once the coroutine resumes.
            start([](PosScreen *screen, QPointer<PosScreen> guard, QString order,
                     std::shared_ptr<QPointer<OnlineOrdersList>> rows,
                     std::shared_ptr<QPointer<AppOverlay>> sheet,
                     std::shared_ptr<QString> busy) -> QCoro::Task<void> {
                bool loaded = false;
                try {
                    QCoro::Task<bool> charging = screen->_cobrarPedidoEnLinea(order);
                    loaded = co_await std::move(charging);
                } catch (...) {
                    posHandlerFailed(guard, QStringLiteral("Cobrar pedido en línea"));
                }
                // Cleared ahead of the early return and after a failure too, otherwise later
                // clicks would be turned away.
                busy->clear();
                if (!*sheet || !guard)
                    co_return;
                if (*rows)
                    (*rows)->setCharging(QString());
                // A charge that did not load leaves the sheet open with its buttons enabled again,
                // so another order can be tried.
                if (loaded)
                    (*sheet)->finish();
            }(this, self, uid, list, host, charging));
        };
        EntitySheetOptions options;
        options.description = QStringLiteral("Pedidos aceptados de la tienda en línea. Cobrar abre "
                                             "el ticket listo, con sus precios y el envío.");
        // A copy, because the timer may replace the member while the sheet is open.
        const std::vector<PedidoPorCobrar> pedidos = m_pedidosPorCobrar;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, QStringLiteral("Pedidos en línea por cobrar"),
            [pedidos, charge, list, host](AppOverlay &overlay) -> QWidget * {
                *host = &overlay;
                auto *rows = new OnlineOrdersList(pedidos, charge);
                *list = rows;
                return rows;
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Pedidos en línea"));
    }
    if (!self)
        co_return;
    // Asks the cart and not how the sheet was closed: a ticket that was linked to an online order
    // beforehand opens the cart as well.
    if (m_state.cart().onlineOrderLink())
        start(_showCartModal());
    else
        _focusSearch();
}

// Returns true when the cart holds the ticket of this order, and false after telling the user why
// not.
QCoro::Task<bool> PosScreen::_cobrarPedidoEnLinea(QString orderUid)
{
    QPointer<PosScreen> self(this);
    QPointer<CartProvider> cart(&m_state.cart());
    try {
        const std::optional<OnlineOrderLink> &link = cart->onlineOrderLink();
        // The order is already in the cart: no second request is made, and true lets the sheet
        // close.
        if (link && link->uid == orderUid)
            co_return true;
        // Tested before the request, so that a till with another ticket open does not ask the
        // server to move the order.
        if (!cart->items().empty()) {
            showAppSnack(this,
                         QStringLiteral("Hay otro ticket abierto en la caja. Cóbralo, suspéndelo "
                                        "o vacíalo antes de cobrar este pedido."),
                         AppSnackKind::error);
            co_return false;
        }
        OnlineOrdersApi api(*m_state.services().api);
        QCoro::Task<TicketPedido> moving = api.aCaja(orderUid, cart->selectedRegisterId());
        TicketPedido ticket = co_await std::move(moving);
        if (!self || !cart)
            co_return false;
        const std::optional<Branch> &current = m_state.branches().currentBranch();
        // Compared only when both branches are known. The name comes from the active branches; one
        // that is not among them reads "otra sucursal".
        if (ticket.sucursalUid && current && *ticket.sucursalUid != current->uid) {
            QString name = QStringLiteral("otra sucursal");
            for (const Branch &branch : m_state.branches().activeBranches()) {
                if (branch.uid == *ticket.sucursalUid) {
                    name = branch.name;
                    break;
                }
            }
            showAppSnack(this,
                         QStringLiteral("El pedido #") + QString::number(ticket.folio) +
                             QStringLiteral(" es de la sucursal ") + name +
                             QStringLiteral(". Cámbiate a esa sucursal para cobrarlo."),
                         AppSnackKind::error);
            co_return false;
        }
        // Stays empty when the ticket has no customer uid or the loaded customers do not include
        // it; the ticket then carries just the customer's name.
        std::optional<Customer> customer;
        if (ticket.clienteUid) {
            for (const Customer &candidate : m_state.customers().customers()) {
                if (candidate.uid == *ticket.clienteUid) {
                    customer = candidate;
                    break;
                }
            }
        }
        cart->cargarPedidoEnLinea(ticket.clienteNombre, std::move(customer), ticket.folio,
                                  std::move(ticket.items), ticket.uid);
        co_return true;
    } catch (const ApiException &e) {
        if (self) {
            // These three kinds share one message about the connection; other API errors show the
            // message they carry, such as a refusal by the server.
            const bool connection = e.tipo() == TipoError::sinConexion ||
                                    e.tipo() == TipoError::red || e.tipo() == TipoError::servidor;
            showAppSnack(this,
                         connection ? QStringLiteral("No se pudo preparar el cobro del pedido. "
                                                     "Revisa la conexión.")
                                    : e.mensaje(),
                         AppSnackKind::error);
        }
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Cobrar pedido en línea"));
    }
    // Reached only after a caught failure, as each path through the try block returns by itself.
    co_return false;
}
