#pragma once

class FakeVendorServer;

#include "platform/core/json.h"

// The point of sale's calls outside the synchronisation, answered from the demo's own record
// store: held tickets ("/api/ventas/suspendidas/…", kept per company in "ventas_suspendidas"),
// the products sold together (worked out from the sales the server holds) and the online
// store's orders that wait at the till ("pedidos_tienda").
namespace DemoPos {

void install(FakeVendorServer &server);
// Two orders of the online store, ready to be charged at the till.
void seed(FakeVendorServer &server);
// A sale the server took: an online order it charges is paid.
void applySale(FakeVendorServer &server, const Json &sale);

} // namespace DemoPos
