/*
 * Carries out the ticket actions of the parking screen: registering an entry, preparing an exit
 * and sending it to the till, completing it and reopening it. Server changes go through `_accion`,
 * whose false answer stops the flow, and are followed by `_cargarTickets` so the rows show the
 * server's state. An exit travels from `_showExitSheet` to `_prepareCheckout`, which fills the
 * shared cart, and then to `_alVolverDeCaja`, which decides once the till is left whether it was
 * paid. Since the screen can be destroyed during a wait, the coroutines that go on using it hold a
 * `QPointer` and test it after waiting.
 */
#include "app/screens/parking/parking_screen.h"

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/parking/parking_entry_form.h"
#include "app/screens/parking/parking_rules.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/screens/rentals/till_sales_pending.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

// A finished task that answers false, for callbacks that must return a task but find the screen
// gone.
QCoro::Task<bool> nothing()
{
    co_return false;
}

// The form does not exist yet when the sheet's options are made, so the button holds a shared slot
// that the sheet's builder fills later. The slot reads null before that and again once the form is
// destroyed; both answer false.
QCoro::Task<bool> submitForm(std::shared_ptr<QPointer<ParkingEntryForm>> form)
{
    if (!*form)
        co_return false;
    QCoro::Task<bool> submitting = (*form)->submit();
    co_return co_await std::move(submitting);
}

} // namespace

QCoro::Task<void> ParkingScreen::_registerEntry(std::optional<Product> tarifa)
{
    QPointer<ParkingScreen> self(this);
    try {
        const parking::Catalogo catalogo = parking::Catalogo::of(m_state.products());
        std::vector<Product> tarifas = parking::tarifasDeEntrada(catalogo);
        // Without a tariff there is nothing to choose in the form, so the sheet does not open.
        if (tarifas.empty())
            co_return;
        const Product inicial = tarifa ? *tarifa : tarifas.front();
        auto form = std::make_shared<QPointer<ParkingEntryForm>>();
        // Carries the plate out of the form: `submitEntry` writes it once the server has accepted
        // the entry, and it stays empty otherwise.
        auto registrada = std::make_shared<QString>();
        EntitySheetOptions options;
        options.description = u"Registra la placa y la tarifa base para comenzar el ticket."_s;
        options.primaryLabel = u"Registrar entrada"_s;
        options.onPrimary = [form] { return submitForm(form); };
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, u"Entrada de vehículo"_s,
            [self, form, tarifas, inicial, registrada](AppOverlay &) -> QWidget * {
                // Looks the price up in the catalog of the moment of the call, not in the copy
                // made when the sheet opened; 0.0 when the screen is gone.
                const auto rateOf = [self](const Product &p) {
                    return self ? parking::precioDeTarifa(
                                      parking::Catalogo::of(self->m_state.products()), p.uid)
                                : 0.0;
                };
                auto *body = new ParkingEntryForm(
                    tarifas, inicial, rateOf,
                    [self, registrada](QString placa, Product t, QString notas) {
                        if (!self)
                            return nothing();
                        return self->submitEntry(std::move(placa), std::move(t), std::move(notas),
                                                 registrada);
                    });
                *form = body;
                return body;
            },
            options);
        const QVariant closed = co_await std::move(sheet);
        // A dismissed sheet or an empty plate means that no entry was registered here, so there is
        // nothing to reload or announce.
        if (!self || !closed.toBool() || registrada->isEmpty())
            co_return;
        QCoro::Task<void> reloading = _cargarTickets();
        co_await std::move(reloading);
        if (self)
            showAppSnack(this, u"Entrada registrada para "_s + *registrada, AppSnackKind::success);
    } catch (...) {
        rentalFormFailed(self, u"Registrar entrada"_s);
    }
}

QCoro::Task<bool> ParkingScreen::submitEntry(QString placa, Product tarifa, QString notas,
                                             std::shared_ptr<QString> registrada)
{
    const QString sucursal = branchUid();
    if (sucursal.isEmpty()) {
        showAppSnack(this, u"No hay una sucursal activa."_s, AppSnackKind::error);
        co_return false;
    }
    // The price is worked out again at submission, so the server gets the current one even if the
    // products changed while the form was open.
    const double precio =
        parking::precioDeTarifa(parking::Catalogo::of(m_state.products()), tarifa.uid);
    std::optional<ParkingTicket> answer;
    // Capturing by reference holds because this coroutine stays suspended, with its locals alive,
    // until the action ends. The same pattern is used by the other actions below.
    QCoro::Task<bool> running = _accion([&]() -> QCoro::Task<void> {
        QCoro::Task<ParkingTicket> request =
            m_api.registerEntry(sucursal, placa, tarifa.uid, tarifa.name, precio, notas);
        answer = co_await std::move(request);
    });
    // After this wait only the coroutine's own values are touched, not the screen, so no
    // `QPointer` is needed. The plate is handed over only when the server's ticket arrived.
    if (!co_await std::move(running) || !answer)
        co_return false;
    *registrada = placa;
    co_return true;
}

QCoro::Task<void> ParkingScreen::_showExitSheet(ParkingTicket ticket)
{
    QPointer<ParkingScreen> self(this);
    try {
        // What the exit costs now, not when the list was read: the list may have been on screen
        // for hours.
        QCoro::Task<void> reloading = _cargarTickets();
        co_await std::move(reloading);
        if (!self)
            co_return;
        // Takes the reloaded copy of the same ticket. When the reload does not list it, the ticket
        // passed in is kept and the sheet opens with its values.
        for (const ParkingTicket &fresh : m_tickets) {
            if (fresh.uid == ticket.uid)
                ticket = fresh;
        }
        EntitySheetOptions options;
        options.description =
            u"Al cobrar se preparará la venta en el POS con la tarifa correspondiente."_s;
        options.primaryLabel = u"Cobrar salida"_s;
        // Captures the refreshed ticket by value, so the amount on the sheet and the exit sent to
        // charge come from the same copy.
        options.onPrimary = [self, ticket] {
            return self ? self->_prepareCheckout(ticket) : nothing();
        };
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, u"Salida de "_s + ticket.placa,
            [ticket](AppOverlay &) -> QWidget * {
                // What the exit costs now, before the cashier is sent to charge it.
                auto *due =
                    new DetailRow(u"A cobrar"_s, AppFormat::money(parking::importe(ticket)));
                due->setObjectName(u"ParkingExitDue"_s);
                return new RowGroup(
                    {new DetailRow(u"Entrada"_s, AppFormat::dateTime(ticket.entradaEn)),
                     new DetailRow(u"Tiempo"_s,
                                   parking::duracion(ticket.entradaEn, DateTime::now())),
                     new DetailRow(u"Tarifa base"_s, ticket.tarifaNombre), due});
            },
            options);
        // The sheet's result is not needed: `_prepareCheckout` has already done the work and shown
        // its messages by the time it closes.
        co_await std::move(sheet);
    } catch (...) {
        rentalFormFailed(self, u"Preparar salida"_s);
    }
}

// The branch, the open register and a sale still waiting to upload are checked before the server
// prepares anything, so a refusal there leaves the exit as it was. Once it is prepared, lines that
// cannot be charged have to be undone with `_devolverADentro`.
QCoro::Task<bool> ParkingScreen::_prepareCheckout(ParkingTicket ticket)
{
    QPointer<ParkingScreen> self(this);
    try {
        const QString sucursal = branchUid();
        if (sucursal.isEmpty()) {
            showAppSnack(this, u"No hay una sucursal activa para preparar el cobro."_s,
                         AppSnackKind::error);
            co_return false;
        }
        const std::optional<CashRegister> caja = parking::cajaParaCobrar(m_state.cash(), sucursal);
        if (!caja) {
            showAppSnack(this,
                         u"Primero abre un turno en cajas y cortes para poder cobrar la salida."_s,
                         AppSnackKind::warning);
            co_return false;
        }
        QCoro::Task<bool> paid = _pagadaSinSubir(ticket);
        // True means the exit is already paid and the helper has told the operator, so no second
        // message is shown.
        if (co_await std::move(paid) || !self)
            co_return false;
        std::optional<ParkingCheckout> checkout;
        QCoro::Task<bool> running = _accion([&]() -> QCoro::Task<void> {
            QCoro::Task<ParkingCheckout> request = m_api.prepareCheckout(ticket.uid);
            checkout = co_await std::move(request);
        });
        if (!co_await std::move(running) || !self || !checkout)
            co_return false;

        const auto lineas =
            parking::lineasDeSalida(*checkout, parking::Catalogo::of(m_state.products()));
        // The result is either a message saying why the exit cannot be charged or the lines to
        // charge. It is examined before the cart is touched, so a refusal leaves the open ticket
        // intact.
        if (const QString *refused = std::get_if<QString>(&lineas)) {
            showAppSnack(this, *refused, AppSnackKind::error);
            // Nothing goes to the till: the car stays inside, as it was.
            QCoro::Task<bool> back = _devolverADentro(ticket);
            co_await std::move(back);
            co_return false;
        }
        CartProvider &cart = m_state.cart();
        // Whatever was on the open ticket is dropped, so the sale holds this exit alone. Clearing
        // comes before the register, the lines and the exit link are set, so it cannot wipe them.
        cart.clear();
        cart.setSelectedRegister(caja->uid);
        for (const parking::LineaSalida &linea : std::get<0>(lineas)) {
            // `addItem` is called once per unit: a line with `cantidad` 3 makes three calls at the
            // same price, and one with 0 adds nothing.
            for (qint64 i = 0; i < linea.cantidad; ++i)
                cart.addItem(linea.producto, linea.presentacion, linea.precio);
        }
        // The sale made from this ticket pays the exit.
        cart.setParkingExit(ParkingExitLink{ticket.uid, ticket.placa});
        QCoro::Task<void> reloading = _cargarTickets();
        co_await std::move(reloading);
        if (!self)
            co_return false;
        showAppSnack(this,
                     u"Venta preparada para "_s + ticket.placa +
                         u". Continúa el cobro en Punto de venta."_s,
                     AppSnackKind::info);
        // Answered as the till opens, so the exit sheet closes: the sheet is drawn over every
        // page and would stay over the till, spinning, until the till was left. What the till
        // did is looked at once it is left.
        QWidget *pos = m_hooks.openPos ? m_hooks.openPos(*this) : nullptr;
        // Not awaited: it goes on by itself while this coroutine answers the sheet. With a null
        // page it has no till to wait for and treats the exit as unpaid.
        _alVolverDeCaja(ticket, pos);
        co_return bool(self);
    } catch (...) {
        rentalFormFailed(self, u"Cobrar salida"_s);
        co_return false;
    }
}

QCoro::Task<void> ParkingScreen::_alVolverDeCaja(ParkingTicket ticket, QPointer<QWidget> pos)
{
    QPointer<ParkingScreen> self(this);
    try {
        // Whether a sale of the till paid this exit, seen as it is stored.
        auto pagada = std::make_shared<bool>(false);
        // Connected before waiting for the till, so a sale stored while it is open is seen. The
        // flag is shared because the handler and this coroutine both hold it, and the sale is
        // matched by the exit's uid, so other sales made meanwhile do not count.
        const QMetaObject::Connection watch =
            connect(&m_state.sales(), &SalesProvider::saleStored, this,
                    [pagada, uid = ticket.uid](const Sale &sale) {
                        if (sale.estacionamientoUid == uid)
                            *pagada = true;
                    });
        // Suspends until the till's page is destroyed; a page that is already gone, or that did
        // not open, is not waited for.
        if (pos)
            co_await rentalui::untilDestroyed(pos.data());
        // Done before the screen is tested, since this form of `disconnect` is static and works
        // even when the screen no longer exists.
        disconnect(watch);
        if (!self)
            co_return;
        if (*pagada) {
            // The sale is on its way to the server, which marks the exit paid. One that cannot
            // go yet is said: the exit would otherwise read as still to charge.
            QCoro::Task<bool> pending = _pagadaSinSubir(ticket);
            // Called for the message it shows; its answer changes nothing, as the list is reloaded
            // either way.
            co_await std::move(pending);
            if (!self)
                co_return;
            QCoro::Task<void> reloading = _cargarTickets();
            co_await std::move(reloading);
            co_return;
        }
        // Left unpaid: the exit's lines leave the ticket and the car goes back inside.
        CartProvider &cart = m_state.cart();
        // The cart is emptied only if it still belongs to this exit. A cashier who has since
        // started another sale, or another exit, keeps those lines.
        if (cart.parkingExit() && cart.parkingExit()->ticketUid == ticket.uid)
            cart.clear();
        QCoro::Task<bool> back = _devolverADentro(ticket);
        const bool dentro = co_await std::move(back);
        if (!self)
            co_return;
        // Told only once the server has it back inside: a failed reopen leaves the exit
        // prepared, and the error already shown says why.
        if (dentro)
            showAppSnack(this,
                         u"La salida de "_s + ticket.placa +
                             u" no se cobró: el vehículo sigue en Entradas activas."_s,
                         AppSnackKind::warning);
        else
            showAppSnack(this,
                         u"La salida de "_s + ticket.placa +
                             u" no se cobró y sigue en Salidas listas para cerrar: reábrela "
                             u"para regresarla a Entradas activas."_s,
                         AppSnackKind::warning);
    } catch (...) {
        rentalFormFailed(self, u"Cobrar salida"_s);
    }
}

// Does not ask whether the exit was paid, so callers must know that it was not: `_prepareCheckout`
// calls it before any line reaches the cart, and `_alVolverDeCaja` after seeing no sale for it.
// The list is reloaded even when the reopen fails, and the answer tells about the reopen, not the
// reload.
QCoro::Task<bool> ParkingScreen::_devolverADentro(ParkingTicket ticket)
{
    QPointer<ParkingScreen> self(this);
    QCoro::Task<bool> running = _accion([&]() -> QCoro::Task<void> {
        QCoro::Task<ParkingTicket> request = m_api.reopen(ticket.uid);
        co_await std::move(request);
    });
    const bool reopened = co_await std::move(running);
    if (!self)
        co_return false;
    QCoro::Task<void> reloading = _cargarTickets();
    co_await std::move(reloading);
    co_return reopened;
}

QCoro::Task<bool> ParkingScreen::_pagadaSinSubir(ParkingTicket ticket)
{
    QPointer<ParkingScreen> self(this);
    QCoro::Task<bool> pending = tillsales::pagoSinSubir(
        m_state, [uid = ticket.uid](const Sale &sale) { return sale.estacionamientoUid == uid; });
    const bool paid = co_await std::move(pending);
    // The message needs the screen but the answer does not, so callers test both: a true result
    // stops them, and so does a screen destroyed meanwhile.
    if (paid && self)
        showAppSnack(this,
                     u"La salida de "_s + ticket.placa +
                         u" ya se cobró en caja y esa venta aún no llega al servidor. "
                         u"Sincroniza y complétala; no la cobres otra vez."_s,
                     AppSnackKind::warning);
    co_return paid;
}

QCoro::Task<void> ParkingScreen::_markTicketCompleted(ParkingTicket ticket)
{
    QPointer<ParkingScreen> self(this);
    try {
        std::optional<ParkingTicket> answer;
        QCoro::Task<bool> running = _accion([&]() -> QCoro::Task<void> {
            // Only a paid exit completes: one paid a moment ago may have its sale still on the
            // way to the server.
            if (ticket.ventaUid.isEmpty()) {
                // Runs inside the action, so no other ticket action can start between the upload
                // and the completion. A ticket that already names its sale skips it.
                QCoro::Task<void> syncing = m_state.sync().sincronizarTodo();
                co_await std::move(syncing);
                // Leaving here sends no completion and leaves `answer` empty, which the check
                // after the action treats as not done.
                if (!self)
                    co_return;
            }
            QCoro::Task<ParkingTicket> request = m_api.complete(ticket.uid);
            answer = co_await std::move(request);
        });
        if (!co_await std::move(running) || !self || !answer)
            co_return;
        QCoro::Task<void> reloading = _cargarTickets();
        co_await std::move(reloading);
        if (self)
            showAppSnack(this, u"Salida finalizada para "_s + ticket.placa, AppSnackKind::success);
    } catch (...) {
        rentalFormFailed(self, u"Completar salida"_s);
    }
}

QCoro::Task<void> ParkingScreen::_reopenTicket(ParkingTicket ticket)
{
    QPointer<ParkingScreen> self(this);
    try {
        // A paid car put back inside would be charged again at its next exit.
        QCoro::Task<bool> paid = _pagadaSinSubir(ticket);
        // Stops before the server is asked, with the warning already shown when the payment is the
        // reason.
        if (co_await std::move(paid) || !self)
            co_return;
        std::optional<ParkingTicket> answer;
        QCoro::Task<bool> running = _accion([&]() -> QCoro::Task<void> {
            QCoro::Task<ParkingTicket> request = m_api.reopen(ticket.uid);
            answer = co_await std::move(request);
        });
        // No message follows a successful reopen; the reloaded list is what shows the change.
        if (!co_await std::move(running) || !self || !answer)
            co_return;
        QCoro::Task<void> reloading = _cargarTickets();
        co_await std::move(reloading);
    } catch (...) {
        rentalFormFailed(self, u"Reabrir salida"_s);
    }
}
