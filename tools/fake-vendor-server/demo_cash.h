#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The server's side of the cash turns: the result of a turn (GET "/api/caja/turnos/<uid>/")
// computed from the sales, movements, payments and returns it holds, and the expected cash and
// difference written on a closed turn whenever something of it arrives, so that the next pull
// brings them. A turn closed is not changed by what happens after its close: a sale cancelled
// later stays sold in it, and the refund belongs to the turn open on the register when it was
// made. A rental's deposit is its own part of the cash, never a sale. With `seed`, a few past
// turns of the demo shop with their sales.
namespace DemoCash {

void install(FakeVendorServer &server, bool seed);

// The answer of the turn-result call for the turn `uid`, none when the server has no such turn.
std::optional<Json> turnResult(const FakeVendorServer &server, const QString &uid);

} // namespace DemoCash
