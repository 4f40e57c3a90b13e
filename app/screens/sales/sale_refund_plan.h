#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/models/sale_refund.h"

class AppState;
class QWidget;
struct Sale;

// What cancelling or returning part of stored sales gives back, worked out before the user
// confirms: how much by each way the sales were paid, and, for the cash, the drawer and turn it
// comes out of. The cash comes out of the sale's own register, from the turn open on it now; a
// turn closed before keeps what it counted.
struct SaleRefundPlan
{
    SaleRefund::Parts parts;
    // "Caja 1 · turno abierto a las 14:42", one per drawer the cash leaves.
    QStringList drawers;
    // Why it cannot be done now (no open turn to take the cash from, or another person's).
    std::optional<QString> refusal;

    // Adds a refund of `amount` of `sale`; without `exact` the amount is only what the sale could
    // give back (a return still to be chosen) and the refusal names no figure.
    void add(AppState &state, const Sale &sale, double amount, bool exact = true);
};

// Why cash cannot go in or out of the drawer of `registerId` now: no turn open on it, or one
// the user may not act on. `what` opens the first sentence ("Para devolver efectivo"). None when
// it can: `where` then names the drawer and its turn.
std::optional<QString> drawerRefusal(AppState &state, const QString &registerId,
                                     const QString &what, QString *where = nullptr);

// "Dinero que se devuelve": one row per way of payment, and where the cash comes from.
QWidget *saleRefundSummary(AppState &state, const SaleRefundPlan &plan);
