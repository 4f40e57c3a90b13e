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

// The operations behind the layaway routes, also used to make the samples: the status and the
// body of the answer.
struct Answer
{
    int status = 200;
    Json body;
};
Answer createLayaway(FakeVendorServer &server, const Json &body);
Answer payLayaway(FakeVendorServer &server, const QString &uid, const Json &body);
Answer cancelLayaway(FakeVendorServer &server, const QString &uid, const Json &body);
// The "precio" of a presentation of the catalogue; "0.00" when there is none.
Json shelfPrice(const FakeVendorServer &server, const QString &presentationUid);
// The demo shop's sample quotes and layaways (demo_quotes_layaways_samples.cpp).
void seedSamples(FakeVendorServer &server);

// A stored layaway as the server answers it on `today`: an open one past its due date is
// "vencido", and "por_vencer" is true for an open one due within three days.
Json layawayView(const Json &stored, const QDate &today);
// The cents refunded of `paidCents` when `pct` percent is retained (rounded to whole cents,
// halves away from zero).
qint64 refundCents(qint64 paidCents, double pct);

} // namespace DemoQuotesLayaways
