#pragma once

class FakeVendorServer;

// The demo shop's customers owe what they bought on credit: each debt is the remainder of real
// credit sales at "Caja 1" (with their lines, terms and down payment), so the statement lists
// them, a payment can be made against them and every receivable adds up the same.
namespace DemoCustomersCredit {

// Seeds the credit sales of the customers with a debt (after the customers and the sales
// history), then sets each customer's "saldo_credito" to what its credit sales still owe.
void seed(FakeVendorServer &server);

} // namespace DemoCustomersCredit
