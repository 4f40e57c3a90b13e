#pragma once

class FakeVendorServer;

// The vendor server's side of sale returns in the demo: a pushed return puts its units back in
// the server's stock, and POST "/api/devoluciones/<uid>/cancelar/" cancels it with its reason,
// takes those units out again and marks it "cancelado_en", so the next pull of returns tells
// every device. Kept in the record store's "devoluciones" collection.
namespace DemoSales {

inline constexpr const char *kReturnsPrefix = "/api/devoluciones/";

void install(FakeVendorServer &server);

// A few weeks of the demo shop's sales at "Caja 1" (cash, card, transfer, one on credit to
// Doña Lupita, one cancelled) and two returns, for a new demo; the device pulls them.
void seedHistory(FakeVendorServer &server);

} // namespace DemoSales
