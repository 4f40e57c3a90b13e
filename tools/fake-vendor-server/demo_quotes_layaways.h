#pragma once

#include <QDate>
#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The server's side of quotes and layaways, kept in the record store of the company that asks
// (collections "cotizaciones" and "apartados"), so both survive the demo's restarts:
//   quotes: push (kept by uid), pull (all of them) and delete (404 for an unknown id);
//   layaways: list by state and branch, create (the merchandise leaves the branch's stock),
//   detail, pay (idempotent by the payment's uid; a payment that covers the balance settles
//   it) and cancel (the company's penalty is retained, the merchandise comes back).
namespace DemoQuotesLayaways {

inline const QString kQuotes = QStringLiteral("cotizaciones");
inline const QString kLayaways = QStringLiteral("apartados");

// With `seed`, also the demo shop's sample quotes and layaways (its catalogue must be there).
void install(FakeVendorServer &server, bool seed = false);

// A stored layaway as the server answers it on `today`: an open one past its due date is
// "vencido", and "por_vencer" is true for an open one due within three days.
Json layawayView(const Json &stored, const QDate &today);
// The cents refunded of `paidCents` when `pct` percent is retained (rounded to whole cents,
// halves away from zero).
qint64 refundCents(qint64 paidCents, double pct);

} // namespace DemoQuotesLayaways
