/*
 * Looks through the sales waiting on this device for one that pays what the caller asks about, and
 * synchronises only if it finds one. It then looks again, so a sale uploaded by that
 * synchronisation no longer counts.
 */
#include "app/screens/rentals/till_sales_pending.h"

#include <QPointer>

#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/repositories/local_store_service.h"
#include "app/services/sync/sync_service.h"
#include "app/services/sync/ventas_por_subir.h"

namespace tillsales {

namespace {

bool hayPago(const AppState &state, const std::function<bool(const Sale &)> &paga)
{
    store::Database *db =
        state.services().localStore ? state.services().localStore->store() : nullptr;
    // Without a local store there are no stored sales to find.
    if (!db)
        return false;
    auto query = sales(*db).query();
    for (const Sale &sale : VentasPorSubir::soloPendientes(query).findAll()) {
        // A sale cancelled before it went pays nothing.
        if (sale.status != TransactionStatus::cancelled && paga(sale))
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<bool> pagoSinSubir(AppState &state, std::function<bool(const Sale &)> paga)
{
    if (!hayPago(state, paga))
        co_return false;
    QPointer<AppState> self(&state);
    QCoro::Task<void> syncing = state.sync().sincronizarTodo();
    co_await std::move(syncing);
    // If the state was destroyed during the synchronisation nothing can be checked, so the answer
    // is true, which keeps the caller from charging twice.
    co_return !self || hayPago(*self, paga);
}

} // namespace tillsales
