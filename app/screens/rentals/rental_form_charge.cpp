/*
 * Takes a rental to the point of sale to be paid and brings the contract up to date afterwards.
 * One coroutine saves the form, asks the server what to charge, matches the answer with local
 * products and fills the shared cart, then opens the till and waits for it to be destroyed. Each
 * refusal comes before the cart is filled, so the open ticket stays as it was when a check fails.
 * The screen may go during any wait, so self is tested after it.
 */
#include "app/screens/rentals/rental_form_screen.h"

#include "app/models/sale.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/rentals/rental_till_charge.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/screens/rentals/till_sales_pending.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_snack.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> RentalFormScreen::_cobrarEnPos()
{
    QPointer<RentalFormScreen> self(this);
    try {
        const QString sucursal = sucursalUid();
        if (sucursal.isEmpty()) {
            showAppSnack(this, u"No hay una sucursal activa para preparar el cobro."_s,
                         AppSnackKind::error);
            co_return;
        }
        // Both checks come before any save, so nothing is saved when they fail.
        const std::optional<CashRegister> caja = cajaAbierta();
        if (!caja) {
            aviso(u"Primero abre un turno en cajas y cortes para poder cobrar la renta."_s);
            co_return;
        }
        // A saved contract may have been paid by a sale still on this device, and charging it
        // again would collect twice. A new one has no such sale to look for.
        if (!m_form.esNueva()) {
            const QString contrato = m_form.uid();
            QCoro::Task<bool> pending = tillsales::pagoSinSubir(
                m_state, [contrato](const Sale &sale) { return sale.rentaUid == contrato; });
            // The return stands outside the test of self: the charge stops in any case, and only
            // the notice needs the screen.
            if (co_await std::move(pending)) {
                if (self)
                    aviso(u"La renta "_s + m_form.folio() +
                          u" ya se cobró en caja y esa venta aún no llega al servidor. "
                          u"Sincroniza antes de cobrarla otra vez."_s);
                co_return;
            }
            if (!self)
                co_return;
        }
        QCoro::Task<bool> saving = _guardarSiHaceFalta();
        if (!co_await std::move(saving) || !self)
            co_return;

        // The same uid goes to the charge, the ticket, and the check and reload after the till, so
        // all concern one contract even if the form changes meanwhile.
        const QString uid = m_form.uid();
        std::optional<RentalCharge> charge;
        QCoro::Task<bool> preparing = _accion([this, &charge, &uid]() -> QCoro::Task<void> {
            QCoro::Task<RentalCharge> request = m_api.prepareCharge(uid);
            charge = co_await std::move(request);
        });
        if (!co_await std::move(preparing) || !self || !charge)
            co_return;

        // Guarded apart from self, because the provider comes from m_state and is used again after
        // the sync.
        QPointer<ProductProvider> products(&m_state.products());
        // The products already in memory are tried first; the sync runs only when they do not
        // suffice, and only once.
        std::optional<std::vector<rentaltill::LineaResuelta>> resolved =
            rentaltill::_resolverCobro(*charge, rentaltill::Catalogo::of(*products));
        if (!resolved) {
            // The rental's products may not have reached this device yet.
            QCoro::Task<void> syncing = m_state.sync().sincronizarTodo();
            co_await std::move(syncing);
            if (!self || !products)
                co_return;
            // The second catalogue is built from products loaded after the sync, not from the list
            // that just failed.
            QCoro::Task<void> loading = products->loadProducts();
            co_await std::move(loading);
            if (!self || !products)
                co_return;
            resolved = rentaltill::_resolverCobro(*charge, rentaltill::Catalogo::of(*products));
        }
        if (!resolved) {
            showAppSnack(this, rentaltill::kFaltanProductos, AppSnackKind::error);
            co_return;
        }
        const std::variant<std::vector<rentaltill::LineaTicket>, QString> lines =
            rentaltill::lineasDeTicket(*resolved, charge->total);
        // Null here means the variant holds the ticket lines, so the std::get further down cannot
        // throw.
        if (const QString *refused = std::get_if<QString>(&lines)) {
            showAppSnack(this, *refused, AppSnackKind::error);
            co_return;
        }

        // A ticket in progress is only replaced when the cashier says so.
        if (SuspendedSalesProvider::restoreReplacesTicket(m_state.cart())) {
            AppConfirmOptions confirm;
            confirm.style = AppConfirmStyle::warning;
            confirm.icon = AppIconName::warning;
            QCoro::Task<bool> asking = showAppConfirmDialog(
                this, u"Reemplazar el ticket abierto"_s,
                u"El ticket abierto tiene productos. Al cobrar la renta "_s + m_form.folio() +
                    u" se reemplazarán por los de la renta."_s,
                u"Cobrar renta"_s, confirm);
            if (!co_await std::move(asking) || !self)
                co_return;
        }
        // Stays empty for a rental without a customer uid; the ticket is filled all the same.
        std::optional<Customer> cliente;
        if (m_form.clienteUid())
            cliente = m_state.customers().getCustomerByUid(*m_form.clienteUid());
        rentaltill::CartTicket ticket(m_state.cart());
        // The contract's uid goes in with the lines; the check after the till looks for sales that
        // carry it.
        rentaltill::llenarTicket(ticket, caja->uid, cliente,
                                 std::get<std::vector<rentaltill::LineaTicket>>(lines), uid,
                                 m_form.folio());
        showAppSnack(this, u"Renta lista para cobrar en Punto de venta."_s, AppSnackKind::info);

        // With no hook, or when it opens nothing, the flow goes straight on to the check and the
        // reload.
        QPointer<QWidget> pos = m_hooks.openPos ? m_hooks.openPos(*this) : nullptr;
        if (pos) {
            co_await rentalui::untilDestroyed(pos.data());
        }
        if (!self)
            co_return;
        // Whatever happened at the till, the contract shows what the server now counts: the
        // sale that paid it goes up first, or the figures would show as owed what was just paid.
        QCoro::Task<bool> pending = tillsales::pagoSinSubir(
            m_state, [uid](const Sale &sale) { return sale.rentaUid == uid; });
        // Kept until after the reload, so the notice explains the balance then on screen.
        const bool sinSubir = co_await std::move(pending);
        if (!self)
            co_return;
        QCoro::Task<void> reloading = _cargarRenta(uid);
        co_await std::move(reloading);
        if (sinSubir && self)
            aviso(u"La renta "_s + m_form.folio() +
                  u" ya se cobró en caja y esa venta aún no llega al servidor: su saldo no la "
                  u"incluye todavía. Sincroniza para verla al día."_s);
    } catch (...) {
        rentalFormFailed(self, u"Cobrar renta"_s);
    }
}
